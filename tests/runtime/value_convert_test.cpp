/*
 * Checks how script values convert to bool, 32-bit and 64-bit integers, reals, pointers and
 * hashes, and how the text parsers and string repetition behave. The conversion tests to bool,
 * integers, reals and pointers are tables of Case rows, which Check runs through the converter
 * twice: once to capture the error raised, once with errors muted to see the value answered. Error
 * texts are compared exactly, so rewording a message in the runtime breaks the matching row. The
 * remaining tests call their functions directly.
 */
#include "runtime/value_convert.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "base/crc32.h"
#include "runtime/ref_array.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// For a row with an error, expected is the fallback the converter answers when the error is muted.
template <typename T> struct Case {
    RValue value;
    T expected;
    const char* error; // "" when none
};

// The first call only compares the error text, since a raised error may leave result unset. The
// second, muted, call supplies the value that is compared.
template <typename T, typename F> void Check(const Case<T>& c, F convert, int line) {
    T result{};
    EXPECT_EQ(ErrorOf([&] { result = convert(&c.value); }), c.error) << "case at line " << line;
    {
        // Muted, every error path answers the fallback.
        MutedErrors muted;
        result = convert(&c.value);
        EXPECT_EQ(result, c.expected) << "case at line " << line;
        // The flag has to be off for a row without an error even when the row before it failed,
        // and on for a failing row although nothing was raised.
        EXPECT_EQ(g_CodeErrorSeen, *c.error != '\0') << "case at line " << line;
    }
}

} // namespace

TEST(ValueConvert, ToBoolByKind) {
    Held yes = Held::Text("TRUE"), half = Held::Text("0.6"), word = Held::Text("maybe");
    Held nullText(Make(RVK_STRING));
    int dummy = 0;
    // A number is true only above one half: 0.5 and -1 are false, 0.6 is true, and the text "0.6"
    // follows the same rule. The 64-bit row uses 1 << 40 because its low 32 bits are all zero, so
    // narrowing it first would wrongly give false. Undefined and a null string are false without
    // an error.
    const Case<bool> cases[] = {
        {Real(0.6), true, ""},
        {Real(0.5), false, ""},
        {Real(kNaN), false, ""},
        {Bool(1), true, ""},
        {*yes, true, ""},
        {*half, true, ""},
        {*word, false, "unable to convert string \"maybe\" to bool"},
        {*nullText, false, ""},
        {Make(RVK_ARRAY), false, "bool argument is array"},
        {Ptr(&dummy), true, ""},
        {Make(RVK_UNDEFINED), false, ""},
        {Int32(-1), false, ""},
        {Ref(3), true, ""},
        {Int64(int64_t{1} << 40), true, ""},
        {Make(RVK_UNSET), false, "bool argument is unset"},
        {Make(RVK_VEC3), false, "bool argument incorrect type 4"},
    };
    for (const auto& c : cases)
        Check(c, RValue_ToBool, __LINE__);
}

TEST(ValueConvert, ToInt32ByKind) {
    Held digits = Held::Text("-42"), word = Held::Text("x1");
    // Reals drop their fraction toward zero and clamp at the limits, so 1e12 gives the largest
    // int32. A 64-bit integer wraps instead: 0x100000005 keeps its low 32 bits, 5. Undefined is an
    // error here, unlike in the bool conversion.
    const Case<int32_t> cases[] = {
        {Real(-3.9), -3, ""},
        {Real(kNaN), 0, ""},
        {Real(1e12), std::numeric_limits<int32_t>::max(), ""},
        {Real(-kInf), std::numeric_limits<int32_t>::min(), ""},
        {*digits, -42, ""},
        {*word, 0, "unable to convert string \"x1\" to integer"},
        {Make(RVK_ARRAY), 0, "I32 argument is array"},
        {Int64(0x100000005), 5, ""},
        {Make(RVK_UNDEFINED), 0, "I32 argument is undefined"},
        {Ref(7), 7, ""},
        {Make(RVK_UNSET), 0, "I32 argument is unset"},
        {Make(RVK_NULL), 0, "I32 argument incorrect type 12"},
    };
    for (const auto& c : cases)
        Check(c, RValue_ToInt32, __LINE__);
}

