// The byte-code vocabulary: instruction words, opcodes, data types, operand encodings, variable
// reference words and scopes, and the conversion of the older opcode numbering at load.
//
// Byte code is a sequence of 32-bit little-endian words. An instruction is one word, followed by an
// operand of 4 or 8 bytes when its opcode has bit 0x40 set:
//   bits 24-31 opcode (0x40 operand follows, 0x20 branch form, 0x80 carries a data type; the low
//              five bits are the operation slot the interpreter dispatches on)
//   bits 20-23 second data type, bits 16-19 first data type
//   bits 0-15  16-bit immediate (signed where it is a scope or a kind)
//   bits 0-22  in the branch form: signed offset in words from the branch instruction itself
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;

enum VMOpcode : uint8_t {
    VMOP_POPV = 0x05, // store without reference word; scope from the immediate (-9, -10)
    VMOP_CONV = 0x07,
    VMOP_MUL = 0x08,
    VMOP_DIV = 0x09,
    VMOP_REM = 0x0A,
    VMOP_MOD = 0x0B,
    VMOP_ADD = 0x0C,
    VMOP_SUB = 0x0D,
    VMOP_AND = 0x0E,
    VMOP_OR = 0x0F,
    VMOP_XOR = 0x10,
    VMOP_NEG = 0x11,
    VMOP_NOT = 0x12,
    VMOP_SHL = 0x13,
    VMOP_SHR = 0x14,
    VMOP_SET = 0x15, // comparison; kind in bits 8-11
    VMOP_POP = 0x45,
    VMOP_PUSHV = 0x80,
    VMOP_PUSHI = 0x84,
    VMOP_DUP = 0x86,
    VMOP_CALLV = 0x99,
    VMOP_RET = 0x9C,
    VMOP_EXIT = 0x9D,
    VMOP_POPZ = 0x9E,
    VMOP_B = 0xB6,
    VMOP_BT = 0xB7,
    VMOP_BF = 0xB8,
    VMOP_PUSHENV = 0xBA,
    VMOP_POPENV = 0xBB,
    VMOP_PUSH = 0xC0,
    VMOP_PUSHL = 0xC1,
    VMOP_PUSHG = 0xC2,
    VMOP_PUSHB = 0xC3,
    VMOP_CALL = 0xD9,
    VMOP_BREAK = 0xFF,
};

constexpr uint8_t VMOP_HAS_OPERAND = 0x40;
constexpr uint8_t VMOP_BRANCH_FORM = 0x20;
constexpr uint8_t VMOP_TYPED = 0x80;

// Special operations of `break`, selected by the signed immediate.
enum VMBreak : int16_t {
    VMBREAK_BREAKPOINT = 0,
    VMBREAK_CHKINDEX = -1,
    VMBREAK_PUSHAF = -2,
    VMBREAK_POPAF = -3,
    VMBREAK_PUSHAC = -4,
    VMBREAK_SETOWNER = -5,
    VMBREAK_ISSTATICOK = -6,
    VMBREAK_SETSTATIC = -7,
    VMBREAK_SAVEAREF = -8,
    VMBREAK_RESTOREAREF = -9,
    VMBREAK_ISNULLISH = -10,
};

// Comparison kinds of `set`.
enum VMCompare : uint8_t {
    VMCMP_LT = 1,
    VMCMP_LE = 2,
    VMCMP_EQ = 3,
    VMCMP_NE = 4,
    VMCMP_GE = 5,
    VMCMP_GT = 6,
    VMCMP_REL_LT = 7,
    VMCMP_REL_GT = 8,
    VMCMP_REL_LE = 9,
    VMCMP_REL_GE = 10,
    VMCMP_IN = 11,
    VMCMP_LOOSE_EQ = 12,
    VMCMP_LOOSE_NE = 13,
    VMCMP_STRICT_EQ = 14,
    VMCMP_STRICT_NE = 15,
};

// Data types of the type fields.
enum VMType : uint8_t {
    VMT_DOUBLE = 0,
    VMT_FLOAT = 1,
    VMT_INT32 = 2,
    VMT_INT64 = 3,
    VMT_BOOL = 4,     // int32 0 or 1
    VMT_VARIABLE = 5, // a whole RValue
    VMT_STRING = 6,   // pointer to a RefCountedString
    VMT_DEBUG_STRING = 7,
    VMT_DELETE = 8, // delete marker of pop
    VMT_UNDEFINED = 9,
    VMT_IMMEDIATE = 15, // the 16-bit immediate as int32
};

