// The interpreter's operators, one table each, run as single handlers on a stack block: each row
// gives the operands as typed items (the instruction word follows from their types), the result
// item (type, bytes, kind and value) or the message, and the stack pointer after is checked to lie
// just below the result, with nothing written beyond the operands.
#include "script/interpreter_world.h"

#include "runtime/values/ref_array.h"
#include "script/code/byte_code.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_operand.h"
#include "script/vm/vm_stack.h"
#include "script/vm/vm_stack_pool.h"
#include "support/heap_failure.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace testvalues;
using vmtest::InterpreterWorld;

namespace {

// A stack item: a typed item, or a whole value (type 5) of a kind. Type 0xFF: no item.
struct Item {
    // No case in Push or ExpectItem matches 0xFF, so an item left at the default moves no stack
    // pointer; masked to four bits it gives type 0xF in the instruction word.
    uint8_t type = 0xFF;
    uint32_t kind = 0;
    // Doubles, floats and values of kind number or bool use this field; typed bools use integer
    // instead.
    double number = 0;
    int64_t integer = 0;
    // Borrowed, not copied: the text must outlive the row, as the std::string behind the c_str()
    // rows does.
    const char* text = nullptr;
};

Item D(double x) {
    // The helpers fill Item by position (type, kind, number, integer, text), so a change in the
    // order of its fields has to be made in each of them too.
    return {VMT_DOUBLE, 0, x};
}
Item F(float x) {
    return {VMT_FLOAT, 0, x};
}
Item I(int32_t x) {
    return {VMT_INT32, 0, 0, x};
}
Item L(int64_t x) {
    return {VMT_INT64, 0, 0, x};
}
Item B(int32_t x) {
    // Takes an int32 and not a bool, because a bool item can hold other numbers: negating B(1) is
    // expected to give B(-1).
    return {VMT_BOOL, 0, 0, x};
}
Item S(const char* text) {
    return {VMT_STRING, 0, 0, 0, text};
}
Item VNum(double x) {
    return {VMT_VARIABLE, RVK_NUMBER, x};
}
Item VBool(double x) {
    return {VMT_VARIABLE, RVK_BOOL, x};
}
Item VInt(int32_t x) {
    return {VMT_VARIABLE, RVK_INT32, 0, x};
}
Item VLong(int64_t x) {
    return {VMT_VARIABLE, RVK_INT64, 0, x};
}
Item VStr(const char* text) {
    return {VMT_VARIABLE, RVK_STRING, 0, 0, text};
}
Item VUndef() {
    return {VMT_VARIABLE, RVK_UNDEFINED};
}
Item VArray() {
    return {VMT_VARIABLE, RVK_ARRAY};
}
Item VRef() {
    return {VMT_VARIABLE, RVK_REF};
}
Item VUnset() {
    return {VMT_VARIABLE, RVK_UNSET};
}
// A typed undefined item: it takes no room and no operator takes it.
Item U() {
    return {VMT_UNDEFINED};
}
// Stands for the absent left operand of neg, not and conv, and for the result of rows that expect
// a message.
const Item kNone{};

// Puts the item below sp and returns the lowered pointer; the stack grows towards lower addresses.
// Strings and arrays are made new here and their reference passes to the stack item, so whoever
// consumes the item has to release it.
uint8_t* Push(uint8_t* sp, const Item& item) {
    switch (item.type) {
    case VMT_DOUBLE:
        return VM_Push(sp, item.number);
    case VMT_FLOAT:
        return VM_Push(sp, static_cast<float>(item.number));
    case VMT_INT32:
    case VMT_BOOL:
        return VM_Push(sp, static_cast<int32_t>(item.integer));
    case VMT_INT64:
        return VM_Push(sp, item.integer);
    case VMT_STRING:
        return VM_Push(sp, VM_NewString(item.text));
    case VMT_VARIABLE:
        break;
    default:
        // kNone and U() both end here: nothing is pushed, yet their type still goes into the
        // instruction word.
        return sp;
    }
    // Kinds without a branch below (undefined, ref, unset) are pushed just as Make returns them.
    RValue value = Make(item.kind);
    if (item.kind == RVK_NUMBER || item.kind == RVK_BOOL) value.val = item.number;
    if (item.kind == RVK_INT32) value.v32 = static_cast<int32_t>(item.integer);
    if (item.kind == RVK_INT64) value.v64 = item.integer;
    if (item.kind == RVK_STRING) RValue_SetString(&value, item.text);
    if (item.kind == RVK_ARRAY) value.arr = RefArray_New();
    return VM_Push(sp, value);
}

// Plain equality will not do: NaN differs from itself, and -0.0 equals 0.0. The sign check makes a
// row such as -0.0 mod 3 fail if the handler answers +0.0.
bool SameNumber(double got, double expected) {
    if (std::isnan(expected)) return std::isnan(got);
    return got == expected && std::signbit(got) == std::signbit(expected);
}

// Checks the item at the address against the expected one and releases what it holds.
void ExpectItem(uint8_t* at, const Item& expected) {
    switch (expected.type) {
    case VMT_DOUBLE:
        EXPECT_TRUE(SameNumber(VM_Load<double>(at), expected.number)) << VM_Load<double>(at);
        return;
    case VMT_FLOAT:
        EXPECT_TRUE(SameNumber(VM_Load<float>(at), expected.number)) << VM_Load<float>(at);
        return;
    case VMT_INT32:
    case VMT_BOOL:
        EXPECT_EQ(VM_Load<int32_t>(at), expected.integer);
        return;
    case VMT_INT64:
        EXPECT_EQ(VM_Load<int64_t>(at), expected.integer);
        return;
    case VMT_STRING: {
        RefCountedString* record = VM_Load<RefCountedString*>(at);
        // A null record counts as the empty text, so the row repeating "ab" -1 times may leave
        // either a null or an empty record.
        EXPECT_STREQ(record != nullptr ? record->text : "", expected.text);
        RefCountedString_Release(record);
        return;
    }
    default:
        break;
    }
    // The loaded value takes over the item's reference, which the call at the end gives back. For
    // kinds without a payload check below, such as undefined, the kind alone is compared.
    RValue value = VM_LoadValue(at);
    EXPECT_EQ(RValue_GetKind(&value), expected.kind);
    if (expected.kind == RVK_NUMBER || expected.kind == RVK_BOOL) {
        EXPECT_TRUE(SameNumber(value.val, expected.number)) << value.val;
    } else if (expected.kind == RVK_INT32) {
        EXPECT_EQ(value.v32, expected.integer);
    } else if (expected.kind == RVK_INT64) {
        EXPECT_EQ(value.v64, expected.integer);
    } else if (expected.kind == RVK_STRING) {
        EXPECT_STREQ(RValue_StringOrEmpty(&value), expected.text);
    }
    RValue_FreeAndSetUndefined(&value);
}

// One row: the left (deeper) and right (top) operands; for neg, not and conv only right. The result
// item, or the message the operator raises.
struct Row {
    uint8_t opcode;
    uint32_t immediate; // bits 0-15: the mode in bits 8-11, bit 15 for shr
    Item left;
    Item right;
    // For conv its type also supplies the destination, so a conv row that expects a message must
    // still name a result: D(0) there only says "to double".
    Item result;
    // Null means the row must succeed and its result is checked; otherwise the raised text has to
    // contain this one.
    const char* message = nullptr;
    bool heapFails = false; // the operator runs with every system-heap request failing
};

class Operators : public InterpreterWorld {
  protected:
    void SetUp() override {
        InterpreterWorld::SetUp();
        // Handlers get a context in which everything but the three fields set below is zero.
        std::memset(&m_context, 0, sizeof m_context);
        m_context.stackBlock = VMStackPool_Take();
        m_context.stackSize = VM_STACK_BLOCK_SIZE;
        m_context.callTop = -1;
    }
    void TearDown() override {
        // The block goes back to the pool before the base class takes its world down, the reverse
        // of SetUp.
        VMStackPool_Give(m_context.stackBlock);
        InterpreterWorld::TearDown();
    }

