// The machinery that the interpreter's operators share: reading typed stack items, folding whole
// values to an effective type, placing the result, string parsing and the error texts.
//
// Pairs are written left (type 2, the deeper item) high and right (type 1, the top item) low, as two
// hexadecimal digits: 0x23 is a left int32 with a right int64.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/values/rvalue.h"
#include "script/code/byte_code.h"
#include "script/vm/vm_stack.h"

struct VMExecContext;

// The effective type of an item of a type without room (undefined, delete, the immediate ...): no
// operation takes it.
constexpr uint8_t VM_OPERAND_NONE = 0xF;

// An operand read from the stack. type is the effective type: 0 double, 1 float, 2 int32, 3 int64,
// 4 bool, 6 string, VM_OPERAND_NONE; a string keeps its record (not counted).
struct VMOperand {
    uint8_t type = 0;
    double d = 0;
    int64_t l = 0;
    RefCountedString* s = nullptr;
    bool fromValue = false; // the item was a whole value
};

// The texts of an operator's failures, by the side they concern.
struct VMOperatorTexts {
    const char* right[4]; // array, pointer, undefined, any other kind
    const char* left[4];
    const char* string; // a string that does not parse as a number
    const char* noOperation;
};

// The four texts of one side of an operator: "<name> :<side>: illegal array use" and its kin.
#define VM_SIDE_TEXTS(name, side)                                                                            \
    {                                                                                                        \
        name " :" side ": illegal array use", name " :" side ": illegal pointer use",                        \
            name " :" side ": undefined value", name " :" side ": Malformed variable"                        \
    }

// The texts of an operator that uses the usual ones for both sides, its string parse and its missing
// operation: VM_OPERATOR_TEXTS("DoDiv").
#define VM_OPERATOR_TEXTS(name)                                                                              \
    {                                                                                                        \
        VM_SIDE_TEXTS(name, "1"), VM_SIDE_TEXTS(name, "2"),                                                  \
            name " :: Execution Engine - Cannot operate on string type", name " :: Execution Error"          \
    }

// Reads a typed item (double, float, int32, int64, bool, string) by its type; false for a whole value
// and for types without room.
bool VM_ReadTypedItem(uint8_t type, const uint8_t* at, VMOperand* out);

// Reads an item by its type, folding a whole value by its kind (number and bool to double, int32,
// int64, string): -1. A value of another kind is not read: the index of its side's text (0 array,
// 1 pointer, 2 undefined, 3 any other kind, a ref too). An item of a type without room reads as
// VM_OPERAND_NONE, which leaves the pair without an operation.
int VM_ReadOperand(uint8_t type, const uint8_t* at, VMOperand* out);
// Parses a string operand as a number (the double, as `sub` does); false after raising "unable to
// convert string" and the operator's string text. The string record is released either way (an
// error abandons the stack).
bool VM_ParseOperand(VMExecContext* context, VMOperand* operand, const char* text);

// Releases the string records of consumed operands.
void VM_ReleaseOperand(const VMOperand& operand);

// parse's answer for the text of a string operand (type 6), whose record is released however the
// parse ends: a parse that raises its error leaves the stack behind.
template <typename Parse> auto VM_ParseConsuming(const VMOperand& operand, Parse&& parse) {
    const char* text = operand.s != nullptr && operand.s->text != nullptr ? operand.s->text : "";
    try {
        const auto parsed = parse(text);
        VM_ReleaseOperand(operand);
        return parsed;
    } catch (...) {
        VM_ReleaseOperand(operand);
        throw;
    }
}

// The bytes an item of the type takes (0 for types without room).
int32_t VM_OperandRoom(uint8_t type);

// Places a result of the effective type at the stack's end: a whole value when either type of the
// instruction is 5, else an item of its own size. Answers the new stack pointer.
uint8_t* VM_PlaceDouble(uint32_t word, uint8_t* end, double value);
uint8_t* VM_PlaceInt32(uint32_t word, uint8_t* end, int32_t value);
uint8_t* VM_PlaceInt64(uint32_t word, uint8_t* end, int64_t value);
uint8_t* VM_PlaceBool(uint32_t word, uint8_t* end, bool value);
uint8_t* VM_PlaceString(uint32_t word, uint8_t* end, RefCountedString* value);
// A whole value at the end (the ECMAScript forms).
inline uint8_t* VM_PlaceValue(uint8_t* end, const RValue& value) {
    end -= sizeof(RValue);
    VM_StoreValue(end, value);
    return end;
}

// Releases what an item of the type holds: a string record or a whole value.
void VM_ReleaseItem(uint8_t type, const uint8_t* at);

