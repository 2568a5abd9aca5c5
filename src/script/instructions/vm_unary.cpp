// The interpreter's unary operators neg and not, and conv, typed and in their ECMAScript forms.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/conversions/value_convert.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_number.h"
#include "runtime/values/code_error.h"
#include "script/code/byte_code.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_operand.h"
#include "script/vm/vm_stack.h"

namespace {

double Negate(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= uint64_t{1} << 63;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Parses a string record as `sub` does, releasing it; false after raising.
bool ParseRecord(VMExecContext* context, RefCountedString* record, const char* failure, double* out) {
    VMOperand operand;
    operand.type = 6;
    operand.s = record;
    if (!VM_ParseOperand(context, &operand, failure)) return false;
    *out = operand.d;
    return true;
}

// The operand of an ECMAScript unary form as a value (its own); false after raising the reference
// error unset when it holds no value.
bool ReadSet(uint8_t type, const uint8_t* sp, const char* unset, RValue* value) {
    *value = VM_Undefined();
    VM_ReadStackOperand(value, type, sp);
    if (RValue_GetKind(value) != RVK_UNSET) return true;
    JS_ThrowReferenceError(unset);
    return false;
}

// The operand of an ECMAScript unary form as a number; false after raising or while unwinding.
bool ScriptNumber(uint8_t type, uint8_t* sp, const char* unset, const char* failed, double* out) {
    RValue value;
    if (!ReadSet(type, sp, unset, &value)) return false;
    RValue number = VM_Undefined();
    const int status = JS_ToNumber(&number, &value, false);
    RValue_FreeAndSetUndefined(&value);
    if (status == JS_PENDING) return false;
    if (status != JS_DONE || RValue_GetKind(&number) == RVK_UNSET) {
        Code_RaiseErrorText(failed);
        return false;
    }
    *out = JS_NumberOf(&number);
    return true;
}

// A typed unary operator (neg, not) by item type, applied in place on the top item.
struct TypedUnary {
    double (*number)(double); // doubles, number and bool values, parsed strings
    float (*single)(float);
    int32_t (*int32)(int32_t);
    int64_t (*int64)(int64_t);
    int32_t (*boolean)(int32_t);
    const char* stringText; // a string that does not parse
    const char* texts[4];   // a value that is an array, a pointer, undefined, any other kind
};

const TypedUnary kNeg = {
    Negate,
    [](float x) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits ^= 0x80000000u;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    },
    [](int32_t x) { return static_cast<int32_t>(0u - static_cast<uint32_t>(x)); },
    [](int64_t x) { return static_cast<int64_t>(0 - static_cast<uint64_t>(x)); },
    [](int32_t x) { return static_cast<int32_t>(0u - static_cast<uint32_t>(x)); },
    "DoNeg :: Execution Engine - Cannot operate on string type",
    {"DoNeg :1: illegal array use", "DoNeg :1: illegal pointer use", "DoNeg :1: undefined value",
     "DoNeg :1: Malformed variable"},
};

const TypedUnary kNot = {
    [](double x) { return static_cast<double>(~Double_ToInt64(x)); },
    [](float x) { return static_cast<float>(~Double_ToInt32(x)); },
    [](int32_t x) { return ~x; },
    [](int64_t x) { return ~x; },
    [](int32_t x) { return int32_t{x == 0 ? 1 : 0}; },
    "DoNot :: Execution Engine - Cannot operate on string type",
    {"DoNot :: illegal array use", "DoNot :: Malformed variable", "DoNot :: Malformed variable",
     "DoNot :: Malformed variable"},
};

// The typed form in place: a typed string becomes the double of its parsed number in the item's 8
// bytes (nothing beyond them is written); a string value becomes a number value.
uint8_t* ApplyTyped(const TypedUnary& op, uint32_t word, uint8_t* sp, VMExecContext* context) {
    switch (VM_Type1(word)) {
    case VMT_DOUBLE:
        VM_Store(sp, op.number(VM_Load<double>(sp)));
        return sp;
    case VMT_FLOAT:
        VM_Store(sp, op.single(VM_Load<float>(sp)));
        return sp;
    case VMT_INT32:
        VM_Store(sp, op.int32(VM_Load<int32_t>(sp)));
        return sp;
    case VMT_INT64:
        VM_Store(sp, op.int64(VM_Load<int64_t>(sp)));
        return sp;
    case VMT_BOOL:
        VM_Store(sp, op.boolean(VM_Load<int32_t>(sp)));
        return sp;
    case VMT_STRING: {
        double x = 0;
        if (!ParseRecord(context, VM_Load<RefCountedString*>(sp), op.stringText, &x)) return sp;
        VM_Store(sp, op.number(x));
        return sp;
    }
    case VMT_VARIABLE:
        break;
    default:
        return sp;
    }
    RValue value = VM_LoadValue(sp);
    switch (RValue_GetKind(&value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        value.val = op.number(value.val);
        break;
    case RVK_INT32:
        value.v32 = op.int32(value.v32);
        break;
    case RVK_INT64:
        value.v64 = op.int64(value.v64);
        break;
    case RVK_STRING: {
        double x = 0;
        if (!ParseRecord(context, value.str, op.stringText, &x)) return sp;
        value = VM_Number(op.number(x));
        break;
    }
    default: {
        // The operator takes the item however it ends: one it cannot read is released before the
        // error leaves the stack behind.
        const uint32_t kind = RValue_GetKind(&value);
        VM_ReleaseItem(VMT_VARIABLE, sp);
        VM_Error(context, "%s",
                 op.texts[kind == RVK_ARRAY ? 0 : (kind == RVK_PTR ? 1 : (kind == RVK_UNDEFINED ? 2 : 3))]);
        return sp;
    }
    }
    VM_StoreValue(sp, value);
    return sp;
}

uint8_t* ScriptUnary(uint32_t word, uint8_t* sp, bool negate) {
    const uint8_t type = VM_Type1(word);
    const bool plus = ((word >> 8) & 0xF) == 2;
    double x = 0;
    if (!ScriptNumber(type, sp,
                      plus ? "could not find lhs variable in unary - #2"
                           : "could not find lhs variable in unary-",
                      "Unary - could not convert expr to a number", &x))
        return VM_FailedScriptForm(sp, sp + VM_OperandRoom(type));
    if (negate && !plus) x = std::isnan(x) ? VM_QuietNaN() : Negate(x);
    return VM_PlaceValue(sp + VM_OperandRoom(type), VM_Number(x));
}

} // namespace

VM_HANDLER(DoNeg) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    if (mode == 1 || mode == 2) return ScriptUnary(word, sp, true);
    return ApplyTyped(kNeg, word, sp, context);
}