    // Builds each row's instruction word, pushes the operands and calls the handler straight from
    // the slot table, with no interpreter loop around it. Every row starts again from the same
    // address, so rows do not depend on what earlier ones left.
    void RunRows(std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            // conv's destination is its second type; neg and not have one.
            const uint8_t type2 = row.opcode == VMOP_CONV ? row.result.type : (row.left.type & 0xF);
            // The opcode is in bits 24-31, the second (left) type in 20-23, the first (right) type
            // in 16-19, the immediate below. With whole values as type 5, a mode 1 row on two of
            // them has 0x550100 in its low 24 bits.
            const uint32_t word = uint32_t{row.opcode} << 24 | uint32_t{type2} << 20 |
                                  uint32_t{row.right.type & 0xFu} << 16 | row.immediate;
            SCOPED_TRACE(testing::Message() << "word " << std::hex << word);
            // The last 16 bytes of the block stay free as a guard: operands grow down from here,
            // so a handler that writes too high hits the guard pattern instead of running off the
            // block.
            uint8_t* const top = m_context.stackBlock + m_context.stackSize - 16;
            // Nothing may be written beyond the operands' room.
            std::memset(top, 0xA5, 16);
            // The left operand goes first and so lies deeper, at the higher address; the right one
            // is at sp when the handler starts.
            uint8_t* sp = Push(Push(top, row.left), row.right);
            uint8_t* after = sp;
            bool raised = false;
            const std::string error = ErrorOf([&] {
                // The failure starts only after the operands are pushed, since making their
                // strings needs the heap, and it ends when the lambda is left, by return or by
                // throw.
                std::optional<ScopedHeapFailure> failing;
                if (row.heapFails) failing.emplace();
                try {
                    after = g_VMSlotHandlers[VM_Slot(word)](word, sp, nullptr, &m_context);
                } catch (const QXKVLException&) {
                    raised = true;
                    throw;
                }
            });
            if (row.message != nullptr) {
                EXPECT_TRUE(raised);
                // With the heap failing the error's own text cannot be made: it comes empty.
                if (!row.heapFails) {
                    EXPECT_NE(error.find(row.message), std::string::npos) << error;
                }
                // After a raise there is no returned stack pointer to check; after still equals
                // sp.
                continue;
            }
            ASSERT_EQ(error, "");
            // Both operands must be gone and the result must end exactly at top: 4 bytes for a
            // bool item, 16 for a whole value, whatever room the operands took.
            EXPECT_EQ(top - after, VM_OperandRoom(row.result.type)) << "the stack pointer after";
            ExpectItem(after, row.result);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(top[i], 0xA5) << "a write beyond the operands";
        }
    }

