/*
 * Pins how a script value of each kind turns into a bool, integer, real, pointer, hash or kind
 * name, and how text is parsed as a number. The conversion tests list rows of value, result and
 * message, and Check runs each row twice: once to catch the raised message, once muted to see the
 * fallback result. The later tests call the text parsers directly and then the in-place string
 * repeat, including what it leaves behind when memory is refused.
 */
#include "runtime/conversions/value_convert.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <source_location>
#include <string>

#include "base/numbers/crc32.h"
#include "runtime/values/ref_array.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

constexpr double kValueConvertInf = std::numeric_limits<double>::infinity();
constexpr double kValueConvertNaN = std::numeric_limits<double>::quiet_NaN();

// One row of a conversion table. T is the result type of the conversion, so a single Check serves
// bool, integers, reals and pointers.
template <typename T> struct Case {
    RValue value;
    T expected;
    const char* error; // "" when none
    // Where the row is written; Check runs from a loop, so its own line would not tell which row
    // failed.
    std::source_location where;
};

// Makes the cases of a table, each remembering the line it is written on for the failure messages.
template <typename T> struct CaseOf {
    // The default argument is evaluated at each call, so current() gives the line of the table row
    // and not a line in here. Rows must therefore leave the last argument out.
    Case<T> operator()(RValue value, T expected, const char* error,
                       std::source_location where = std::source_location::current()) const {
        return {value, expected, error, where};
    }
};

// Takes any conversion callable with a const RValue pointer. A row with a message must raise
// exactly that text, and when muted must return the expected value and set the seen flag.
template <typename T, typename F> void Check(const Case<T>& c, F convert) {
    const unsigned line = c.where.line();
    T result{};
    // Only the message counts in this run: a raised error skips the assignment, so the result is
    // first checked in the muted run below.
    EXPECT_EQ(ErrorOf([&] { result = convert(&c.value); }), c.error) << "case at line " << line;
    {
        // Muted, every error path answers the fallback.
        MutedErrors muted;
        result = convert(&c.value);
        EXPECT_EQ(result, c.expected) << "case at line " << line;
        // Compared both ways: a row without a message must find the flag false, even right after a
        // row that set it.
        EXPECT_EQ(g_CodeErrorSeen, *c.error != '\0') << "case at line " << line;
    }
}

} // namespace

// A number is true only above 0.5, so 0.5 and NaN are false, and int32 -1 is false as well. The
// int64 1 << 40 has 32 zero low bits and would turn false if it were narrowed first. Undefined and
// a string without text are false with no error.
TEST(ValueConvert, ToBoolByKind) {
    Held yes = Held::Text("TRUE"), half = Held::Text("0.6"), word = Held::Text("maybe");
    Held nullText(Make(RVK_STRING));
    int dummy = 0;
    constexpr CaseOf<bool> C;
    const Case<bool> cases[] = {
        C(Real(0.6), true, ""),
        C(Real(0.5), false, ""),
        C(Real(kValueConvertNaN), false, ""),
        C(Bool(1), true, ""),
        C(*yes, true, ""),
        C(*half, true, ""),
        C(*word, false, "unable to convert string \"maybe\" to bool"),
        C(*nullText, false, ""),
        C(Make(RVK_ARRAY), false, "bool argument is array"),
        C(Ptr(&dummy), true, ""),
        C(Make(RVK_UNDEFINED), false, ""),
        C(Int32(-1), false, ""),
        C(Ref(3), true, ""),
        C(Int64(int64_t{1} << 40), true, ""),
        C(Make(RVK_UNSET), false, "bool argument is unset"),
        C(Make(RVK_VEC3), false, "bool argument incorrect type 4"),
    };
    for (const auto& c : cases)
        Check(c, RValue_ToBool);
}

// Reals lose their fraction toward zero (-3.9 gives -3) and stop at the ends of the range, so 1e12
// gives the int32 maximum. An int64 is cut to its low 32 bits instead: 0x100000005 gives 5.
TEST(ValueConvert, ToInt32ByKind) {
    Held digits = Held::Text("-42"), word = Held::Text("x1");
    constexpr CaseOf<int32_t> C;
    const Case<int32_t> cases[] = {
        C(Real(-3.9), -3, ""),
        C(Real(kValueConvertNaN), 0, ""),
        C(Real(1e12), std::numeric_limits<int32_t>::max(), ""),
        C(Real(-kValueConvertInf), std::numeric_limits<int32_t>::min(), ""),
        C(*digits, -42, ""),
        C(*word, 0, "unable to convert string \"x1\" to integer"),
        C(Make(RVK_ARRAY), 0, "I32 argument is array"),
        C(Int64(0x100000005), 5, ""),
        C(Make(RVK_UNDEFINED), 0, "I32 argument is undefined"),
        C(Ref(7), 7, ""),
        C(Make(RVK_UNSET), 0, "I32 argument is unset"),
        C(Make(RVK_NULL), 0, "I32 argument incorrect type 12"),
    };
    for (const auto& c : cases)
        Check(c, RValue_ToInt32);
}

