// The random-number built-ins and direct entry points, against the generator's own outputs.
#include "base/numbers/random.h"
#include "builtins/math/math_builtins.h"
#include "builtins/math/random_builtins.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace testvalues;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The generator's state and the read-only flag are process-wide, so a test that depends on
// particular outputs seeds first, and the flag is cleared both before and after each test.
// Expected values come from plain Random_Next draws, which the built-ins must consume in the same
// order and number.
class RandomBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registry outlives a single test, so the lookup keeps a later test from registering
        // the functions again.
        if (Function_FindBuiltin("random") < 0) Function_Math_Init();
        g_RandomSeedReadOnly = false;
    }
    void TearDown() override { g_RandomSeedReadOnly = false; }

    static Held Call(const char* name, std::vector<RValue> args = {}) {
        return CallBuiltin(name, std::move(args));
    }
    static double Number(const char* name, std::vector<RValue> args = {}) {
        return CallBuiltinNumber(name, std::move(args));
    }
    // The next two generator outputs as irandom reads them: low word first, top bit cleared.
    static uint64_t Next63() {
        // The low word is drawn in a statement of its own because the operands of | have no fixed
        // evaluation order; two calls in one expression could swap the halves.
        const uint64_t low = Random_Next();
        return ((static_cast<uint64_t>(Random_Next()) << 32) | low) & 0x7FFFFFFFFFFFFFFFu;
    }
    // How many outputs the call used: the state must match that many plain draws from the same start.
    template <typename F> static int OutputsUsed(F&& call) {
        RandomState start, after;
        Random_SaveState(&start);
        call();
        Random_SaveState(&after);
        for (int n = 0; n <= 4; ++n) {
            RandomState probe;
            Random_RestoreState(&start);
            for (int i = 0; i < n; ++i)
                Random_Next();
            Random_SaveState(&probe);
            if (probe.index == after.index && std::equal(probe.words, probe.words + 16, after.words)) {
                // Puts the generator back where the call left it, so that measuring does not
                // disturb later draws.
                Random_RestoreState(&after);
                return n;
            }
        }
        Random_RestoreState(&after);
        return -1;
    }
};

// The draws a to f are taken in the order the built-ins below will use them, so adding or moving a
// call on one side shifts every later expectation.
TEST_F(RandomBuiltins, DrawsFollowTheGeneratorOutputs) {
    Random_SetSeed(424242);
    const uint32_t a = Random_Next();
    const uint64_t b = Next63();
    const uint64_t c = Next63();
    const uint32_t d = Random_Next();
    const uint32_t e = Random_Next();
    const uint32_t f = Random_Next();

    Number("random_set_seed", {Real(424242)});
    // Dividing by 2^32 is exact and gives a fraction in [0, 1), so the comparison can be for
    // equality.
    EXPECT_EQ(Number("random", {Real(10)}), a / 4294967296.0 * 10);
    EXPECT_EQ(Number("irandom", {Real(5)}), static_cast<double>(b % 6));
    // Both ends are included: -3 to 7 holds 11 values, so a remainder of 0 gives -3 and 10 gives
    // 7.
    EXPECT_EQ(Number("irandom_range", {Real(-3), Real(7)}), static_cast<double>(c % 11) - 3);
    const double u = d / 4294967296.0;
    // The bounds come in reverse; the smaller one is the base and the width is 3.
    EXPECT_EQ(Number("random_range", {Real(4), Real(1)}), 1 + u * 3);
    Held x = Held::Text("x");
    Held chosen = Call("choose", {Real(1), *x, Int64(3)});
    const uint32_t pick = e % 3;
    // The three choices differ in kind, so the kind alone tells which was picked.
    EXPECT_EQ(RValue_GetKind(chosen.get()), pick == 0 ? RVK_NUMBER : pick == 1 ? RVK_STRING : RVK_INT64);
    EXPECT_EQ(Number("random", {Real(-2)}), f / 4294967296.0 * -2);
}

TEST_F(RandomBuiltins, ASeedRepeatsTheWholeSequenceAcrossBuiltinsAndDirectCalls) {
    // Each round mixes built-ins with direct calls, so both must draw from one shared state for
    // the sequences to agree. A chosen text is recorded as 1 or 2 to fit the list of numbers.
    const auto draw = [] {
        std::vector<double> values;
        Held a = Held::Text("a"), b = Held::Text("b");
        RValue* choices[] = {a.get(), b.get()};
        for (int i = 0; i < 50; ++i) {
            values.push_back(Number("random", {Real(100)}));
            values.push_back(Number("irandom", {Real(1000)}));
            values.push_back(Math_IRandom(i));
            values.push_back(Math_IRandomRange(-i, 2 * i));
            Held chosen;
            Math_Choose(chosen.get(), 2, choices);
            values.push_back(TextOf(*chosen) == "a" ? 1 : 2);
            Held picked = Call("choose", {Real(7), Real(8), Real(9)});
            values.push_back(picked.get()->val);
        }
        return values;
    };
    Number("random_set_seed", {Real(99)});
    const std::vector<double> first = draw();
    Number("random_set_seed", {Real(99)});
    EXPECT_EQ(draw(), first);
    EXPECT_EQ(Number("random_get_seed"), 99);
    // The seed is kept as an unsigned 32-bit value, so -1 wraps to 2^32 - 1.
    Number("random_set_seed", {Real(-1)});
    EXPECT_EQ(Number("random_get_seed"), 4294967295.0);
}