    VMExecContext m_context;
};

// The mode is in bits 8-11, so 0x100 is mode 1 and 0x200 mode 2. For the values "12" and 3, add
// raises in mode 0, answers the text "123" in mode 1 and the number 15 in mode 2.
constexpr uint32_t kMode1 = 0x100;
constexpr uint32_t kMode2 = 0x200;
const double kNaN = std::nan("");

// Int32 sums wrap, and a typed text is converted for the other operand: 1.5 + "2.9" gives 3.5, the
// text counting as 2. In the messages ":1:" marks the right operand and ":2:" the left one.
TEST_F(Operators, Add) {
    RunRows({
        {VMOP_ADD, 0, I(2147483647), I(1), I(-2147483648)},
        {VMOP_ADD, 0, VInt(2147483647), VInt(1), VInt(-2147483648)},
        {VMOP_ADD, 0, I(1), L(5000000000), L(5000000001)},
        {VMOP_ADD, 0, D(1.5), S("2.9"), D(3.5)},
        {VMOP_ADD, 0, I(1), S("41"), I(42)},
        {VMOP_ADD, 0, S("ab"), S("cd"), S("abcd")},
        {VMOP_ADD, 0, VStr("12"), VNum(3), kNone, "DoAdd :: Execution Error"},
        {VMOP_ADD, kMode1, VStr("12"), VNum(3), VStr("123")},
        {VMOP_ADD, kMode2, VStr("12"), VNum(3), VNum(15)},
        {VMOP_ADD, 0, VNum(1.5), VNum(2), VNum(3.5)},
        {VMOP_ADD, 0, VNum(1.5), I(2), VNum(3.5)},
        {VMOP_ADD, 0, VNum(1), D(0.25), VNum(1.25)},
        {VMOP_ADD, 0, VBool(1), VNum(2), VNum(3)},
        {VMOP_ADD, 0, VUndef(), D(1), kNone, "DoAdd :2: undefined value"},
        {VMOP_ADD, 0, D(1), VArray(), kNone, "DoAdd :1: illegal array use"},
        {VMOP_ADD, 0, D(1), VRef(), kNone, "DoAdd :1: Malformed variable"},
        {VMOP_ADD, 0, I(1), U(), kNone, "DoAdd :: Execution Error"},
    });
}