TEST(ValueConvert, ToInt64ByKind) {
    Held digits = Held::Text("9000000000"), word = Held::Text("abc");
    // The text 9000000000 does not fit in 32 bits, so it shows that parsing is done at full width.
    // The array message starts with INT64 while the undefined and unset ones start with I64; both
    // spellings are expected as they stand.
    const Case<int64_t> cases[] = {
        {Real(kInf), std::numeric_limits<int64_t>::max(), ""},
        {Real(-kInf), std::numeric_limits<int64_t>::min(), ""},
        {Real(kNaN), 0, ""},
        {Real(-2.7), -2, ""},
        {*digits, 9000000000, ""},
        {*word, 0, "unable to convert string \"abc\" to int64"},
        {Make(RVK_ARRAY), 0, "INT64 argument is array"},
        {Int32(-5), -5, ""},
        {Make(RVK_UNDEFINED), 0, "I64 argument is undefined"},
        {Make(RVK_UNSET), 0, "I64 argument is unset"},
        {Make(RVK_ITERATOR), 0, "I64 argument incorrect type 14"},
    };
    for (const auto& c : cases)
        Check(c, RValue_ToInt64, __LINE__);
}

TEST(ValueConvert, ToRealByKind) {
    Held plain = Held::Text("12"), ref = Held::Text("ref 12"), spaced = Held::Text(" 12"),
         word = Held::Text("twelve");
    // Text may carry a leading space or a "ref " prefix before the number: "ref 12" and " 12" both
    // give 12.
    const Case<double> cases[] = {
        {Real(2.5), 2.5, ""},
        {*plain, 12, ""},
        {*ref, 12, ""},
        {*spaced, 12, ""},
        {*word, 0, "unable to convert string \"twelve\" to number"},
        {Make(RVK_ARRAY), 0, "REAL argument incorrect type array"},
        {Ptr(nullptr), 0, "REAL argument incorrect type ptr"},
        {Make(RVK_UNDEFINED), 0, "REAL argument incorrect type undefined"},
        {Int32(-4), -4, ""},
        {Int64(1), 1, ""},
        {Make(RVK_UNSET), 0, "REAL argument is unset"},
        {Make(RVK_NULL), 0, "REAL argument incorrect type null"},
    };
    for (const auto& c : cases)
        Check(c, RValue_ToReal, __LINE__);
}

TEST(ValueConvert, ToPointerByKind) {
    Held hex = Held::Text("ff");
    Held nullText(Make(RVK_STRING));
    // Text is read as hexadecimal, so "ff" becomes address 255, and a real loses its fraction,
    // 16.9 becoming 16. Int32(-1) must be sign-extended to pointer width, giving an address with
    // all bits set.
    const Case<void*> cases[] = {
        {Real(16.9), reinterpret_cast<void*>(16), ""},
        {*hex, reinterpret_cast<void*>(255), ""},
        {*nullText, nullptr, ""},
        {Int32(-1), reinterpret_cast<void*>(intptr_t{-1}), ""},
        {Int64(0x1234), reinterpret_cast<void*>(0x1234), ""},
        {Make(RVK_UNDEFINED), nullptr, "PTR argument is undefined"},
        {Make(RVK_UNSET), nullptr, "PTR argument is unset"},
        {Make(RVK_VEC4), nullptr, "PTR argument incorrect type 8"},
    };
    for (const auto& c : cases)
        Check(c, RValue_ToPointer, __LINE__);
}

