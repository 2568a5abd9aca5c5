// Rounding, elementary functions, trigonometry, aggregates, conversions, characters and the epsilon.
#include "builtins/math/math_builtins.h"
#include "runtime/conversions/value_compare.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace testvalues;

namespace {

// Calls the math builtins by their registered names, as a script would, and compares the answers
// with fixed values. Most tests walk a table of name, arguments and expected result, sending each
// row through the fixture's number helper and a comparison that also tells +0 from -0 and accepts
// NaN for NaN. Others look at the kind of the returned value or at the text of the error raised.
// The epsilon is global state that one test changes, so the fixture puts it back to 0.00001 on
// both sides of every test.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MathBuiltins : public ::testing::Test {
  protected:
    // Registers the builtins only when "abs" cannot be found, so that running many tests in one
    // process does not register them again. The epsilon is set here as well because the inverse
    // trigonometry cases depend on it.
    void SetUp() override {
        if (Function_FindBuiltin("abs") < 0) Function_Math_Init();
        g_RuntimeEpsilon = 0.00001;
    }
    // Keeps a changed epsilon from leaking into tests of other fixtures in the same process, which
    // do not pass through this SetUp.
    void TearDown() override { g_RuntimeEpsilon = 0.00001; }

    // Hands back the whole value, for tests that check its kind or a field other than the plain
    // number.
    static Held Call(const char* name, std::vector<RValue> args) {
        return CallBuiltin(name, std::move(args));
    }
    static double Number(const char* name, std::vector<double> args) {
        return CallBuiltinNumber(name, Reals(args));
    }
    // Gives the text of the error raised by the call. An empty string means that no error was
    // raised, which the ln check in DomainErrors relies on.
    static std::string Error(const char* name, std::vector<double> args) {
        return ErrorOf([&] { Number(name, args); });
    }
};