// A text value may carry a "ref " prefix: "ref 5" - 2 is 3. An int64 less a double gives a double,
// and a bool counts as its number, so 5 - true is 4.
TEST_F(Operators, Sub) {
    RunRows({
        {VMOP_SUB, 0, I(-2147483648), I(1), I(2147483647)},
        {VMOP_SUB, 0, VStr("ref 5"), VNum(2), VNum(3)},
        {VMOP_SUB, 0, L(1), D(0.5), D(0.5)},
        {VMOP_SUB, 0, S("x"), D(1), kNone, "unable to convert string \"x\" to float"},
        {VMOP_SUB, 0, VNum(5), I(7), VNum(-2)},
        {VMOP_SUB, 0, VNum(5), VNum(0.5), VNum(4.5)},
        {VMOP_SUB, kMode1, VNum(5), VBool(1), VNum(4)},
        {VMOP_SUB, 0, VRef(), I(1), kNone, "DoSub :2: Malformed variable"},
        {VMOP_SUB, 0, VStr("0x10"), VNum(1), VNum(-1)}, // a decimal number: the "0" it starts with
    });
}

// 65536 * 65536 is 2^32, whose low 32 bits are 0. A number on the left repeats a typed text on the
// right, a negative count giving the empty text; the reverse order raises, and so does a result
// too long to hold.
TEST_F(Operators, Mul) {
    RunRows({
        {VMOP_MUL, 0, I(65536), I(65536), I(0)},
        {VMOP_MUL, 0, I(3), S("ab"), S("ababab")},
        {VMOP_MUL, 0, D(-1), S("ab"), S("")},
        {VMOP_MUL, 0, S("ab"), I(3), kNone, "DoMul :: Execution Error"},
        {VMOP_MUL, 0, I(2147483647), S("abc"), kNone, "repeats too long"},
        {VMOP_MUL, 0, VArray(), D(1), kNone, "Variable is malformed"},
        {VMOP_MUL, 0, VNum(1.5), D(4), VNum(6)},
        {VMOP_MUL, 0, VNum(3), VInt(2), VNum(6)},
        {VMOP_MUL, kMode1, VNum(2), VStr("4"), VNum(8)},
    });
}

