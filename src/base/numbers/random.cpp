#include "base/numbers/random.h"

bool g_RandomSeedReadOnly = false;

namespace {

// The state that seed gives: each word is x = (x * 214013 + 2531011) >> 16 starting from the seed;
// the shifted value, not the full product, feeds the next word, so every word is below 65536.
constexpr RandomState SeededState(uint32_t seed) {
    RandomState state{};
    uint32_t x = seed;
    for (uint32_t& word : state.words) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    state.index = 0;
    state.seed = seed;
    return state;
}

RandomState g_state = SeededState(0);

} // namespace

uint32_t Random_SetSeed(uint32_t seed) {
    g_state = SeededState(seed);
    return seed;
}

uint32_t Random_GetSeed() {
    return g_state.seed;
}

uint32_t Random_Next() {
    uint32_t* s = g_state.words;
    uint32_t i = g_state.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_state.index = i;
    return s[i];
}

uint32_t Random_IRandom(int32_t n) {
    // |n| in unsigned arithmetic, so that the most negative n has a magnitude too.
    const uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (range == 0) return 0;
    return Random_Next() % range;
}

double Random_Real(double x) {
    const double unit = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
    return x == 1.0 ? unit : unit * x;
}

void Random_SaveState(RandomState* state) {
    *state = g_state;
}

void Random_RestoreState(const RandomState* state) {
    g_state = *state;
    g_state.index &= kRandomStateWords - 1;
}