VM_HANDLER(DoNot) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    const uint8_t type = VM_Type1(word);
    RValue value;
    if (mode == 1) {
        uint8_t* const end = sp + VM_OperandRoom(type);
        if (!ReadSet(type, sp, "could not find lhs variable in logical not", &value))
            return VM_FailedScriptBoolForm(sp, end);
        const bool truth = JS_ToBoolean(&value);
        RValue_FreeAndSetUndefined(&value);
        VM_Store(end - 4, int32_t{truth ? 0 : 1});
        return end - 4;
    }
    if (mode == 2) {
        uint8_t* const end = sp + VM_OperandRoom(type);
        if (!ReadSet(type, sp, "could not find lhs variable in binary not", &value))
            return VM_FailedScriptForm(sp, end);
        RValue number = VM_Undefined();
        const int status = JS_ToInt32(&number, &value);
        RValue_FreeAndSetUndefined(&value);
        if (status == JS_PENDING) return sp;
        if (status != JS_DONE) {
            Code_RaiseErrorText("Unary ~ could not convert expr to a number");
            return VM_FailedScriptForm(sp, end);
        }
        return VM_PlaceValue(sp + VM_OperandRoom(type), VM_Number(~static_cast<int32_t>(number.val)));
    }
    return ApplyTyped(kNot, word, sp, context);
}
