/*
 * Checks a WELL512a generator whose state is shared by the whole program. Setting a seed fills
 * sixteen words and resets the index, and later draws move that state on. Saving and restoring
 * copy it out and back, including the seed. Because the tests share the generator, each one sets a
 * seed before it draws.
 */
#include "base/numbers/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Draws continue from wherever the shared state stands, so two calls in a row give successive
// stretches of one sequence.
std::vector<uint32_t> Draw(int count) {
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Random_Next());
    return values;
}

TEST(Random, SeedsFeedTheShiftedValueToTheNextWord) {
    EXPECT_EQ(Random_SetSeed(0), 0u);
    RandomState state;
    Random_SaveState(&state);
    EXPECT_EQ(state.words[0], 38u);
    EXPECT_EQ(state.words[1], 162u);
    EXPECT_EQ(state.words[2], 567u);
    EXPECT_EQ(state.index, 0u);
    EXPECT_EQ(state.seed, 0u);
    // The seeded words fill only their low 16 bits; the draws below use all 32.
    for (uint32_t word : state.words)
        EXPECT_LT(word, 65536u);

    Random_SetSeed(12345);
    Random_SaveState(&state);
    EXPECT_EQ(state.words[0], 40352u);
    EXPECT_EQ(Random_GetSeed(), 12345u);
}

// The first five draws pin down the seeding and the step. The thousandth comes after the sixteen
// words have been gone round 62 times, so an error that builds up slowly shows there.
TEST(Random, FixedSeedsGiveTheWell512aSequence) {
    const struct {
        uint32_t seed;
        uint32_t first[5];
        uint32_t thousandth;
    } cases[] = {
        {0, {0xCF0C5FEC, 0xE6E40FCE, 0x4D8D590E, 0xEE447205, 0x8CA676E8}, 0x5EAF4A25},
        {1, {0xAE0B7C02, 0x97CDD7C5, 0x851854DD, 0xD219384B, 0xD9BDBD54}, 0xB6870E87},
        {12345, {0x9F2E1BC8, 0xEA6D9B00, 0x3610B680, 0x57740F7F, 0x855F164B}, 0xEC6A2AFE},
        {0xFFFFFFFF, {0x012963B2, 0xD56008E0, 0xA3ED13C4, 0xC68D1B96, 0x0DF8CFA6}, 0xCF33A145},
    };
    for (const auto& c : cases) {
        Random_SetSeed(c.seed);
        const std::vector<uint32_t> values = Draw(1000);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(values[i], c.first[i]) << "seed " << c.seed << " draw " << i;
        EXPECT_EQ(values[999], c.thousandth) << "seed " << c.seed;
    }
}

TEST(Random, RestoredStateReplaysTheSameDraws) {
    Random_SetSeed(777);
    // Moves the state off its starting point, so that the restore has to bring back the index as
    // well as the words.
    Draw(5);
    RandomState saved;
    Random_SaveState(&saved);
    const std::vector<uint32_t> first = Draw(40);
    // Another seed disturbs words, index and stored seed, so the checks below pass only if the
    // restore replaces them all.
    Random_SetSeed(1);
    Random_RestoreState(&saved);
    EXPECT_EQ(Draw(40), first);
    EXPECT_EQ(Random_GetSeed(), 777u);
}

// An index of 16 or more (from a damaged saved state) is taken modulo 16: draws never reach past the
// state words.
TEST(Random, RestoredIndexOutsideTheWordsWrapsIntoThem) {
    Random_SetSeed(99);
    RandomState state;
    Random_SaveState(&state);
    for (const uint32_t index : {5u, 15u}) {
        state.index = index;
        Random_RestoreState(&state);
        const std::vector<uint32_t> expected = Draw(20);
        // All three values keep the low four bits of the index. For 5 they are 21, 0x7FFFFFF5 and
        // 0xFFFFFFF5, each 5 modulo 16.
        for (const uint32_t outside : {index + 16, index + 0x7FFFFFF0u, index | 0xFFFFFFF0u}) {
            state.index = outside;
            Random_RestoreState(&state);
            RandomState restored;
            Random_SaveState(&restored);
            // Saved before any draw, so the index must already be reduced by the restore itself.
            EXPECT_EQ(restored.index, index);
            EXPECT_EQ(Draw(20), expected) << outside;
        }
    }
}

TEST(Random, IRandomStaysBelowTheMagnitudeAndAnswersZeroForZero) {
    Random_SetSeed(3);
    EXPECT_EQ(Random_IRandom(0), 0u);
    EXPECT_EQ(Random_IRandom(1), 0u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_LT(Random_IRandom(10), 10u);
        EXPECT_LT(Random_IRandom(-10), 10u);
        (void)Random_IRandom(INT32_MIN); // |INT32_MIN| has no int32 form; must not trap
    }
    // IRandom is the next draw modulo |n|.
    Random_SetSeed(3);
    const uint32_t next = Random_Next();
    Random_SetSeed(3);
    EXPECT_EQ(Random_IRandom(-1000), next % 1000u);
}

TEST(Random, RealScalesTheDrawIntoTheHalfOpenRange) {
    Random_SetSeed(0);
    // The draw is divided by 2^32, which is exact in a double, so equality can be tested directly.
    // The largest draw, 2^32 - 1, still gives less than 1.
    EXPECT_EQ(Random_Real(1.0), 0xCF0C5FEC / 4294967296.0);
    // The second draw for seed 0, as in the table above.
    EXPECT_EQ(Random_Real(10.0), 0xE6E40FCE / 4294967296.0 * 10.0);
    for (int i = 0; i < 200; ++i) {
        const double r = Random_Real(3.0);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 3.0);
    }
}

} // namespace