// Infinities stop at the ends of the int64 range and NaN gives 0. The messages are compared letter
// by letter, and their prefix is INT64 for an array but I64 for undefined, unset and iterator.
TEST(ValueConvert, ToInt64ByKind) {
    Held digits = Held::Text("9000000000"), word = Held::Text("abc");
    constexpr CaseOf<int64_t> C;
    const Case<int64_t> cases[] = {
        C(Real(kValueConvertInf), std::numeric_limits<int64_t>::max(), ""),
        C(Real(-kValueConvertInf), std::numeric_limits<int64_t>::min(), ""),
        C(Real(kValueConvertNaN), 0, ""),
        C(Real(-2.7), -2, ""),
        C(*digits, 9000000000, ""),
        C(*word, 0, "unable to convert string \"abc\" to int64"),
        C(Make(RVK_ARRAY), 0, "INT64 argument is array"),
        C(Int32(-5), -5, ""),
        C(Make(RVK_UNDEFINED), 0, "I64 argument is undefined"),
        C(Make(RVK_UNSET), 0, "I64 argument is unset"),
        C(Make(RVK_ITERATOR), 0, "I64 argument incorrect type 14"),
    };
    for (const auto& c : cases)
        Check(c, RValue_ToInt64);
}

TEST(ValueConvert, ToRealByKind) {
    // A leading "ref " or space is skipped before the digits, so the first three texts all read as
    // 12.
    Held plain = Held::Text("12"), ref = Held::Text("ref 12"), spaced = Held::Text(" 12"),
         word = Held::Text("twelve");
    constexpr CaseOf<double> C;
    const Case<double> cases[] = {
        C(Real(2.5), 2.5, ""),
        C(*plain, 12, ""),
        C(*ref, 12, ""),
        C(*spaced, 12, ""),
        C(*word, 0, "unable to convert string \"twelve\" to number"),
        C(Make(RVK_ARRAY), 0, "REAL argument incorrect type array"),
        C(Ptr(nullptr), 0, "REAL argument incorrect type ptr"),
        C(Make(RVK_UNDEFINED), 0, "REAL argument incorrect type undefined"),
        C(Int32(-4), -4, ""),
        C(Int64(1), 1, ""),
        C(Make(RVK_UNSET), 0, "REAL argument is unset"),
        C(Make(RVK_NULL), 0, "REAL argument incorrect type null"),
    };
    for (const auto& c : cases)
        Check(c, RValue_ToReal);
}

// Text is read as hexadecimal here, unlike in the other conversions: "ff" gives 15 * 16 + 15 =
// 255. Int32 -1 is sign-extended to the full pointer width, and 16.9 drops its fraction.
TEST(ValueConvert, ToPointerByKind) {
    Held hex = Held::Text("ff");
    Held nullText(Make(RVK_STRING));
    constexpr CaseOf<void*> C;
    const Case<void*> cases[] = {
        C(Real(16.9), reinterpret_cast<void*>(16), ""),
        C(*hex, reinterpret_cast<void*>(255), ""),
        C(*nullText, nullptr, ""),
        C(Int32(-1), reinterpret_cast<void*>(intptr_t{-1}), ""),
        C(Int64(0x1234), reinterpret_cast<void*>(0x1234), ""),
        C(Make(RVK_UNDEFINED), nullptr, "PTR argument is undefined"),
        C(Make(RVK_UNSET), nullptr, "PTR argument is unset"),
        C(Make(RVK_VEC4), nullptr, "PTR argument incorrect type 8"),
    };
    for (const auto& c : cases)
        Check(c, RValue_ToPointer);
}

