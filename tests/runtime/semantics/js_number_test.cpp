/*
 * Feeds JS_ToNumber with texts and with values of other kinds, and checks both the kind and the
 * number of each result. A result can be a double or an int64, so the kind is checked first and
 * decides which field is read. Input that is no number still ends with JS_DONE: bad text gives
 * NaN, and a kind without a conversion gives an unset result.
 */
#include "runtime/semantics/js_number.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "support/test_values.h"

using namespace testvalues;

TEST(JSNumber, StringGrammar) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // An int64 row is checked by wide alone and the other rows by number alone; the unused field
    // is left at 0.
    const struct {
        const char* text;
        uint32_t kind;
        double number;
        int64_t wide;
    } cases[] = {
        {" 12 ", RVK_NUMBER, 12, 0},
        {"0x1F", RVK_NUMBER, 31, 0},
        {"0X1f", RVK_NUMBER, 31, 0},
        {"0x", RVK_NUMBER, kNaN, 0},
        {"0xFFFFFFFF", RVK_INT64, 0, 4294967295},
        {"Infinity", RVK_NUMBER, kInf, 0},
        {"-Infinity ", RVK_NUMBER, -kInf, 0},
        {"1X5", RVK_NUMBER, kNaN, 0},
        {"12abc", RVK_NUMBER, kNaN, 0},
        {" ", RVK_NUMBER, 0, 0},
        {"", RVK_NUMBER, 0, 0},
        {"\xC2\xA0"
         "5\xE2\x80\x83",
         RVK_NUMBER, 5, 0}, // no-break space before, em space after
        {"-.5e1", RVK_NUMBER, -5, 0},
        {"abc", RVK_NUMBER, kNaN, 0},
    };
    // In these rows 0x1F stays a double, while 0xFFFFFFFF, beyond the int32 range, comes back as
    // an int64. A wrong kind ends the test, because the wrong field would be read next. NaN never
    // equals itself and needs its own check.
    for (const auto& c : cases) {
        Held text = Held::Text(c.text);
        RValue result = Make(RVK_UNSET);
        EXPECT_EQ(JS_ToNumber(&result, text.get(), false), JS_DONE);
        ASSERT_EQ(RValue_GetKind(&result), c.kind) << c.text;
        if (c.kind == RVK_INT64)
            EXPECT_EQ(result.v64, c.wide) << c.text;
        else if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(result.val)) << c.text;
        else
            EXPECT_EQ(result.val, c.number) << c.text;
    }
    Held small = Held::Text("0x10");
    RValue result = Make(RVK_UNSET);
    JS_ToNumber(&result, small.get(), true);
    EXPECT_EQ(RValue_GetKind(&result), RVK_INT64); // prefer64 keeps hexadecimal text wide
}

TEST(JSNumber, OtherKinds) {
    const struct {
        RValue value;
        uint32_t kind;
        double number;
    } cases[] = {
        {Make(RVK_UNDEFINED), RVK_NUMBER, 0},
        {Make(RVK_NULL), RVK_NUMBER, 0},
        {Int32(-3), RVK_NUMBER, -3},
        {Ref(9), RVK_NUMBER, 9},
        {Int64(1), RVK_NUMBER, 1},
        {Bool(1), RVK_NUMBER, 1},
        {Make(RVK_ARRAY), RVK_UNSET, 0},
        {Ptr(nullptr), RVK_UNSET, 0},
    };
    for (const auto& c : cases) {
        // Starts as undefined, so an unset result for an array or a pointer shows that the call
        // wrote it.
        RValue result = Make(RVK_UNDEFINED);
        EXPECT_EQ(JS_ToNumber(&result, &c.value, false), JS_DONE);
        EXPECT_EQ(RValue_GetKind(&result), c.kind);
        if (c.kind == RVK_NUMBER) {
            EXPECT_EQ(result.val, c.number);
        }
    }
}