// A text above the pool sizes repeated or joined needs a block of the heap: when none can be had the
// typed forms raise their execution error (its text is a heap block too here, so only the raise is
// seen) and the script form answers undefined; the operands are released either way.
TEST_F(Operators, AStringWhoseBlockCannotBeHadIsNotBuilt) {
    // One mebibyte of text. It has to live until RunRows returns, because the rows keep only its
    // c_str().
    const std::string big(1 << 20, 'x');
    RunRows({
        {VMOP_MUL, 0, I(2), S(big.c_str()), kNone, "DoMul :: Execution Error", true},
        {VMOP_MUL, 0, D(3), S(big.c_str()), kNone, "DoMul :: Execution Error", true},
        {VMOP_ADD, 0, S(big.c_str()), S(big.c_str()), kNone, "DoAdd :: Execution Error", true},
        {VMOP_ADD, 0, S("a"), S(big.c_str()), kNone, "DoAdd :: Execution Error", true},
        {VMOP_ADD, kMode1, VStr(big.c_str()), VStr(big.c_str()), VUndef(), nullptr, true},
        {VMOP_ADD, kMode1, VStr(big.c_str()), VNum(1), VUndef(), nullptr, true},
    });
}

// Integer quotients drop the fraction and a zero divisor raises, while 1.0 / 0.0 is infinity. The
// smallest integer over -1 overflows, which C++ leaves undefined, so the handlers must treat it
// apart; the expected answer is the wrapped one, the dividend itself.
TEST_F(Operators, Div) {
    RunRows({
        {VMOP_DIV, 0, I(7), I(2), I(3)},
        {VMOP_DIV, 0, I(5), I(0), kNone, "DoDiv :: Divide by zero"},
        {VMOP_DIV, 0, D(1), D(0), D(INFINITY)},
        {VMOP_DIV, 0, I(-2147483648), I(-1), I(-2147483648)},
        {VMOP_DIV, 0, L(INT64_MIN), L(-1), L(INT64_MIN)},
        {VMOP_DIV, 0, D(1), VStr("x"), kNone, "unable to convert string \"x\" to float"},
    });
}

TEST_F(Operators, Rem) {
    RunRows({
        {VMOP_REM, 0, D(7.9), D(2.5), D(3)},
        {VMOP_REM, 0, D(7.9), D(0.5), kNone, "DoRem :: Divide by zero"},
        {VMOP_REM, 0, I(-7), I(2), I(-3)},
        {VMOP_REM, 0, I(-2147483648), I(-1), I(-2147483648)},
        {VMOP_REM, 0, D(9.5), L(2), L(4)},
    });
}

// The result takes the dividend's sign: -7.5 mod 2 is -1.5 and -64 mod 64 is -0.0, while a divisor
// of -7 answers the same as 7. Outside mode 1 a divisor as small as 1e-11 counts as zero and
// raises; in mode 1 a zero divisor gives NaN.
TEST_F(Operators, Mod) {
    RunRows({
        {VMOP_MOD, 0, D(-7.5), D(2), D(-1.5)},
        {VMOP_MOD, 0, D(1), D(1e-11), kNone, "DoMod :: Divide by zero"},
        {VMOP_MOD, 0, I(-7), I(2), I(-1)},
        {VMOP_MOD, 0, I(-2147483648), I(-1), I(0)},
        {VMOP_MOD, kMode1, VNum(5), VNum(0), VNum(kNaN)},
        {VMOP_MOD, kMode1, VNum(5), VNum(INFINITY), VNum(5)},
        {VMOP_MOD, kMode1, VNum(-0.0), VNum(3), VNum(-0.0)},
        // Whole numbers over an int32 or a whole number.
        {VMOP_MOD, 0, VNum(-7.5), I(2), VNum(-1.5)},
        {VMOP_MOD, 0, VNum(-64), I(64), VNum(-0.0)},
        {VMOP_MOD, 0, VNum(7), VNum(-3), VNum(1)},
        {VMOP_MOD, 0, VNum(-0.0), I(3), VNum(-0.0)},
        {VMOP_MOD, 0, VNum(1e17 + 8), I(7), VNum(std::fmod(1e17 + 8, 7))},
        {VMOP_MOD, 0, VNum(1e17 + 8), I(-7), VNum(std::fmod(1e17 + 8, 7))},
        {VMOP_MOD, 0, VNum(7.5), VNum(2), VNum(1.5)},
        {VMOP_MOD, 0, VNum(9), VNum(2.5), VNum(1.5)},
        {VMOP_MOD, 0, VNum(5), I(0), kNone, "DoMod :: Divide by zero"},
        {VMOP_MOD, 0, VNum(1), VNum(1e-11), kNone, "DoMod :: Divide by zero"},
    });
}

