/*
 * Pins what RValue_Compare answers for pairs of values of mixed kinds, and which pairs raise a
 * script error. The first test runs a table with reporting off, so a row checks both its result
 * and that no error came. The second compares the messages with the report flag on and off. The
 * Held texts and the arrays are declared before the values that point at them, and so outlive
 * them.
 */
#include "runtime/conversions/value_compare.h"

#include <gtest/gtest.h>
#include <limits>

#include "runtime/values/ref_array.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stores the bare pointer and takes no reference here, so the array must outlive the value. The
// tests pass arrays on their own stack, or null.
RValue ArrayOf(RefDynamicArrayOfRValue* array) {
    RValue value = Make(RVK_ARRAY);
    value.arr = array;
    return value;
}

} // namespace

TEST(ValueCompare, RulesByPairOfKinds) {
    // 1e999 is beyond the range of double and reads as infinity, so it equals kInf below.
    // 9000000000 is beyond int32 and is compared with an int64.
    Held ten = Held::Text("10"), word = Held::Text("abc"), word2 = Held::Text("abd"), empty = Held::Text(""),
         yes = Held::Text("true"), big = Held::Text("9000000000"), inf = Held::Text("1e999"),
         infWord = Held::Text("inf");
    // A string value without text equals the empty string, yet answers 1 against "abc" in either
    // order, so the two have no real ordering.
    Held nullText(Make(RVK_STRING));
    RefDynamicArrayOfRValue array, other;
    // Elements of one array have addresses in a known order, which the -1 and 1 of the pointer
    // rows depend on.
    int x[2];
    const struct {
        RValue a, b;
        // Tolerance between numbers: 0.1 and 0 are equal under 0.2, while 1 and 2 stay apart under
        // 0.00001.
        double epsilon;
        // -1, 0 and 1 order the pair, and -2 answers undefined beside a number. 1 also stands for
        // pairs that merely differ or have no rule, such as two different arrays, so swapping the
        // sides need not flip the sign.
        int expected;
        int line;
    } cases[] = {
        {Real(1), Real(1.000001), 0.00001, 0, __LINE__},
        {Real(1), Real(2), 0.00001, -1, __LINE__},
        {Bool(1), Real(0), 0.00001, 1, __LINE__},
        {Real(kInf), Real(kInf), 0.00001, 0, __LINE__},
        {Real(kNaN), Real(1), 0.00001, 1, __LINE__},
        {Real(0.1), Int32(0), 0.2, 0, __LINE__},
        // Both sides become 32-bit floats first: these differ only beyond single precision.
        {Real(16777217.0), Int32(16777216), 0.0, 0, __LINE__},
        {Ref(3), Real(2), 0.00001, 1, __LINE__},
        {Real(2.5), Int64(2), 0.00001, 1, __LINE__},
        {Int64(2), Real(2.000001), 0.00001, 0, __LINE__},
        {Real(10), *ten, 0.00001, 0, __LINE__},
        {Real(10.000001), *ten, 0.00001, 1, __LINE__}, // no epsilon against text
        {*ten, Real(11), 0.00001, -1, __LINE__},
        {Real(10), *word, 0.00001, 1, __LINE__},
        {*inf, Real(kInf), 0.00001, 0, __LINE__},
        {*infWord, Real(kInf), 0.00001, 1, __LINE__}, // number text is decimal: the word does not parse
        {*word, *word2, 0.00001, -1, __LINE__},
        {*word2, *word, 0.00001, 1, __LINE__},
        {*nullText, *empty, 0.00001, 0, __LINE__},
        {*nullText, *word, 0.00001, 1, __LINE__},
        {*word, *nullText, 0.00001, 1, __LINE__},
        {*ten, Int32(9), 0.00001, 1, __LINE__},
        {Ref(11), *ten, 0.00001, 1, __LINE__},
        {*word, Int32(9), 0.00001, 1, __LINE__},
        {*big, Int64(9000000001), 0.00001, -1, __LINE__},
        {*yes, Bool(1), 0.00001, 0, __LINE__},
        {Bool(0), *yes, 0.00001, -1, __LINE__},
        {Int32(-1), Int32(1), 0.00001, -1, __LINE__},
        {Bool(1.9), Ref(1), 0.00001, 0, __LINE__},
        {Int32(5), Ref(5), 0.00001, 1, __LINE__}, // no rule for int32 with ref
        // Far-apart 64-bit values compare by value, not by an overflowing difference.
        {Int64(std::numeric_limits<int64_t>::max()), Int64(-1), 0.00001, 1, __LINE__},
        {Int64(std::numeric_limits<int64_t>::min()), Int32(1), 0.00001, -1, __LINE__},
        {Int64(int64_t{1} << 32), Int64(1), 0.00001, 1, __LINE__},
        {Bool(1), Int64(1), 0.00001, 0, __LINE__},
        {Ref(4), Ref(4), 0.00001, 0, __LINE__},
        {ArrayOf(&array), ArrayOf(&array), 0.00001, 0, __LINE__},
        {ArrayOf(&array), ArrayOf(&other), 0.00001, 1, __LINE__},
        {ArrayOf(nullptr), ArrayOf(nullptr), 0.00001, 1, __LINE__},
        {ArrayOf(&array), Make(RVK_UNDEFINED), 0.00001, 1, __LINE__},
        {Make(RVK_UNDEFINED), ArrayOf(nullptr), 0.00001, 0, __LINE__},
        {ArrayOf(&array), Real(1), 0.00001, 1, __LINE__},
        {Ptr(&x[0]), Ptr(&x[0]), 0.00001, 0, __LINE__},
        {Ptr(&x[0]), Ptr(&x[1]), 0.00001, 1, __LINE__},
        {Ptr(&x[1]), Ptr(&x[0]), 0.00001, -1, __LINE__},
        {Make(RVK_UNDEFINED), Make(RVK_UNDEFINED), 0.00001, 0, __LINE__},
        {Make(RVK_UNDEFINED), Real(0), 0.00001, -2, __LINE__},
        {Int64(0), Make(RVK_UNDEFINED), 0.00001, -2, __LINE__},
        {Make(RVK_UNDEFINED), *word, 0.00001, 1, __LINE__},
        {Real(1), Make(RVK_NULL), 0.00001, -1, __LINE__},
        {Make(RVK_NULL), Real(1), 0.00001, 1, __LINE__},
        // Equal values are equal whatever the epsilon (a precision set to NaN among them).
        {Real(3), Real(3), kNaN, 0, __LINE__},
        {Bool(1), Bool(1), kNaN, 0, __LINE__},
        {Int64(7), Real(7), kNaN, 0, __LINE__},
        {Int32(2), Real(2), kNaN, 0, __LINE__},
        {Real(3), Real(3.5), kNaN, -1, __LINE__},
    };
    for (const auto& c : cases) {
        // No row expects 99, so a comparison that raised before answering fails the second check
        // too.
        int result = 99;
        EXPECT_EQ(ErrorOf([&] { result = RValue_Compare(&c.a, &c.b, c.epsilon, false); }), "") << c.line;
        EXPECT_EQ(result, c.expected) << "case at line " << c.line;
    }
}

// Unreadable text and arrays beside a number raise only when the flag is true. An unset value
// beside a number or an array raises even when it is false.
TEST(ValueCompare, MessagesFollowTheReportFlagExceptForUnset) {
    Held word = Held::Text("abc");
    RefDynamicArrayOfRValue array;
    const RValue number = Real(1), unset = Make(RVK_UNSET), arrayValue = ArrayOf(&array);
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&number, word.get(), 0, true); }),
              "unable to convert string \"abc\" to float");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(word.get(), &number, 0, false); }), "");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&arrayValue, &number, 0, true); }), "Illegal array use");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&arrayValue, &number, 0, false); }), "");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&unset, &number, 0, false); }), "Cannot compare unset variables");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&arrayValue, &unset, 0, false); }),
              "Cannot compare unset variables");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&unset, word.get(), 0, false); }), ""); // no rule: answers 1
    // Muting has to come after the checks above, which need errors to be thrown. Here the call
    // must return: the unset pair answers 0, and the seen flag alone tells of the error.
    MutedErrors muted;
    EXPECT_EQ(RValue_Compare(&unset, &unset, 0, false), 0);
    EXPECT_TRUE(g_CodeErrorSeen);
}