TEST_F(RandomBuiltins, RangesAndOutputCounts) {
    Random_SetSeed(5);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(Number("irandom", {Real(0)}), 0);
        EXPECT_EQ(Number("irandom_range", {Real(3), Real(3)}), 3);
        const double r = Number("irandom_range", {Real(5), Real(1)});
        EXPECT_TRUE(r >= 1 && r <= 5 && r == std::floor(r)) << r;
        // The bound 2.9 is cut to 2, not rounded to 3, so the results are 0 to 2.
        const double truncated = Number("irandom", {Real(2.9)});
        EXPECT_TRUE(truncated >= 0 && truncated <= 2) << truncated;
        const double negative = Number("irandom", {Real(-3)});
        EXPECT_TRUE(negative >= -3 && negative <= 0) << negative;
        EXPECT_EQ(Number("random_range", {Real(2), Real(2)}), 2);
        const double range = Number("random_range", {Real(4), Real(1)});
        EXPECT_TRUE(range >= 1 && range < 4) << range;
        // Unlike irandom, the helper excludes its bound: -7 gives -6 to 0.
        const int64_t helper = Math_IRandomHelper(-7);
        EXPECT_TRUE(helper > -7 && helper <= 0) << helper;
    }
    EXPECT_EQ(Number("choose"), 0);
    // Only one result is possible here, yet two outputs are still used, so the sequence that
    // follows does not depend on the bound.
    EXPECT_EQ(OutputsUsed([] { Number("irandom", {Real(0)}); }), 2);
    EXPECT_EQ(OutputsUsed([] { Number("irandom_range", {Real(1), Real(2)}); }), 2);
    EXPECT_EQ(OutputsUsed([] { Number("random", {Real(1)}); }), 1);
    EXPECT_EQ(OutputsUsed([] { Number("random_range", {Real(1), Real(2)}); }), 1);
    EXPECT_EQ(OutputsUsed([] { EXPECT_EQ(Number("choose", {Real(6)}), 6); }), 1);
    EXPECT_EQ(OutputsUsed([] { Number("choose"); }), 0);
}

// The ends of the 64-bit range: n + 1, n - 1 and |a - b| + 1 do not fit, and must neither overflow
// nor leave the range.
TEST_F(RandomBuiltins, TheEndsOfTheIntegerRangeDoNotOverflow) {
    Random_SetSeed(8);
    for (int i = 0; i < 100; ++i) {
        // The bound is passed as an Int64 because a double would round kMax up to 2^63, which is
        // outside the range.
        EXPECT_GE(Number("irandom", {Int64(kMax)}), 0);
        EXPECT_LE(Number("irandom", {Int64(kMin)}), 0);
        const double full = Number("irandom_range", {Int64(kMin), Int64(kMax)});
        EXPECT_TRUE(full >= -9223372036854775808.0 && full <= 9223372036854775807.0);
        EXPECT_LE(Math_IRandomHelper(kMin), 0);
        EXPECT_GE(Math_IRandom(kMax), 0);
        EXPECT_LE(Math_IRandom(kMin), 0);
        // As doubles, kMax - 1 and kMax both become 2^63, as does the literal, so either result
        // passes while one wrapped to a negative fails.
        EXPECT_GE(Math_IRandomRange(kMax - 1, kMax), 9223372036854775806.0);
    }
}

TEST_F(RandomBuiltins, RandomizeSeedsFromTheClockUnlessLocked) {
    const double seed = Number("randomize");
    EXPECT_TRUE(seed >= 0 && seed <= 4294967295.0 && seed == std::floor(seed));
    EXPECT_EQ(Number("random_get_seed"), seed);
    EXPECT_EQ(Number("randomise") >= 0, true);

    g_RandomSeedReadOnly = true;
    // The direct call still sets the seed while the flag is on; only the built-ins refuse. The 17
    // must survive the three refused calls.
    Random_SetSeed(17);
    for (const char* name : {"randomize", "randomise"})
        EXPECT_EQ(ErrorOf([&] { Call(name); }), "The random number seed is set to be read-only") << name;
    EXPECT_EQ(ErrorOf([] { Call("random_set_seed", {Real(3)}); }),
              "The random number seed is set to be read-only");
    EXPECT_EQ(Random_GetSeed(), 17u);
}

// The process starts as seeding with 0 would leave it. Run in a fresh copy of the test program, as
// every other test here seeds the generator.
TEST_F(RandomBuiltins, AtStartTheGeneratorIsSeededWithZero) {
    // This style runs the program again for the child instead of only forking, so draws made by
    // earlier tests are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code alone. It saves the state before drawing, then
    // compares the words and the first output with those after seeding with 0. Requiring a nonzero
    // first output keeps a generator stuck at zero from passing.
    EXPECT_EXIT(
        {
            RandomState start;
            Random_SaveState(&start);
            const uint32_t first = Random_Next();
            Random_SetSeed(0);
            RandomState zero;
            Random_SaveState(&zero);
            const bool same = start.seed == 0 && std::equal(start.words, start.words + 16, zero.words);
            std::exit(same && first == Random_Next() && first != 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