// Doubles are cut to whole numbers first: 6.9 and 3.2 give 6 & 3 = 2. Mode 1 works in 32 bits:
// 4294967295 becomes -1, so the answer is -1, where 64 bits would give 4294967295. Or takes a
// double with a bool, xor refuses the pair.
TEST_F(Operators, AndOrXor) {
    RunRows({
        {VMOP_AND, 0, D(6.9), D(3.2), D(2)},
        {VMOP_AND, 0, B(1), B(0), B(0)},
        {VMOP_OR, 0, D(2.5), B(1), D(3)},
        {VMOP_XOR, 0, B(1), B(1), B(0)},
        {VMOP_XOR, 0, D(2.5), B(1), kNone, "DoXor :: Execution Error"},
        {VMOP_OR, 0, S("x"), I(1), kNone, "unable to convert string \"x\" to float"},
        {VMOP_AND, kMode1, VNum(-1), VNum(4294967295.0), VNum(-1)},
        {VMOP_OR, 0, VRef(), I(1), kNone, "DoOr :2: Malformed variable"},
        {VMOP_XOR, 0, U(), I(1), kNone, "DoXor :: Execution Error"},
    });
}

// Counts wrap at the operand's width: 33 acts as 1 on an int32, 65 as 1 on an int64. Bit 15 makes
// shr unsigned: -8 is 4294967288, halved to 2147483644. Two doubles answer -4 read as unsigned 64
// bits, which as a double rounds to 2^64.
TEST_F(Operators, Shifts) {
    RunRows({
        {VMOP_SHL, 0, I(1), I(33), I(2)},
        {VMOP_SHL, 0, L(1), L(65), L(2)},
        {VMOP_SHR, 0, I(-8), I(1), I(-4)},
        {VMOP_SHR, 0x8000, I(-8), I(1), I(2147483644)},
        {VMOP_SHR, 0, D(-8), D(1), D(18446744073709551612.0)},
        {VMOP_SHR, 0x8000 | kMode1, VNum(-1), VNum(28), VNum(15)},
        {VMOP_SHR, kMode1, VNum(-1), VNum(28), VNum(-1)},
        {VMOP_SHL, 0, B(1), B(1), kNone, "DoShl :: Execution Error"},
        {VMOP_SHL, 0, I(1), VUndef(), kNone, "DoShl :: undefined value"},
    });
}

// Neg keeps the operand's type, except that a typed text becomes a double. Not inverts the bits of
// a number, 5 giving -6, but in mode 1 it is logical and leaves a bool item: 0 gives 1.
TEST_F(Operators, NegAndNot) {
    RunRows({
        {VMOP_NEG, 0, kNone, VBool(1), VBool(-1)},
        {VMOP_NEG, 0, kNone, B(1), B(-1)},
        {VMOP_NEG, 0, kNone, F(2.5f), F(-2.5f)},
        {VMOP_NEG, 0, kNone, S("3"), D(-3)},
        {VMOP_NEG, 0, kNone, VInt(-2147483648), VInt(-2147483648)},
        {VMOP_NEG, kMode1, kNone, VNum(kNaN), VNum(kNaN)},
        {VMOP_NEG, kMode2, kNone, VStr("7"), VNum(7)},
        {VMOP_NEG, 0, kNone, VUndef(), kNone, "DoNeg :1: undefined value"},
        {VMOP_NOT, 0, kNone, B(0), B(1)},
        {VMOP_NOT, 0, kNone, VNum(5), VNum(-6)},
        {VMOP_NOT, 0, kNone, S("5"), D(-6)},
        {VMOP_NOT, kMode1, kNone, VNum(0), B(1)},
        {VMOP_NOT, kMode2, kNone, VNum(5), VNum(-6)},
        {VMOP_NOT, 0, kNone, VArray(), kNone, "DoNot :: illegal array use"},
    });
}