// Scopes of variable access (signed).
enum VMScope : int32_t {
    VMSCOPE_SELF = -1,
    VMSCOPE_OTHER = -2,
    VMSCOPE_ALL = -3,
    VMSCOPE_NOONE = -4,
    VMSCOPE_GLOBAL = -5,
    VMSCOPE_BUILTIN = -6,
    VMSCOPE_LOCAL = -7,
    VMSCOPE_LOCAL_THEN_SELF = -8,
    VMSCOPE_STACK_OBJECT = -9,
    VMSCOPE_STACK_CONTAINER = -10,
    VMSCOPE_ARGUMENT = -13,
    VMSCOPE_UNSET = -14,
    VMSCOPE_BUILTIN_ARGUMENT = -15,
    VMSCOPE_STATIC = -16,
};
constexpr int32_t VMSCOPE_INSTANCE_ID_BASE = 100000;

// `call` by id: 499999 takes the function id from the first argument and drops that argument.
constexpr int32_t VM_CALL_ID_FROM_ARGUMENT = 499999;

inline uint8_t VM_Opcode(uint32_t word) {
    return static_cast<uint8_t>(word >> 24);
}
inline uint8_t VM_Slot(uint32_t word) {
    return static_cast<uint8_t>((word >> 24) & 0x1F);
}
inline uint8_t VM_Type1(uint32_t word) {
    return static_cast<uint8_t>((word >> 16) & 0xF);
}
inline uint8_t VM_Type2(uint32_t word) {
    return static_cast<uint8_t>((word >> 20) & 0xF);
}
inline int16_t VM_Immediate(uint32_t word) {
    return static_cast<int16_t>(word & 0xFFFF);
}
inline uint8_t VM_CompareKind(uint32_t word) {
    return static_cast<uint8_t>((word >> 8) & 0xF);
}
// The branch offset in words: bits 0-22 sign-extended.
inline int32_t VM_BranchOffset(uint32_t word) {
    return static_cast<int32_t>(word << 9) >> 9;
}

// Bytes of the operand that follows an instruction of type 1: 8 for double and int64; 4 for float,
// int32, bool, variable and string; 0 for the others (the debugger's type 7 included).
int32_t VM_OperandSize(uint8_t type);
// Bytes one item of the type takes on the interpreter stack.
int32_t VM_StackItemSize(uint8_t type);
// The operand size of the instruction word as the run loop steps over it (0 without the operand bit):
// VM_OperandSize of type 1, except that the debugger's string pushes (type 7) carry the 4-byte number
// of their string. A table of nibbles, since the run loop asks it for every instruction.
inline int32_t VM_InstructionOperandSize(uint32_t word) {
    constexpr uint64_t kSizes = 0x44448448; // nibble t: the operand bytes of type t
    return (VM_Opcode(word) & VMOP_HAS_OPERAND) != 0
               ? static_cast<int32_t>((kSizes >> (VM_Type1(word) * 4)) & 0xF)
               : 0;
}
// The operand size of the instruction word as the loader's conversion and the listing walk code:
// VM_OperandSize of type 1 (type 7 has none there).
inline int32_t VM_StoredOperandSize(uint32_t word) {
    return VM_Type1(word) == VMT_DEBUG_STRING ? 0 : VM_InstructionOperandSize(word);
}

// Builds the value that the stack item of the type at position stands for: double, float, int32 and
// int64 as numbers, bool as kind bool 0 or 1, a string sharing the item's record (uncounted: it is
// valid as long as the item is), undefined, and a variable item bitwise. Other types leave out
// unchanged. Answers the position after the item.
const uint8_t* VM_ReadStackOperand(RValue* out, uint8_t type, const uint8_t* position);

// Variable reference word: the operand of push, push.l, push.g, push.b and pop with type 5.
struct VMVariableRef {
    uint32_t word;

    int32_t Id() const { return static_cast<int32_t>(word & 0x07FFFFFF); }
    // push: the slot is read for writing; pop: the stored value loses its configurable flag.
    bool ForWrite() const { return (word & 0x10000000) != 0; }
    // The scope is the instruction's immediate (else an int32 scope is popped).
    bool ScopeFromImmediate() const { return (word & 0x20000000) != 0; }
    // The scope is the instance id immediate + 100000.
    bool ScopeIsInstanceId() const { return (word & 0x40000000) != 0; }
    // No array index is popped, except that push with bits 31 and 28 both set pops one.
    bool PushPopsIndex() const { return (word & 0x80000000) == 0 || ForWrite(); }
    bool PopPopsIndex() const { return (word & 0x80000000) == 0; }
    // Argument scope: the argument slot and the number of enclosing functions up.
    int32_t ArgumentSlot() const { return static_cast<int32_t>(word & 0xFF); }
    int32_t ArgumentLevelsUp() const { return static_cast<int32_t>((word >> 8) & 0xFF); }
};

// Converts code of the older numbering (byte-code version below 15) in place: each opcode becomes
// the table entry of its low five bits combined with its top three bits, and the six old comparisons
// become `set` with their kind in bits 8-15. The walk advances by the word and its operand and stops
// where an operand would run past the end. size is in bytes.
void VM_ConvertOldByteCode(uint8_t* code, size_t size);
