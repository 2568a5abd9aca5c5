/*
 * Runs DS_CombineValues over text, numbers and booleans and reads the slot afterwards, because the
 * slot is both the left operand and the place of the result. A second test refuses allocations
 * during a join, and the last one compares two numbers under a wide and a narrow precision. That
 * precision is state shared by later comparisons, so the last test puts 1e-8 in place before its
 * second half.
 */
#include "builtins/ds/ds_value.h"

#include "support/heap_countdown.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <string>

using testvalues::Held;
using testvalues::Real;

TEST(DsValue, CombineSetAddAndMultiply) {
    const auto combine = [](int32_t mode, Held slot, const RValue& value) {
        DS_CombineValues(mode, slot.get(), &value);
        return testvalues::TextOf(*slot);
    };
    Held b = Held::Text("b");
    EXPECT_EQ(combine(2, Held::Text("a"), *b), "ab");
    EXPECT_EQ(combine(2, Held(Real(2)), Real(3)), "5");
    EXPECT_EQ(combine(2, Held::Text("a"), Real(3)), "3") << "a number added to a string replaces it";
    EXPECT_EQ(combine(2, Held(Real(3)), *b), "b");
    EXPECT_EQ(combine(2, Held(testvalues::Bool(1)), testvalues::Int32(4)), "5");
    EXPECT_EQ(combine(3, Held::Text("a"), Real(2)), "a") << "multiplying a string leaves it";
    EXPECT_EQ(combine(3, Held(Real(4)), Real(2.5)), "10");
    EXPECT_EQ(combine(1, Held(Real(4)), *b), "b");
    // Mode 9 is none of the modes used above, so the slot keeps its 4.
    EXPECT_EQ(combine(9, Held(Real(4)), *b), "4");

    // A marked number adds as a number and loses its mark.
    RValue marked = Real(2);
    marked.kind |= DS_MARK_MAP;
    // Target and operand are the same cell, so both have to be read before the result is written:
    // 2 + 2 gives 4.
    DS_CombineValues(2, &marked, &marked);
    EXPECT_EQ(marked.kind, RVK_NUMBER);
    EXPECT_EQ(marked.val, 4);

    // A long concatenation is kept whole.
    Held longText = Held::Text(std::string(800, 'x').c_str());
    Held sum = Held::Text(std::string(800, 'y').c_str());
    DS_CombineValues(2, sum.get(), longText.get());
    EXPECT_EQ(std::string(RValue_StringOrEmpty(sum.get())), std::string(800, 'y') + std::string(800, 'x'));
}

TEST(DsValue, AJoinWhoseMemoryIsRefusedKeepsTheCellText) {
    Held tail = Held::Text("cd");
    RValue slot = testvalues::Make(RVK_UNDEFINED);
    heapcountdown::EachRefusalFrom([&] { RValue_SetString(&slot, "ab"); },
                                   [&] { DS_CombineValues(2, &slot, tail.get()); },
                                   [&](const heapcountdown::Run& run) {
                                       EXPECT_STREQ(RValue_StringOrEmpty(&slot), run.refused ? "ab" : "abcd");
                                       RValue_FreeAndSetUndefined(&slot);
                                   });
}

TEST(DsValue, PrecisionIsStoredAsItsAbsoluteValue) {
    EXPECT_EQ(DS_SetPrecision(-0.25), 0.25);
    const RValue a = Real(1), b = Real(1.2);
    // 1 and 1.2 differ by 0.2, which is within 0.25 and so equal. Under 1e-8 they differ, and the
    // last argument, 1 or -1, turns the sign of the answer.
    EXPECT_EQ(DS_CompareValues(&a, &b, 1), 0);
    EXPECT_EQ(DS_CompareValues(&a, &b, -1), 0);
    DS_SetPrecision(1e-8);
    EXPECT_EQ(DS_CompareValues(&a, &b, 1), -1);
    EXPECT_EQ(DS_CompareValues(&a, &b, -1), 1);
    EXPECT_EQ(DS_CompareValues(&a, nullptr, 1), 0);
}