// A number is true only above one half: 0.5 and -3 give false, 0.51 true. A float going to double
// loses its fraction, 2.75 becoming 2. Undefined converts to false but raises when a double is
// wanted.
TEST_F(Operators, Conv) {
    RunRows({
        {VMOP_CONV, 0, kNone, I(3), VNum(3)},
        {VMOP_CONV, 0, kNone, L(-5), VLong(-5)},
        {VMOP_CONV, 0, kNone, D(0.5), B(0)},
        {VMOP_CONV, 0, kNone, D(0.51), B(1)},
        {VMOP_CONV, 0, kNone, I(-3), B(0)},
        {VMOP_CONV, 0, kNone, VUndef(), B(0)},
        {VMOP_CONV, 0, kNone, VUndef(), D(0), "DoConv :1: illegal undefined/null use"},
        {VMOP_CONV, 0, kNone, F(2.75f), D(2)},
        {VMOP_CONV, 0, kNone, D(0.1), S("0.1")},
        {VMOP_CONV, 0, kNone, L(-5), S("-5")},
        {VMOP_CONV, 0, kNone, B(1), S("true")},
        {VMOP_CONV, 0, kNone, S("42"), I(42)},
        {VMOP_CONV, kMode1, kNone, VStr(""), B(0)},
        {VMOP_CONV, kMode2, kNone, VStr("2.5"), VNum(2.5)},
    });
}

// An operator that raises has taken its operands all the same: the string and array records of both
// items are released, whichever side failed and however (an item it cannot read, a text that does not
// parse), so that `try { a + 1 } catch (e) {}` keeps nothing.
TEST_F(Operators, AnOperatorThatRaisesReleasesBothOperands) {
    const struct {
        uint8_t opcode;
        uint8_t destination; // conv's second type
        Item left;
        Item right;
    } cases[] = {
        {VMOP_ADD, 0, D(1), VArray()},     {VMOP_ADD, 0, VArray(), S("ab")},  {VMOP_ADD, 0, S("ab"), VArray()},
        {VMOP_ADD, 0, D(1), S("x")},       {VMOP_ADD, 0, I(1), S("x")},       {VMOP_ADD, 0, L(1), S("x")},
        {VMOP_SUB, 0, VStr("ab"), VUndef()}, {VMOP_MUL, 0, VArray(), VStr("2")}, {VMOP_AND, 0, VArray(), S("1")},
        {VMOP_DIV, 0, VArray(), VArray()}, {VMOP_NEG, 0, kNone, VArray()},    {VMOP_NOT, 0, kNone, VArray()},
        {VMOP_CONV, VMT_DOUBLE, kNone, VArray()}, {VMOP_CONV, VMT_DOUBLE, kNone, S("x")},
        {VMOP_CONV, VMT_INT32, kNone, VStr("x")}, {VMOP_CONV, VMT_BOOL, kNone, S("x")},
    };
    for (const auto& c : cases) {
        const uint8_t type2 = c.opcode == VMOP_CONV ? c.destination : (c.left.type & 0xF);
        const uint32_t word =
            uint32_t{c.opcode} << 24 | uint32_t{type2} << 20 | uint32_t{c.right.type & 0xFu} << 16;
        SCOPED_TRACE(testing::Message() << "word " << std::hex << word);
        uint8_t* const top = m_context.stackBlock + m_context.stackSize - 16;
        uint8_t* sp = Push(Push(top, c.left), c.right);
        // A reference of the test's own to each record the items hold.
        std::vector<Held> records;
        // The right item is at sp and the left one just above it, past the right one's room. An
        // absent left item matches neither branch below, so its value stays undefined and adds no
        // record.
        for (const auto& [item, at] : {std::pair{c.right, sp}, std::pair{c.left, sp + VM_OperandRoom(c.right.type)}}) {
            RValue value = VM_Undefined();
            if (item.type == VMT_STRING) {
                // Only a view of the stack item: it adds no reference and is not released. The
                // copy into records is what adds the test's own reference.
                value.str = VM_Load<RefCountedString*>(at);
                value.kind = RVK_STRING;
            } else if (item.type == VMT_VARIABLE) {
                value = VM_LoadValue(at);
            }
            if (RValue_NeedsRelease(value.kind)) {
                records.emplace_back();
                RValue_Copy(records.back().get(), &value);
            }
        }
        // Guards against a case without any string or array, which would pass while checking
        // nothing.
        ASSERT_FALSE(records.empty());
        EXPECT_NE(ErrorOf([&] { g_VMSlotHandlers[VM_Slot(word)](word, sp, nullptr, &m_context); }), "");
        for (Held& record : records) {
            const RValue* value = record.get();
            // Each record had two references, the item's and the test's. A count of 1 shows the
            // handler gave back the item's; the test's own one keeps the record alive so that its
            // count can still be read.
            EXPECT_EQ(RValue_GetKind(value) == RVK_STRING ? value->str->refCount.load() : value->arr->refCount, 1)
                << "only the test's own reference is left (kind " << RValue_GetKind(value) << ")";
        }
    }
}