// Same value, sign of zero included; NaN matches NaN.
::testing::AssertionResult Same(double got, double want) {
    // NaN needs its own test because it never equals itself. The sign bits are compared because
    // -0.0 == 0.0 holds in C++, so without them a result of -0 would pass where 0 is wanted.
    if ((std::isnan(got) && std::isnan(want)) || (got == want && std::signbit(got) == std::signbit(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " instead of " << want;
}

// Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. The value
// 4503599627370497 is 2^52 + 1, where adding 0.5 and flooring would land on ...498, so it catches
// that way of rounding. The row for logn fixes the order as base, then value: {2, 8} gives 3, not
// 1/3.
TEST_F(MathBuiltins, RoundingAndElementaryFunctions) {
    const struct {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"round", {0.5}, 0},
        {"round", {1.5}, 2},
        {"round", {2.5}, 2},
        {"round", {-0.5}, 0}, // +0, through the integer
        {"round", {-1.5}, -2},
        {"round", {-2.7}, -3},
        {"round", {kInf}, kInf},
        {"round", {-kInf}, -kInf},
        {"round", {kNaN}, kNaN},
        {"round", {4503599627370497.0}, 4503599627370497.0},
        {"abs", {-0.0}, 0},
        {"abs", {-3.5}, 3.5},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
        {"sign", {kNaN}, -1},
        {"sign", {-0.0}, 0},
        {"sign", {-7}, -1},
        {"sign", {0.001}, 1},
        {"frac", {-1.25}, -0.25},
        {"frac", {3.75}, 0.75},
        {"sqrt", {16}, 4},
        {"sqrt", {-0.0}, -0.0},
        {"sqr", {-3}, 9},
        {"exp", {0}, 1},
        {"ln", {0}, -kInf},
        {"ln", {-1}, kNaN},
        {"log2", {8}, 3},
        {"log10", {1000}, 3},
        {"logn", {2, 8}, 3},
        {"power", {2, 10}, 1024},
        {"power", {-8, 1.0 / 3}, kNaN},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Same(Number(c.name, c.args), c.want))
            << c.name << " " << ::testing::PrintToString(c.args);
    // The C++ functions are also called directly, without the lookup by name, and must give the
    // same exact results. The sign of -0.0 is +0, which Same can tell apart.
    EXPECT_TRUE(Same(Math_SignOf(-0.0), 0));
    EXPECT_TRUE(Same(Math_DegToRad(180), 3.141592653589793));
}

// Rounded magnitudes of 2^63 and more do not fit the 64-bit integer the rounding goes through; such
// numbers are whole already and come back unchanged.
TEST_F(MathBuiltins, RoundOfHugeMagnitudesDoesNotOverflow) {
    // The last value is 2^63 - 1024, the largest double below 2^63. It still fits the integer, so
    // the list covers both sides of the limit.
    for (const double x : {9223372036854775808.0, -9223372036854775808.0, 1e19, -1e19, 1.7976931348623157e308,
                           -1e300, 9223372036854774784.0})
        EXPECT_TRUE(Same(Number("round", {x}), x)) << x;
}

// The degree variants report the name of the radian function, so darccos is expected to say
// arccos(). For sqrt, NaN and a negative number have different messages.
TEST_F(MathBuiltins, DomainErrors) {
    EXPECT_EQ(Error("sqrt", {-1}), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(Error("sqrt", {kNaN}), "Cannot apply sqrt to NaN");
    EXPECT_EQ(Error("arccos", {1.1}), "Error in function arccos().");
    EXPECT_EQ(Error("darccos", {kNaN}), "Error in function arccos().");
    EXPECT_EQ(Error("arcsin", {-1.1}), "Error in function arcsin().");
    EXPECT_EQ(Error("darcsin", {2}), "Error in function arcsin().");
    EXPECT_EQ(Error("ln", {-1}), "") << "no domain check";
    // Muting lasts until the end of the test. It lets the failing call return, so that its result
    // and the g_CodeErrorSeen flag can be checked.
    MutedErrors muted;
    EXPECT_EQ(Number("arccos", {1.1}), 0) << "the result stays 0";
    EXPECT_TRUE(g_CodeErrorSeen);
}

// Results must match to the last bit, so the expected values repeat the order of operations: 45 *
// pi / 180 multiplies first and then divides. The input 1.000001 is 1e-6 above 1, less than the
// epsilon of 1e-5, and so counts as 1.
TEST_F(MathBuiltins, TrigonometryInRadiansAndDegrees) {
    const double pi = 3.141592653589793;
    const struct {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"sin", {pi / 2}, 1},
        {"cos", {0}, 1},
        {"tan", {pi / 4}, std::tan(pi / 4)},
        {"arctan", {1}, pi / 4},
        {"arctan2", {1, 0}, pi / 2}, // (y, x)
        {"arccos", {1.000001}, 0},   // within the epsilon, clamped
        {"arccos", {-1}, pi},
        {"arcsin", {1.000001}, pi / 2},
        {"dsin", {90}, 1},
        {"dcos", {180}, -1},
        {"dtan", {45}, std::tan(45 * pi / 180)},
        {"darcsin", {0.5}, std::asin(0.5) * 180 / pi},
        {"darccos", {0}, 90},
        {"darctan", {1}, 45},
        {"darctan2", {-1, 0}, -90},
        {"degtorad", {90}, 90 * pi / 180},
        {"radtodeg", {pi}, 180},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Same(Number(c.name, c.args), c.want))
            << c.name << " " << ::testing::PrintToString(c.args);
    // arcsin reads its argument in single precision; arccos does not.
    EXPECT_TRUE(Same(Number("arcsin", {0.1}), std::asin(static_cast<double>(0.1f))));
    // Widened to double, 0.1f is about 0.1000000015. The exact comparison therefore fails if
    // either function reads its argument in the other precision.
    EXPECT_TRUE(Same(Number("arccos", {0.1}), std::acos(0.1)));
}

TEST_F(MathBuiltins, EpsilonIsSetWithinItsRangeAndWidensTheInverseDomain) {
    EXPECT_EQ(Number("math_get_epsilon", {}), 0.00001);
    // Zero is accepted but raised to the smallest epsilon, 1e-11.
    Number("math_set_epsilon", {0});
    EXPECT_EQ(Number("math_get_epsilon", {}), 1e-11);
    EXPECT_EQ(g_RuntimeEpsilon, 1e-11);
    // The loop runs after the epsilon has left its default, so it shows that a refused value keeps
    // the current setting and does not restore 0.00001. The value 1.0 is already refused.
    for (const double ignored : {1.0, -0.5, 2.0, kNaN}) {
        Number("math_set_epsilon", {ignored});
        EXPECT_EQ(Number("math_get_epsilon", {}), 1e-11) << ignored;
    }
    EXPECT_NE(Error("arccos", {1.000001}), "") << "outside the smaller epsilon";
    // With 0.25 the input 1.2 is only 0.2 beyond the domain, so it is clamped to 1, whose arc
    // cosine is 0.
    Number("math_set_epsilon", {0.25});
    EXPECT_EQ(Number("arccos", {1.2}), 0);
}

// With reversed bounds, clamp applies the lower one first: 5 is raised to 10 and then cut to 0.
// The median row with two NaNs gives 2, the middle of the remaining 1, 2, 3. A lerp amount above 1
// continues past the end: 0 + 10 * 1.5 = 15.
TEST_F(MathBuiltins, AggregatesClampAndLerp) {
    const struct {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"min", {}, 0},
        {"min", {3, 1, 2}, 1},
        {"max", {3, 1, 2}, 3},
        {"min", {kNaN, -5}, kNaN}, // a NaN first argument is never replaced
        {"max", {1, kNaN, 0}, 1},  // nor does a NaN win
        {"mean", {}, 0},
        {"mean", {1, 2, 6}, 3},
        {"median", {}, 0},
        {"median", {3}, 3},
        {"median", {1, 2, 3, 4}, 3}, // the upper middle value
        {"median", {5, -1, 3, 9, 0}, 3},
        {"median", {kNaN, 2, 1, kNaN, 3}, 2},
        {"clamp", {5, 10, 0}, 0},
        {"clamp", {5, 0, 10}, 5},
        {"clamp", {-1, 0, 10}, 0},
        {"clamp", {kNaN, 0, 10}, kNaN},
        {"lerp", {0, 10, 1.5}, 15},
        {"lerp", {2, 4, 0.5}, 3},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Same(Number(c.name, c.args), c.want))
            << c.name << " " << ::testing::PrintToString(c.args);
}

// Arguments are compared by their numeric value, but the winner comes back unconverted. The text
// "0.5" beats 0.7 and is still a string, and the Int64 5 wins over the later Real 5 because an
// equal value does not replace it.
TEST_F(MathBuiltins, MinAndMaxAnswerTheWinningArgumentInItsOwnKind) {
    Held max = Call("max", {Real(1), Int64(5), Real(5)});
    EXPECT_EQ(RValue_GetKind(max.get()), RVK_INT64) << "ties keep the earliest";
    EXPECT_EQ(max.get()->v64, 5);
    Held text = Held::Text("0.5");
    Held min = Call("min", {Real(1), *text, Real(0.7)});
    EXPECT_EQ(RValue_GetKind(min.get()), RVK_STRING);
    EXPECT_EQ(TextOf(*min), "0.5");
    EXPECT_NE(ErrorOf([] { Call("max", {Real(1), Make(RVK_UNDEFINED)}); }), "");
}

TEST_F(MathBuiltins, ConversionsGiveTheirKinds) {
    Held text = Held::Text("2.5");
    Held real = Call("real", {*text});
    EXPECT_EQ(RValue_GetKind(real.get()), RVK_NUMBER);
    EXPECT_EQ(real.get()->val, 2.5);
    Held bad = Held::Text("x1");
    EXPECT_EQ(ErrorOf([&] { Call("real", {*bad}); }), "unable to convert string \"x1\" to number");

    // A number is true only above 0.5, so 0.6 gives 1 and exactly 0.5 gives 0.
    Held truth = Call("bool", {Real(0.6)});
    EXPECT_EQ(RValue_GetKind(truth.get()), RVK_BOOL);
    EXPECT_EQ(truth.get()->val, 1);
    EXPECT_EQ(Call("bool", {Real(0.5)}).get()->val, 0);

    // The fraction is cut toward zero: -7.9 becomes -7, where flooring would give -8.
    Held wide = Call("int64", {Real(-7.9)});
    EXPECT_EQ(RValue_GetKind(wide.get()), RVK_INT64);
    EXPECT_EQ(wide.get()->v64, -7);

    int target = 0;
    Held pointer = Call("ptr", {Ptr(&target)});
    EXPECT_EQ(RValue_GetKind(pointer.get()), RVK_PTR);
    EXPECT_EQ(pointer.get()->ptr, &target);
}

// The code for -1 becomes 0xFFFFFFFF, of which the low 21 bits, 0x1FFFFF, fill a four-byte
// sequence completely.
TEST_F(MathBuiltins, CharactersAsUtf8) {
    const struct {
        double code;
        std::string want;
    } chr[] = {
        {0, ""},
        {'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xED\xA0\x80"},       // no check for surrogates
        {0x110000, "\xF4\x90\x80\x80"}, // nor for values above U+10FFFF
        {-1, "\xF7\xBF\xBF\xBF"},       // taken as unsigned, bits above 20 dropped
    };
    for (const auto& c : chr)
        EXPECT_EQ(TextOf(*Call("chr", {Real(c.code)})), c.want) << c.code;
    // Only the low byte counts: 0x141 keeps 0x41, which is "A", and 256 keeps 0, which gives an
    // empty string.
    EXPECT_EQ(TextOf(*Call("ansi_char", {Real(0x141)})), "A");
    EXPECT_EQ(TextOf(*Call("ansi_char", {Real(256)})), "");

    // Only the first character is decoded, so the x after the two-byte sequence has no effect. The
    // bytes C1 81 give (1 << 6) | 1 = 0x41, though "A" needs just one byte. For the cut-off E2 82
    // the absent third byte adds nothing: 0x2000 | 0x80 = 0x2080.
    const struct {
        const char* text;
        double want;
    } ord[] = {
        {"", 0},
        {"A", 'A'},
        {"\xC3\xA9x", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xC1\x81", 0x41},
        {"\xE2\x82", 0x2080},
    };
    for (const auto& c : ord) {
        Held text = Held::Text(c.text);
        EXPECT_EQ(Call("ord", {*text}).get()->val, c.want) << c.text;
    }
    EXPECT_EQ(Call("ord", {Real(5)}).get()->val, '5') << "a number is read as its text";
}

} // namespace
