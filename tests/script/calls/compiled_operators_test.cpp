/*
 * Checks in-place arithmetic on values of mixed kinds, assignment of counted strings and arrays,
 * and two helpers that build text. The arithmetic tables describe operands as a kind and a text:
 * Value builds them, Apply runs the operator on left, and Payload turns what left then holds back
 * into text for comparison. The error tests use the same steps but expect left to stay as it was,
 * whether the error is raised or muted. The assignment tests look at reference counts, because a
 * wrong order of taking and releasing shows there first.
 */
#include "script/calls/compiled_operators.h"

#include "runtime/values/compiled_code.h"
#include "script/calls/value_text_buffer.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include "base/memory/memory_manager.h"
#include "runtime/values/ref_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace testvalues;

namespace {

enum class Op { Add, Sub, Mul, Div };

// Passes on the operator's own return value, so a caller can check that it is left itself and not
// a new value.
RValue* Apply(Op op, RValue* left, const RValue* right) {
    switch (op) {
    case Op::Add:
        return RValue_AddAssign(left, right);
    case Op::Sub:
        return RValue_SubAssign(left, right);
    case Op::Mul:
        return RValue_MulAssign(left, right);
    case Op::Div:
        return RValue_DivAssign(left, right);
    }
    // Reached only by a value outside the four enumerators. It also gives the function a return on
    // every path.
    return left;
}

// A value described by kind and text: numbers, integers and bools read the text as a number.
Held Value(uint32_t kind, const char* text) {
    // Strings are handled before any parsing, since std::stod throws on text such as "ab".
    if (kind == RVK_STRING) return Held::Text(text);
    switch (kind) {
    case RVK_NUMBER:
        return Held(Real(std::stod(text)));
    case RVK_BOOL:
        return Held(Bool(std::stod(text)));
    case RVK_INT32:
        // Parsed as 64 bits and then narrowed, so the lowest value, -2147483648, is read like any
        // other.
        return Held(Int32(static_cast<int32_t>(std::stoll(text))));
    case RVK_INT64:
        return Held(Int64(std::stoll(text)));
    default:
        // Kinds without a payload, such as undefined, ignore the text, which is why their rows
        // leave it empty.
        return Held(Make(kind));
    }
}

// The value's payload as text, so one table column covers every kind.
std::string Payload(const RValue* value) {
    switch (RValue_GetKind(value)) {
    case RVK_STRING:
        return RValue_StringOrEmpty(value);
    case RVK_INT32:
        return std::to_string(value->v32);
    case RVK_INT64:
        return std::to_string(value->v64);
    default: {
        char text[64];
        // Numbers and bools both keep their payload in val. %g prints six significant digits, so
        // 2147483648 becomes 2.14748e+09, the form the tables expect.
        std::snprintf(text, sizeof text, "%g", value->val);
        return text;
    }
    }
}

struct Case {
    Op op;
    uint32_t leftKind;
    const char* left;
    uint32_t rightKind;
    const char* right;
    uint32_t kind;      // the kind left ends with
    const char* result; // its payload as text
};

// The kind of the result depends on both sides. An int32 left widens to int64 or number when right
// is one, a bool left stays a bool even when its payload becomes 2, and a string left can be added
// only to a string but is read as a number by - and /. The operators also differ among themselves:
// int32 + bool stays int32, while int64 * bool gives a number.
TEST(CompoundAssignment, FollowsTheMixedKindTable) {
    // Integer results wrap instead of widening: 65536 * 65536 is 2 to the 32nd, whose low 32 bits
    // are 0, and the lowest integer divided by -1 stays itself. Integer division cuts toward zero,
    // so -7 / 2 is -3. A repeat count of zero or less gives empty text. Dividing by zero gives inf
    // as soon as left is a number.
    const Case cases[] = {
        {Op::Add, RVK_INT32, "2147483647", RVK_INT32, "1", RVK_INT32, "-2147483648"},
        {Op::Add, RVK_INT32, "2147483647", RVK_NUMBER, "1", RVK_NUMBER, "2.14748e+09"},
        {Op::Add, RVK_INT32, "-5", RVK_INT64, "10000000000", RVK_INT64, "9999999995"},
        {Op::Add, RVK_INT32, "5", RVK_BOOL, "1", RVK_INT32, "6"},
        {Op::Add, RVK_INT64, "9223372036854775807", RVK_INT32, "1", RVK_INT64, "-9223372036854775808"},
        {Op::Add, RVK_INT64, "4", RVK_NUMBER, "0.5", RVK_NUMBER, "4.5"},
        {Op::Add, RVK_BOOL, "1", RVK_NUMBER, "1", RVK_BOOL, "2"},
        {Op::Add, RVK_NUMBER, "1.5", RVK_INT32, "2", RVK_NUMBER, "3.5"},
        {Op::Add, RVK_STRING, "10", RVK_STRING, "3", RVK_STRING, "103"},
        {Op::Sub, RVK_STRING, "10", RVK_NUMBER, "3", RVK_NUMBER, "7"},
        {Op::Sub, RVK_INT32, "-2147483648", RVK_INT32, "1", RVK_INT32, "2147483647"},
        {Op::Sub, RVK_INT32, "1", RVK_INT64, "3", RVK_INT64, "-2"},
        {Op::Sub, RVK_INT64, "1", RVK_NUMBER, "0.25", RVK_NUMBER, "0.75"},
        {Op::Mul, RVK_NUMBER, "3", RVK_STRING, "ab", RVK_STRING, "ababab"},
        {Op::Mul, RVK_NUMBER, "0", RVK_STRING, "ab", RVK_STRING, ""},
        {Op::Mul, RVK_NUMBER, "-2", RVK_STRING, "ab", RVK_STRING, ""},
        {Op::Mul, RVK_INT32, "2", RVK_STRING, "x", RVK_STRING, "xx"},
        {Op::Mul, RVK_INT32, "65536", RVK_INT32, "65536", RVK_INT32, "0"},
        {Op::Mul, RVK_INT32, "-1", RVK_INT64, "2", RVK_INT64, "-2"},
        {Op::Mul, RVK_INT32, "3", RVK_NUMBER, "0.5", RVK_NUMBER, "1.5"},
        {Op::Mul, RVK_INT64, "3", RVK_INT32, "-2", RVK_INT64, "-6"},
        {Op::Mul, RVK_INT64, "3", RVK_BOOL, "1", RVK_NUMBER, "3"},
        {Op::Mul, RVK_BOOL, "1", RVK_NUMBER, "4", RVK_BOOL, "4"},
        {Op::Div, RVK_INT32, "7", RVK_INT32, "2", RVK_INT32, "3"},
        {Op::Div, RVK_INT32, "-7", RVK_INT32, "2", RVK_INT32, "-3"},
        {Op::Div, RVK_INT32, "7", RVK_NUMBER, "2", RVK_NUMBER, "3.5"},
        {Op::Div, RVK_INT32, "7", RVK_INT64, "-2", RVK_INT64, "-3"},
        {Op::Div, RVK_INT32, "-2147483648", RVK_INT32, "-1", RVK_INT32, "-2147483648"},
        {Op::Div, RVK_INT64, "-9223372036854775808", RVK_INT64, "-1", RVK_INT64, "-9223372036854775808"},
        {Op::Div, RVK_INT64, "-9223372036854775808", RVK_INT32, "-1", RVK_INT64, "-9223372036854775808"},
        {Op::Div, RVK_INT64, "9", RVK_NUMBER, "2", RVK_NUMBER, "4.5"},
        {Op::Div, RVK_NUMBER, "1", RVK_NUMBER, "0", RVK_NUMBER, "inf"},
        {Op::Div, RVK_NUMBER, "1", RVK_INT32, "0", RVK_NUMBER, "inf"},
        {Op::Div, RVK_STRING, "9", RVK_NUMBER, "2", RVK_NUMBER, "4.5"},
    };
    for (const Case& c : cases) {
        // Both operands are built anew for each row because the operator overwrites left.
        Held left = Value(c.leftKind, c.left);
        Held right = Value(c.rightKind, c.right);
        EXPECT_EQ(Apply(c.op, left.get(), right.get()), left.get());
        SCOPED_TRACE(std::string(c.left) + " op " + c.right);
        EXPECT_EQ(RValue_GetKind(left.get()), c.kind);
        EXPECT_EQ(Payload(left.get()), c.result);
    }
}

TEST(CompoundAssignment, LiteralFormsTakeTheConstantUnboxed) {
    RValue value = Int32(INT32_MAX);
    // An integer constant keeps the int32 kind and wraps. The real constant below turns the same
    // value into a number, where 2147483648 is held exactly.
    RValue_AddAssignInt(&value, 1);
    EXPECT_EQ(value.kind, RVK_INT32);
    EXPECT_EQ(value.v32, INT32_MIN);

    value = Int32(INT32_MAX);
    RValue_AddAssignReal(&value, 1.0);
    EXPECT_EQ(value.kind, RVK_NUMBER);
    EXPECT_EQ(value.val, 2147483648.0);

    value = Int64(-1);
    // The negative constant must be sign-extended to 64 bits: -1 + -1 is -2, while a zero-extended
    // constant would give 4294967294.
    RValue_AddAssignInt(&value, -1);
    EXPECT_EQ(value.kind, RVK_INT64);
    EXPECT_EQ(value.v64, -2);

    value = Bool(1);
    RValue_AddAssignInt(&value, 1);
    EXPECT_EQ(value.kind, RVK_BOOL);
    EXPECT_EQ(value.val, 2.0);
}

TEST(CompoundAssignment, RaisesItsErrorsAndLeavesLeftUnchanged) {
    struct ErrorCase {
        Op op;
        uint32_t leftKind;
        const char* left;
        uint32_t rightKind;
        const char* right;
        const char* message;
    };
    const ErrorCase cases[] = {
        {Op::Add, RVK_STRING, "10", RVK_NUMBER, "3", "unable to add a number to string"},
        {Op::Div, RVK_INT32, "7", RVK_INT32, "0", "divide by zero"},
        {Op::Div, RVK_INT32, "7", RVK_INT64, "0", "divide by zero"},
        {Op::Div, RVK_INT64, "7", RVK_INT32, "0", "divide by zero"},
        {Op::Mul, RVK_STRING, "ababab", RVK_NUMBER, "3",
         "invalid type for *= lhs=ababab (type=1), rhs=3 (type=0)"},
        {Op::Mul, RVK_STRING, "", RVK_NUMBER, "3", "invalid type for *= lhs= (type=1), rhs=3 (type=0)"},
        {Op::Sub, RVK_UNDEFINED, "", RVK_NUMBER, "1",
         "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"},
        {Op::Add, RVK_INT32, "1", RVK_UNDEFINED, "", "I32 argument is undefined"},
    };
    for (const ErrorCase& c : cases) {
        Held left = Value(c.leftKind, c.left);
        Held right = Value(c.rightKind, c.right);
        // A plain copy that takes no reference. For a string row it keeps the address of the text
        // record, so the checks below also notice a left that was given a new record.
        const RValue before = *left;
        EXPECT_EQ(ErrorOf([&] { Apply(c.op, left.get(), right.get()); }), c.message);
        EXPECT_EQ(left.get()->kind, before.kind);
        EXPECT_EQ(left.get()->v64, before.v64);
    }

    RValue pointer = Ptr(nullptr);
    RValue number = Real(1);
    // Only the start of the message is compared: rfind from position 0 can match nowhere but at
    // the front, so 0 means the prefix is there.
    EXPECT_EQ(ErrorOf([&] { RValue_DivAssign(&number, &pointer); }).rfind("invalid type for /=", 0), 0u);
    RValue undefinedLeft = Make(RVK_UNDEFINED);
    // A fraction is printed with two decimals, 2.5 as 2.50, while the whole numbers in the table
    // above print without any.
    EXPECT_EQ(ErrorOf([&] { RValue_AddAssignReal(&undefinedLeft, 2.5); }),
              "invalid type for += lhs=undefined (type=5), rhs=2.50 (type=0)");
}

TEST(CompoundAssignment, MutedErrorsNeverCarryOutTheFailedOperation) {
    // With errors muted the raise returns to the operator instead of leaving it, so the operator
    // has to stop by itself. Going on here would divide an integer by zero.
    MutedErrors muted;
    RValue left = Int32(7);
    RValue zero = Int32(0);
    RValue_DivAssign(&left, &zero);
    EXPECT_EQ(left.kind, RVK_INT32);
    EXPECT_EQ(left.v32, 7);
    EXPECT_TRUE(g_CodeErrorSeen);

    // Cleared so that the last check can be met only by the second error.
    g_CodeErrorSeen = false;
    Held text = Held::Text("abc");
    RValue number = Real(6);
    RValue_DivAssign(&number, text.get());
    EXPECT_EQ(number.val, 6.0);
    EXPECT_TRUE(g_CodeErrorSeen);
}

// The joined string is made whole before left lets go of its text: a refusal of any of its memory,
// raised or answered with null, leaves left as it was and keeps no block.
TEST(CompoundAssignment, AStringJoinRefusedLeavesLeft) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        Held left = Held::Text("ab");
        Held right = Held::Text("cd");
        heapcountdown::EachRefusal(
            [&] { RValue_AddAssign(left.get(), right.get()); },
            [&](const heapcountdown::Run&) {
                ASSERT_EQ(RValue_GetKind(left.get()), RVK_STRING);
                const std::string text = RValue_StringOrEmpty(left.get());
                // A run ends either refused, with "ab", or complete, with "abcd". Any other text
                // would mean that left was changed before the join was whole.
                EXPECT_TRUE(text == "ab" || text == "abcd") << text;
                // Each run has to begin from "ab", or a completed join would make the next one
                // start from "abcd" and fail the check above.
                left = Held::Text("ab");
            },
            answer);
    }
}