// With errors muted (debugger expressions), an ECMAScript form whose conversion fails has released
// its operands and leaves one undefined value in their place, so that nothing reads them again.
TEST_F(Operators, AMutedConversionFailureLeavesUndefinedOrFalse) {
    const Row rows[] = {
        {VMOP_ADD, kMode1, VArray(), VNum(1), VUndef()}, {VMOP_ADD, kMode2, VNum(1), VArray(), VUndef()},
        {VMOP_SUB, kMode1, VArray(), VNum(1), VUndef()}, {VMOP_MUL, kMode1, VNum(1), VArray(), VUndef()},
        {VMOP_DIV, kMode1, VArray(), VNum(1), VUndef()}, {VMOP_MOD, kMode1, VArray(), VNum(1), VUndef()},
        {VMOP_NEG, kMode1, kNone, VArray(), VUndef()},   {VMOP_CONV, kMode2, kNone, VArray(), VUndef()},
        // The forms whose result is a bool item leave a false one.
        {VMOP_NOT, kMode1, kNone, VUnset(), B(0)},       {VMOP_CONV, kMode1, kNone, VUnset(), B(0)},
    };
    MutedErrors muted;
    for (const Row& row : rows) {
        // Unlike in RunRows, the destination is a whole value even for the mode 1 conversion that
        // leaves a bool item, so there the mode and not this type decides the result.
        const uint8_t type2 = row.opcode == VMOP_CONV ? VMT_VARIABLE : (row.left.type & 0xF);
        const uint32_t word = uint32_t{row.opcode} << 24 | uint32_t{type2} << 20 |
                              uint32_t{row.right.type & 0xFu} << 16 | row.immediate;
        SCOPED_TRACE(testing::Message() << "word " << std::hex << word);
        uint8_t* const top = m_context.stackBlock + m_context.stackSize - 16;
        uint8_t* sp = Push(Push(top, row.left), row.right);
        // Cleared for each row, so that the flag seen afterwards comes from this row's failure and
        // not from an earlier one.
        g_CodeErrorSeen = false;
        uint8_t* after = g_VMSlotHandlers[VM_Slot(word)](word, sp, nullptr, &m_context);
        EXPECT_TRUE(g_CodeErrorSeen);
        // Two whole values take 32 bytes, so 16 left below top shows that one value stands in
        // place of both.
        ASSERT_EQ(top - after, row.result.type == VMT_BOOL ? 4 : 16) << "one item in the operands' place";
        ExpectItem(after, row.result);
    }
}

} // namespace
