/*
 * Checks how builtin arguments are read as numbers, booleans, strings, pointers and arrays, each
 * test laying out an argument array and calling the getters by index. Values of a kind a getter
 * accepts are compared with the exact converted result, above all at range ends and where kinds
 * differ. Refused values are run through ErrorOf, which yields the error text, and some are
 * repeated under MutedErrors to see the fallback that is returned. The error text begins with the
 * global builtin name, so tests that expect errors set it first through a scoped helper.
 */
#include "runtime/conversions/arg_access.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "base/memory/scratch.h"
#include "runtime/values/ref_array.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

// Names the running builtin for one scope. The destructor sets null rather than the earlier name,
// so two of these must not be nested.
struct CurrentBuiltin {
    explicit CurrentBuiltin(const char* name) { g_pCurrentBuiltinName = name; }
    ~CurrentBuiltin() { g_pCurrentBuiltinName = nullptr; }
};

} // namespace

// Numbers are truncated toward zero and saturate at the ends of the range; NaN reads as 0.
TEST(ArgAccess, NumbersAtTheLimitsOfTheIntegerGetters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The unsigned column shows that negatives are not clamped to 0: they keep the bits of the
    // signed result, so -1.5 becomes -1 and then 0xFFFFFFFF. 2147483648.0 is one past the signed
    // range, so it saturates there but is exact as unsigned.
    const struct {
        double x;
        int32_t int32;
        uint32_t uint32;
    } rows[] = {
        {2147483647.9, 2147483647, 2147483647u},
        {2147483648.0, 2147483647, 2147483648u},
        {-2147483648.9, -2147483647 - 1, 0x80000000u},
        {-2147483649.0, -2147483647 - 1, 0x80000000u},
        {4294967295.5, 2147483647, 4294967295u},
        {4294967296.0, 2147483647, 4294967295u},
        {-1.5, -1, 0xFFFFFFFFu},
        {1e300, 2147483647, 4294967295u},
        {nan, 0, 0u},
    };
    for (const auto& row : rows) {
        const RValue args[] = {Real(row.x)};
        EXPECT_EQ(Arg_GetInt32(args, 0), row.int32) << row.x;
        EXPECT_EQ(Arg_GetUint32(args, 0), row.uint32) << row.x;
    }
}

// A number past the float range reads as the largest float of its sign, by either path of the
// getter; the infinities stay infinite.
TEST(ArgAccess, FloatsPastTheFloatRangeHoldAtItsEnds) {
    CurrentBuiltin builtin("f");
    const float largest = std::numeric_limits<float>::max(), inf = std::numeric_limits<float>::infinity();
    Held text = Held::Text("1e300");
    // 3.5e38 lies just past the largest float, about 3.4028e38, and the string row takes the same
    // limit through text.
    const struct {
        RValue value;
        float expected;
    } rows[] = {
        {Real(1e300), largest}, {Real(-1e300), -largest}, {Real(3.5e38), largest},
        {*text, largest},       {Real(HUGE_VAL), inf},    {Real(-2.5), -2.5f},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Arg_GetFloat(&row.value, 0), row.expected) << RValue_GetKind(&row.value);
}

TEST(ArgAccess, NumericGettersByKind) {
    CurrentBuiltin builtin("f");
    Held seven = Held::Text("7"), x7 = Held::Text("x7"), spaced = Held::Text(" 7"), minus = Held::Text("-7"),
         digitsThenText = Held::Text("7abc");
    // The order matters: the checks below go by index, while the messages count from one, so
    // args[6], the text "x7", is reported as argument 7.
    const RValue args[] = {Real(-2.7),      Bool(1),  Int32(-3), Ref(4), Int64(0x100000002),
                           *seven,          *x7,      *spaced,   *minus, Make(RVK_UNDEFINED),
                           *digitsThenText, Real(4e9)};
    EXPECT_EQ(Arg_GetReal(args, 0), -2.7);
    EXPECT_EQ(Arg_GetReal(args, 1), 1.0);
    EXPECT_EQ(Arg_GetReal(args, 2), -3.0);
    EXPECT_EQ(Arg_GetReal(args, 3), 4.0);
    EXPECT_EQ(Arg_GetReal(args, 5), 7.0);
    EXPECT_TRUE(std::isnan(Arg_GetReal(args, 10))); // handed to the conversion, which fails
    // The same "-7" is refused by Arg_GetReal in the table below, which accepts text only when it
    // starts with a digit in these cases.
    EXPECT_EQ(Arg_GetFloat(args, 8), -7.0f);
    EXPECT_EQ(Arg_GetInt32(args, 0), -2);
    // An Int64 is cut to its low 32 bits, not saturated: 0x100000002 gives 2, where a real of that
    // size would give 2147483647.
    EXPECT_EQ(Arg_GetInt32(args, 4), 2);
    EXPECT_EQ(Arg_GetInt32(args, 5), 7);
    // -2.7 is truncated to -2 first, whose bits are 0xFFFFFFFE.
    EXPECT_EQ(Arg_GetUint32(args, 0), 0xFFFFFFFEu);
    EXPECT_EQ(Arg_GetUint32(args, 11), 4000000000u);
    EXPECT_EQ(Arg_GetInt64(args, 2), -3);
    EXPECT_EQ(Arg_GetInt64(args, 4), 0x100000002);
    EXPECT_EQ(Arg_GetPtrOrInt(args, 3), 4);

    const struct {
        std::string message;
        std::function<void()> call;
    } errors[] = {
        {"f argument 7 incorrect type (string) expecting a Number (QXGR)", [&] { Arg_GetReal(args, 6); }},
        {"f argument 8 incorrect type (string) expecting a Number (QXGR)", [&] { Arg_GetReal(args, 7); }},
        {"f argument 9 incorrect type (string) expecting a Number (QXGR)", [&] { Arg_GetReal(args, 8); }},
        {"f argument 10 incorrect type (undefined) expecting a Number (QXGF)",
         [&] { Arg_GetFloat(args, 9); }},
        {"f argument 7 incorrect type (string) expecting a Number (QXGI32)", [&] { Arg_GetInt32(args, 6); }},
        {"f argument 10 incorrect type (undefined) expecting a Number (QXGU32)",
         [&] { Arg_GetUint32(args, 9); }},
        {"f argument 10 incorrect type (undefined) expecting a Number", [&] { Arg_GetInt64(args, 9); }},
        {"f argument 6 incorrect type (string) expecting a Number or Pointer",
         [&] { Arg_GetPtrOrInt(args, 5); }},
        {"f argument 1 incorrect type (number) expecting a Pointer", [&] { Arg_GetPointer(args, 0); }},
    };
    for (const auto& e : errors)
        EXPECT_EQ(ErrorOf(e.call), e.message);

    // Muting lasts to the end of the test, so it comes after the table that needs the messages. A
    // refused argument then gives 0, -1 or null by getter, and the error flag is still set.
    MutedErrors muted;
    EXPECT_EQ(Arg_GetReal(args, 6), 0.0);
    EXPECT_EQ(Arg_GetPtrOrInt(args, 9), -1);
    EXPECT_EQ(Arg_GetPointer(args, 0), nullptr);
    EXPECT_TRUE(g_CodeErrorSeen);
}