TEST(Assign, SelfAssignmentChangesNothing) {
    Held text = Held::Text("kept");
    // The same record with a count of 1 shows that the text was neither copied nor released and
    // that no reference was left over.
    RefCountedString* record = text.get()->str;
    RValue_Assign(text.get(), text.get());
    EXPECT_EQ(text.get()->str, record);
    EXPECT_EQ(record->refCount, 1);
}

TEST(Assign, SharesStringsAndReleasesTheOldContents) {
    Held source = Held::Text("new");
    Held destination = Held::Text("old");
    RValue_Assign(destination.get(), source.get());
    EXPECT_EQ(destination.get()->str, source.get()->str);
    // One record now has two holders, so changing its text in place would change both values.
    EXPECT_EQ(source.get()->str->refCount, 2);
    EXPECT_STREQ(RValue_StringOrEmpty(destination.get()), "new");
}

TEST(Assign, ValueHeldOnlyThroughTheDestinationSurvives) {
    // The source is an uncounted view of what the destination holds (an element path of the same
    // value): the destination's release must not drop it before it is taken.
    Held destination = Held::Text("only here");
    // Copying the struct does not raise the count, so two values point at a record counted once.
    // Releasing the destination first would bring the count to 0 and free the text that view still
    // names.
    RValue view = *destination;
    RValue_Assign(destination.get(), &view);
    EXPECT_STREQ(RValue_StringOrEmpty(destination.get()), "only here");
    // One reference was taken for the new contents and one released for the old, which brings the
    // count back to 1.
    EXPECT_EQ(destination.get()->str->refCount, 1);

    RefDynamicArrayOfRValue* array = RefArray_New();
    RValue held = Make(RVK_ARRAY);
    held.arr = array;
    RValue arrayView = held;
    // Arrays follow the same order of taking before releasing.
    RValue_Assign(&held, &arrayView);
    EXPECT_EQ(held.arr, array);
    EXPECT_EQ(array->refCount, 1);
}

