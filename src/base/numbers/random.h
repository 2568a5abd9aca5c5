// The one pseudo-random generator behind every random built-in: WELL512a, seeded through a linear
// congruential step. Main-thread state with no lock. At start it holds what seeding with 0 gives, so
// every run draws the same numbers until it is seeded.
#pragma once

#include <cstdint>

// The whole generator state, as the rollback session saves and restores it.
struct RandomState {
    uint32_t words[16];
    uint32_t index; // 0..15: the word the next draw starts from
    uint32_t seed;
};

constexpr uint32_t kRandomStateWords = 16;

// Set by the rollback session while it runs (it saves and restores the generator with the game
// state); the seeding built-ins refuse while it is set.
extern bool g_RandomSeedReadOnly;

// Seeds the generator and answers the seed.
uint32_t Random_SetSeed(uint32_t seed);
// The seed last set.
uint32_t Random_GetSeed();
uint32_t Random_Next();
// An integer in [0, |n|); 0 when n is 0.
uint32_t Random_IRandom(int32_t n);
// A number in [0, x) (in (x, 0] for a negative x).
double Random_Real(double x);
void Random_SaveState(RandomState* state);
// Readers of saved states refuse an index of 16 or more; one that reaches here anyway is taken modulo
// 16, so that no draw reaches outside the state words.
void Random_RestoreState(const RandomState* state);