// A new string record holding text (count 1).
RefCountedString* VM_NewString(const char* text);

// The NaN that the ECMAScript forms write.
double VM_QuietNaN();

// The two operands of a binary operator: right (type 1) at the stack pointer, left (type 2) below it;
// end is the address past both.
struct VMBinary {
    VMOperand left;
    VMOperand right;
    uint8_t* end = nullptr;
    int Pair() const { return left.type << 4 | right.type; }
};

// Reads right, then left; false after raising the side's text, with both items released.
bool VM_ReadBinary(VMExecContext* context, uint32_t word, uint8_t* sp, const VMOperatorTexts& texts,
                   VMBinary* out);
// Parses string operands as numbers: rightValueText for a right operand that was a whole value,
// otherwise text. False after raising, with both string records released.
bool VM_ParseBinary(VMExecContext* context, VMBinary* binary, const char* rightValueText, const char* text);
// VM_ReadBinary, then VM_ParseBinary with the operator's string text on both sides.
bool VM_ReadNumericBinary(VMExecContext* context, uint32_t word, uint8_t* sp, const VMOperatorTexts& texts,
                          VMBinary* out);
// A pair without an operation: releases the operands' strings and raises the operator's execution
// error; answers sp.
uint8_t* VM_NoOperation(VMExecContext* context, uint8_t* sp, const VMOperatorTexts& texts, VMBinary& binary);

// Both operands read as whole values (VM_ReadStackOperand): they own what the items held.
struct VMValuePair {
    RValue left;
    RValue right;
    uint8_t* end;
};
VMValuePair VM_ReadValues(uint32_t word, uint8_t* sp);
void VM_ReleaseValues(VMValuePair& values);
// Where an ECMAScript form that stopped after taking its operands (released, end the address past
// them) leaves the stack: as it was while a script exception unwinds, which takes it from there;
// otherwise the error was muted and one undefined value takes the operands' place.
uint8_t* VM_FailedScriptForm(uint8_t* sp, uint8_t* end);
// The same for the forms whose result is a bool item: a muted error leaves a false bool item in the
// operands' place.
uint8_t* VM_FailedScriptBoolForm(uint8_t* sp, uint8_t* end);

// The typed comparisons (`set` kinds 1 to 6) decided on the difference d = left - right with the
// epsilon e.
inline bool VM_DecideComparison(uint8_t kind, double d, double e) {
    switch (kind) {
    case VMCMP_LT:
        return d < -e;
    case VMCMP_LE:
        return d <= e;
    case VMCMP_EQ:
        return d >= -e && d <= e;
    case VMCMP_NE:
        return d < -e || d > e;
    case VMCMP_GE:
        return d >= -e;
    default:
        return d > e;
    }
}

// The difference of two doubles for the comparisons: two infinities count as equal (0), two NaNs
// as unequal (2e); one NaN stays NaN, for which every kind is false.
inline double VM_DoubleDifference(double left, double right, double e) {
    const double d = left - right;
    if (!std::isnan(d)) return d;
    if (std::isinf(left) && std::isinf(right)) return 0;
    if (std::isnan(left) && std::isnan(right)) return 2 * e;
    return d;
}

inline bool VM_CompareNumbers(uint8_t kind, double left, double right, double e) {
    return VM_DecideComparison(kind, VM_DoubleDifference(left, right, e), e);
}

// The operands of a binary instruction as two doubles in the common case: the left a whole value
// holding a number, the right a whole value holding a number, a double item or an int32 item, which
// every arithmetic operator and comparison computes in doubles, as VM_ReadBinary would read them.
// False, changing nothing, for anything else. *end is the address past both.
inline bool VM_ReadNumberPair(uint32_t word, uint8_t* sp, double* left, double* right, uint8_t** end) {
    if (VM_Type2(word) != VMT_VARIABLE) return false;
    uint8_t* at;
    switch (VM_Type1(word)) {
    case VMT_VARIABLE:
        if (VM_LoadKind(sp) != RVK_NUMBER) return false;
        *right = VM_Load<double>(sp);
        at = sp + sizeof(RValue);
        break;
    case VMT_DOUBLE:
        *right = VM_Load<double>(sp);
        at = sp + sizeof(double);
        break;
    case VMT_INT32:
        *right = VM_Load<int32_t>(sp);
        at = sp + sizeof(int32_t);
        break;
    default:
        return false;
    }
    if (VM_LoadKind(at) != RVK_NUMBER) return false;
    *left = VM_Load<double>(at);
    *end = at + sizeof(RValue);
    return true;
}