TEST(ValueTextBuffer, GrowsByHalfAndReadsEmptyAsNothing) {
    ValueTextBuffer buffer;
    EXPECT_STREQ(buffer.Text(), "");
    EXPECT_NE(buffer.Reserve(10), nullptr);
    // 15 is the requested 10 and half again. Reserving leaves used at 0, since it makes room
    // without adding text.
    EXPECT_EQ(buffer.capacity, 15);
    EXPECT_EQ(buffer.used, 0);
    EXPECT_NE(buffer.Reserve(20), nullptr);
    // Half again of 15 is 22, rounded down, which already covers the 20 asked for.
    EXPECT_EQ(buffer.capacity, 22);
    Held text = Held::Text("abcdefghijklmnopqrstuvwxyz0123456789");
    buffer.AppendValue(text.get());
    EXPECT_STREQ(buffer.Text(), "abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(buffer.used, 36);
    // The 36 characters and their terminator need 37 bytes, more than the 33 that growing 22 by
    // half would give. The need itself is then grown by half: 37 becomes 55.
    EXPECT_EQ(buffer.capacity, 55);
    RValue number = Real(2);
    // The number is turned into text and written where the old terminator stood, so nothing
    // separates it from the characters before it.
    buffer.AppendValue(&number);
    EXPECT_STREQ(buffer.Text(), "abcdefghijklmnopqrstuvwxyz01234567892");
    buffer.Free();
    EXPECT_EQ(buffer.text, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
}

// The result is a block of its own even when one side is null, so a caller can free it without
// asking whether it is one of the inputs. Only two null sides give null, which leaves nothing to
// free.
TEST(ConcatText, CopiesWhenOneSideIsMissing) {
    const char* text = "abc";
    char* copy = VM_ConcatText(nullptr, text);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, "abc");
    MemoryManager_Free(copy);
    char* joined = VM_ConcatText("ab", "cd");
    EXPECT_STREQ(joined, "abcd");
    MemoryManager_Free(joined);
    EXPECT_EQ(VM_ConcatText(nullptr, nullptr), nullptr);
}

} // namespace