TEST(ValueConvert, HashAndKindName) {
    Held text = Held::Text("abc");
    RefDynamicArrayOfRValue array;
    RValue arrayValue = Make(RVK_ARRAY);
    arrayValue.arr = &array;
    EXPECT_EQ(RValue_ToHash(text.get()), CRC32_String("abc"));
    EXPECT_EQ(RValue_ToHash(&arrayValue), 0u); // no elements yet
    EXPECT_EQ(RValue_ToHash(&*Held(Make(RVK_STRING))), 0u);
    // The real is truncated to -7 and then taken as unsigned 32 bits, 0xFFFFFFF9.
    EXPECT_EQ(RValue_ToHash(&*Held(Real(-7.8))), static_cast<uint32_t>(-7));
    EXPECT_EQ(RValue_ToHash(&*Held(Make(RVK_UNDEFINED))), 1u);
    // Only the low 32 bits of a 64-bit integer count: 0x500000009 hashes to 9.
    EXPECT_EQ(RValue_ToHash(&*Held(Int64(0x500000009))), 9u);
    EXPECT_EQ(ErrorOf([] {
                  RValue unset = Make(RVK_UNSET);
                  RValue_ToHash(&unset);
              }),
              "HASH argument is unset");

    // Both the unset kind and a number outside the named kinds, 16, must answer "unknown" rather
    // than fail.
    const struct {
        uint32_t kind;
        const char* name;
    } names[] = {{RVK_NUMBER, "number"}, {RVK_STRING, "string"}, {RVK_ARRAY, "array"},
                 {RVK_PTR, "ptr"},       {RVK_VEC3, "vec3"},     {RVK_UNDEFINED, "undefined"},
                 {RVK_OBJECT, "struct"}, {RVK_INT32, "int32"},   {RVK_VEC4, "vec4"},
                 {RVK_VEC44, "vec44"},   {RVK_INT64, "int64"},   {RVK_ACCESSOR, "accessor"},
                 {RVK_NULL, "null"},     {RVK_BOOL, "bool"},     {RVK_ITERATOR, "iterator"},
                 {RVK_REF, "ref"},       {RVK_UNSET, "unknown"}, {16, "unknown"}};
    for (const auto& n : names) {
        const RValue value = Make(n.kind);
        EXPECT_STREQ(RValue_KindName(&value), n.name);
    }
}

TEST(ValueConvert, TextParsers) {
    bool failed = false;
    EXPECT_EQ(String_ToReal("ref 5", false, &failed), 5);
    EXPECT_FALSE(failed);
    // "refs" shares its first letters with the accepted "ref " prefix but has no number after it,
    // so it fails. With the second argument false, failure is reported through the flag alone;
    // with true it is raised as an error.
    EXPECT_EQ(String_ToReal("refs", false, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ErrorOf([&] { String_ToReal("refs", true, &failed); }),
              "unable to convert string \"refs\" to float");
    EXPECT_TRUE(String_ToBool("False", false, &failed) == false && !failed);
    EXPECT_TRUE(String_ToBool("0.75", false, &failed) && !failed);
    EXPECT_EQ(String_ToInt64("-12x", false, &failed), -12); // the longest valid prefix
    EXPECT_FALSE(failed);
    int32_t narrow = 0;
    // 4294967297 is 2^32 + 1. The parse succeeds and the result is cut to its low 32 bits, leaving
    // 1, where a real would have clamped.
    EXPECT_TRUE(String_TryToInt32("4294967297", &narrow));
    EXPECT_EQ(narrow, 1); // taken as 32 bits
    // Null text counts as a failed parse, and the null output pointer must not be written through.
    EXPECT_FALSE(String_TryToInt64(nullptr, nullptr));
}

TEST(ValueConvert, RepeatString) {
    Held word = Held::Text("ab");
    Held count(Real(3));
    // The first argument is both input and output: the count 3 is replaced in place by the
    // repeated string.
    RValue_RepeatString(count.get(), word.get());
    EXPECT_STREQ(RValue_StringOrEmpty(count.get()), "ababab");
    Held none(Real(-2));
    RValue_RepeatString(none.get(), word.get());
    // A negative count still turns the value into a string, an empty one, instead of leaving the
    // number -2 there.
    EXPECT_EQ(RValue_GetKind(none.get()), RVK_STRING);
    EXPECT_STREQ(RValue_StringOrEmpty(none.get()), "");
    EXPECT_STREQ(RValue_StringOrEmpty(word.get()), "ab"); // the source is untouched
}