TEST(ArgAccess, BoolGetter) {
    CurrentBuiltin builtin("b");
    int dummy = 0;
    Held text = Held::Text("1");
    const RValue args[] = {Real(0.5),           Real(0.51), Bool(std::numeric_limits<double>::quiet_NaN()),
                           Ptr(&dummy),         Int32(0),   Int64(-1),
                           Make(RVK_UNDEFINED), *text};
    // A real must be above 0.5 to be true, and a negative integer is false. The NaN row is true,
    // which a plain "greater than 0.5" test would not give.
    const bool expected[] = {false, true, true, true, false, false, false};
    // The eighth argument is a string, which has no expected value because it is refused below.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Arg_GetBool(args, i), expected[i]) << i;
    EXPECT_EQ(ErrorOf([&] { Arg_GetBool(args, 7); }),
              "b argument 8 incorrect type (string) expecting a Boolean (QXGB)");
}

TEST(ArgAccess, StringGetterPrintsOtherKindsIntoScratch) {
    CurrentBuiltin builtin("s");
    Held word = Held::Text("word"), a = Held::Text("a");
    RefDynamicArrayOfRValue array;
    RValue elements[] = {Real(1), *a};
    array.items = elements;
    array.length = 2;
    RValue arrayValue = Make(RVK_ARRAY);
    arrayValue.arr = &array;
    // The RVK_STRING entry holds no text and reads as empty; the last two kinds are refused even
    // though undefined is printed.
    const RValue args[] = {
        *word,        Real(2),        Real(2.5), arrayValue, Make(RVK_UNDEFINED), Make(RVK_STRING),
        Ptr(nullptr), Make(RVK_UNSET)};
    EXPECT_EQ(Arg_GetString(args, 0), word.get()->str->text); // a string's own text, not a copy
    EXPECT_STREQ(Arg_GetString(args, 1), "2");
    // A whole real prints without decimals, any other here with two, so 2.5 becomes "2.50".
    EXPECT_STREQ(Arg_GetString(args, 2), "2.50");
    EXPECT_STREQ(Arg_GetString(args, 3), "[ 1,\"a\" ]");
    EXPECT_STREQ(Arg_GetString(args, 4), "undefined");
    EXPECT_STREQ(Arg_GetString(args, 5), "");
    EXPECT_EQ(ErrorOf([&] { Arg_GetString(args, 6); }),
              "s argument 7 incorrect type (ptr) expecting a String (QXGS)");
    EXPECT_EQ(ErrorOf([&] { Arg_GetString(args, 7); }),
              "s argument 8 incorrect type (unknown) expecting a String (QXGS)");
    MutedErrors muted;
    EXPECT_STREQ(Arg_GetString(args, 6), "");
    // Comes after the last comparison, since printed results live in scratch memory.
    Scratch_Reset();
    array.items = nullptr; // not the array's own block
    array.length = 0;
}

TEST(ArgAccess, ArrayGetterCountsFromZero) {
    CurrentBuiltin builtin("array_push");
    RefDynamicArrayOfRValue array, frozen;
    frozen.arrayFlags = REFARRAY_IMMUTABLE;
    RValue args[] = {Real(1), Make(RVK_ARRAY), Make(RVK_ARRAY), Make(RVK_ARRAY)};
    args[1].arr = &array;
    args[2].arr = &frozen;
    // The last parameter asks for an array that may be changed: with true the frozen one is
    // refused, with false it is returned.
    EXPECT_EQ(Arg_GetArray(args, 1, true), &array);
    EXPECT_EQ(Arg_GetArray(args, 2, false), &frozen);
    // An array value with no array behind it gives null without an error.
    EXPECT_EQ(Arg_GetArray(args, 3, true), nullptr);
    // Unlike the other getters' messages, this one reports the index as passed, so args[0] is
    // argument 0.
    EXPECT_EQ(ErrorOf([&] { Arg_GetArray(args, 0, false); }), "array_push :: argument 0 is not an array");
    EXPECT_EQ(ErrorOf([&] { Arg_GetArray(args, 2, true); }),
              "array_push :: argument 2 cannot be an immutable array");
    MutedErrors muted;
    EXPECT_EQ(Arg_GetArray(args, 2, true), nullptr);
}