// Text hashes by its CRC32, while numbers hash as their low 32 bits: -7.8 is cut to -7 and wrapped
// to unsigned, and 0x500000009 gives 9. Undefined hashes to 1, which keeps it apart from the 0 of
// an empty array or a string without text.
TEST(ValueConvert, HashAndKindName) {
    Held text = Held::Text("abc");
    RefDynamicArrayOfRValue array;
    RValue arrayValue = Make(RVK_ARRAY);
    arrayValue.arr = &array;
    EXPECT_EQ(RValue_ToHash(text.get()), CRC32_String("abc"));
    EXPECT_EQ(RValue_ToHash(&arrayValue), 0u); // no elements yet
    EXPECT_EQ(RValue_ToHash(&*Held(Make(RVK_STRING))), 0u);
    EXPECT_EQ(RValue_ToHash(&*Held(Real(-7.8))), static_cast<uint32_t>(-7));
    EXPECT_EQ(RValue_ToHash(&*Held(Make(RVK_UNDEFINED))), 1u);
    EXPECT_EQ(RValue_ToHash(&*Held(Int64(0x500000009))), 9u);
    EXPECT_EQ(ErrorOf([] {
                  RValue unset = Make(RVK_UNSET);
                  RValue_ToHash(&unset);
              }),
              "HASH argument is unset");

    // An object is named "struct", and both the unset kind and the bare number 16 fall back to
    // "unknown".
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
    EXPECT_EQ(String_ToReal("refs", false, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ErrorOf([&] { String_ToReal("refs", true, &failed); }),
              "unable to convert string \"refs\" to float");
    // The call has to stand left of the flag test, since && evaluates in that order. "refs" set
    // the flag above, so this also needs a successful parse to leave it false.
    EXPECT_TRUE(String_ToBool("False", false, &failed) == false && !failed);
    EXPECT_TRUE(String_ToBool("0.75", false, &failed) && !failed);
    EXPECT_EQ(String_ToInt64("-12x", false, &failed), -12); // the longest valid prefix
    EXPECT_FALSE(failed);
    int32_t narrow = 0;
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1. The call still reports success.
    EXPECT_TRUE(String_TryToInt32("4294967297", &narrow));
    EXPECT_EQ(narrow, 1); // taken as 32 bits
    // Null text is refused before the null output pointer matters.
    EXPECT_FALSE(String_TryToInt64(nullptr, nullptr));
}

// Number text is a decimal number: hexadecimal reads as the "0" it starts with, and the words of
// infinities and NaN read as nothing.
TEST(ValueConvert, NumberTextIsDecimalOnly) {
    // Parsing stops at the first character that does not fit: "12.5e1x" is 12.5 * 10 = 125, and
    // "1e" is 1 because its exponent has no digits. The number column is read only for rows that
    // parse.
    const struct {
        const char* text;
        bool parsed;
        double number;
    } cases[] = {
        {"0x10", true, 0},     {"-0X1F", true, -0.0}, {"00x10", true, 0},   {" \t12.5e1x", true, 125},
        {"-.5", true, -0.5},   {"+7.", true, 7},      {"1e", true, 1},      {"ref 0x10", true, 0},
        {"inf", false, 0},     {"-infinity", false, 0}, {"nan", false, 0},  {"ref nan", false, 0},
        {".", false, 0},       {"-", false, 0},       {"", false, 0},
    };
    for (const auto& c : cases) {
        double number = 99;
        EXPECT_EQ(String_TryToReal(c.text, &number), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(number, c.number) << c.text;
            // -0.0 == 0.0 holds, so the check above cannot see the sign that "-0X1F" must keep on
            // its zero.
            EXPECT_EQ(std::signbit(number), std::signbit(c.number)) << c.text;
        }
    }
    bool truth = false;
    EXPECT_FALSE(String_TryToBool("nan", &truth)) << "neither a number nor true or false";
}

TEST(ValueConvert, RepeatString) {
    Held word = Held::Text("ab");
    // The same value is the count going in and the string coming out, so its kind changes from
    // number to string.
    Held count(Real(3));
    RValue_RepeatString(count.get(), word.get());
    EXPECT_STREQ(RValue_StringOrEmpty(count.get()), "ababab");
    // A negative count gives an empty string, not an error or an unchanged number.
    Held none(Real(-2));
    RValue_RepeatString(none.get(), word.get());
    EXPECT_EQ(RValue_GetKind(none.get()), RVK_STRING);
    EXPECT_STREQ(RValue_StringOrEmpty(none.get()), "");
    EXPECT_STREQ(RValue_StringOrEmpty(word.get()), "ab"); // the source is untouched
}

// The repeated string is made whole before the value lets go of its number: a refusal of its memory,
// raised or answered with null, leaves the number and keeps no block.
TEST(ValueConvert, ARepeatRefusedLeavesTheValue) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // A count of 0 covers the empty result as well, which must keep to the same rule.
        for (const double count : {3.0, 0.0}) {
            Held word = Held::Text("ab");
            Held value(Real(count));
            heapcountdown::EachRefusal(
                [&] { RValue_RepeatString(value.get(), word.get()); },
                [&](const heapcountdown::Run&) {
                    // Two outcomes are allowed after a run: the number untouched, or the whole
                    // string. Anything between them fails.
                    if (RValue_GetKind(value.get()) == RVK_NUMBER) {
                        EXPECT_EQ(value.get()->val, count);
                        return;
                    }
                    ASSERT_EQ(RValue_GetKind(value.get()), RVK_STRING);
                    EXPECT_STREQ(RValue_StringOrEmpty(value.get()), count > 0 ? "ababab" : "");
                    // Puts the number back, or the next run would start from the string this one
                    // made.
                    value = Held(Real(count));
                },
                answer);
        }
    }
}
