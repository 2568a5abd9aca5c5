/*
 * Reduces one frame to 256 colours by training a network on samples of its pixels, then answers
 * nearest-colour queries. Learn pulls network entries towards the samples, and BuildIndex rounds
 * them into a map sorted by green with a starting position for each green value. MapColour and
 * Colour read only that map, so Run, or Learn followed by BuildIndex, must come first. Positions
 * from MapColour refer to the sorted map, not to the network's own order.
 */
#include "gfx/image/gif_quantizer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int kReserved = 3;
constexpr int kBackground = kReserved - 1;
constexpr int kLearning = GifQuantizer::kNetSize - kReserved;
constexpr int kCycles = 100;
constexpr int kSampleFactor = 30;
constexpr int kInitialRadius = GifQuantizer::kNetSize / 8;
constexpr int kRadiusBiasShift = 6;
// The radius is kept in 64ths so that it can shrink by fractions of an entry: 32 << 6 = 2048.
constexpr int kInitialBiasRadius = kInitialRadius << kRadiusBiasShift;
constexpr int kRadiusDecrease = 30;
constexpr int kInitialAlpha = 1 << 10;
constexpr int kAlphaDecrease = 30 + (kSampleFactor - 1) / 3;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * 1024.0;
constexpr int kPrimes[4] = {499, 491, 487, 503};

// A radius of 1 becomes 0 because MoveNeighbours stops short of the radius and would find nobody
// to move.
int RadiusOf(int biasRadius) {
    const int radius = biasRadius >> kRadiusBiasShift;
    return radius <= 1 ? 0 : radius;
}

} // namespace

GifQuantizer::GifQuantizer(const uint8_t* pixels, int count)
    : pixels_(pixels, pixels + static_cast<size_t>(count > 0 ? count : 0) * 4),
      count_(count > 0 ? count : 0) {
    // Entry 1 is white; entries 0 and 2 keep their zeros. The learning entries start as a grey
    // ramp, from 0 at entry 3 to about 254 at entry 255.
    network_[1][0] = network_[1][1] = network_[1][2] = 255.0;
    for (int i = 0; i < kNetSize; ++i) {
        if (i >= kReserved) {
            const double grey = 255.0 * (i - kReserved) / kLearning;
            network_[i][0] = network_[i][1] = network_[i][2] = grey;
        }
        frequency_[i] = 1.0 / kNetSize;
        bias_[i] = 0.0;
    }
}

void GifQuantizer::Run() {
    Learn();
    BuildIndex();
}

// Moves the entry by the fraction alpha of its distance to the sample: at 0.25, a channel of 100
// goes to 125 for a sample of 200.
void GifQuantizer::MoveEntry(double alpha, int i, double b, double g, double r) {
    double* n = network_[i];
    n[0] -= alpha * (n[0] - b);
    n[1] -= alpha * (n[1] - g);
    n[2] -= alpha * (n[2] - r);
}

// Both limits are exclusive, so the walk never reaches a reserved entry or leaves the network. The
// radius must not be 0, as the weight divides by its square.
void GifQuantizer::MoveNeighbours(double alpha, int radius, int i, double b, double g, double r) {
    const int low = std::max(i - radius, kReserved - 1);
    const int high = std::min(i + radius, kNetSize);
    int j = i + 1, k = i - 1, q = 0;
    while (j < high || k > low) {
        // The pull fades with distance: at radius 32 the adjacent entries get the full alpha,
        // those 31 away 124/1024 of it.
        const double a = alpha * (radius * radius - q * q) / (radius * radius);
        ++q;
        if (j < high) MoveEntry(a, j++, b, g, r);
        if (k > low) MoveEntry(a, k--, b, g, r);
    }
}

// Exact comparison works because samples are whole byte values and training never moves the
// reserved entries.
int GifQuantizer::FindReserved(double b, double g, double r) const {
    for (int i = 0; i < kReserved; ++i)
        if (network_[i][0] == b && network_[i][1] == g && network_[i][2] == r) return i;
    return -1;
}

int GifQuantizer::PickEntry(double b, double g, double r) {
    double bestDistance = DBL_MAX, bestBiased = DBL_MAX;
    int best = kReserved, bestBiasedEntry = kReserved;
    for (int i = kReserved; i < kNetSize; ++i) {
        const double* n = network_[i];
        const double distance = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
        if (distance < bestDistance) bestDistance = distance, best = i;
        const double biased = distance - bias_[i];
        if (biased < bestBiased) bestBiased = biased, bestBiasedEntry = i;
        // Every learning entry's frequency decays and feeds its bias, so entries that seldom win
        // grow easier to pick.
        frequency_[i] -= kBeta * frequency_[i];
        bias_[i] += kBetaGamma * frequency_[i];
    }
    // The nearest entry pays for its win with a bias lower by 1, while the entry returned for
    // training is the best after bias. The two can differ, which spreads the wins over the
    // network.
    frequency_[best] += kBeta;
    bias_[best] -= kBetaGamma;
    return bestBiasedEntry;
}

void GifQuantizer::Learn() {
    if (count_ == 0) return;
    const int samples = count_ / kSampleFactor;
    // A frame of under 3,000 pixels has fewer samples than cycles: every sample then ends a cycle, so
    // the rates still decay instead of the cycle length dividing by zero.
    const int cycle = std::max(1, samples / kCycles);
    // A prime step that does not divide the count visits every pixel before repeating any. The
    // fallback 503 is needed only when the other three all divide the count, and a count divisible
    // by all four would not fit an int.
    int step = kPrimes[3];
    for (int i = 0; i < 3; ++i)
        if (count_ % kPrimes[i] != 0) {
            step = kPrimes[i];
            break;
        }
    int alpha = kInitialAlpha, biasRadius = kInitialBiasRadius;
    int radius = RadiusOf(biasRadius);
    int64_t position = 0;
    for (int i = 0; i < samples;) {
        const uint8_t* p = &pixels_[static_cast<size_t>(position) * 4];
        const double b = p[2], g = p[1], r = p[0];
        // Set before the lookup, so the first sample always matches a reserved entry and trains
        // nothing.
        if (i == 0) network_[kBackground][0] = b, network_[kBackground][1] = g, network_[kBackground][2] = r;
        int j = FindReserved(b, g, r);
        if (j < 0) j = PickEntry(b, g, r);
        if (j >= kReserved) {
            const double a = static_cast<double>(alpha) / kInitialAlpha;
            MoveEntry(a, j, b, g, r);
            if (radius > 0) MoveNeighbours(a, radius, j, b, g, r);
        }
        // The 64-bit position keeps this sum from overflowing when the count is near the int
        // limit.
        position = (position + step) % count_;
        ++i;
        if (i % cycle == 0) {
            // The first decay takes alpha from 1024 to 998 and the biased radius from 2048 to
            // 1980, which is a radius of 30.
            alpha -= alpha / kAlphaDecrease;
            biasRadius -= biasRadius / kRadiusDecrease;
            radius = RadiusOf(biasRadius);
        }
    }
}

void GifQuantizer::BuildIndex() {
    for (int i = 0; i < kNetSize; ++i) {
        for (int k = 0; k < 3; ++k)
            map_[i][k] = std::clamp(static_cast<int>(0.5 + network_[i][k]), 0, 255);
        map_[i][3] = i;
    }
    int previous = 0, start = 0;
    // Selection sort by green. Position i is final after its swap, so the green index can be
    // filled in the same pass.
    for (int i = 0; i < kNetSize; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kNetSize; ++j)
            if (map_[j][1] < map_[smallest][1]) smallest = j;
        if (smallest != i)
            for (int k = 0; k < 4; ++k)
                std::swap(map_[i][k], map_[smallest][k]);
        const int green = map_[i][1];
        if (green != previous) {
            // A green value in use points to the middle of its run, an unused one to the first
            // entry above it. With green 10 at positions 0 to 5 and 14 from 6, index 10 holds 3
            // and 11 to 13 hold 6.
            greenIndex_[previous] = (start + i) >> 1;
            for (int j = previous + 1; j < green; ++j)
                greenIndex_[j] = i;
            previous = green;
            start = i;
        }
    }
    // Closes the last run, which no later change of green ends; greens above it start at the last
    // entry.
    greenIndex_[previous] = (start + kNetSize - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j)
        greenIndex_[j] = kNetSize - 1;
}

// Searches outwards from the green index, i upwards and j downwards. Since the map is sorted by
// green, a side ends once its green difference alone reaches the best distance. The starting 1000
// exceeds the largest possible sum for byte channels, 765, so the first candidate is taken.
int GifQuantizer::MapColour(int r, int g, int b) const {
    g = std::clamp(g, 0, 255);
    int best = 0, bestDistance = 1000;
    int i = greenIndex_[g], j = i - 1;
    while (i < kNetSize || j >= 0) {
        if (i < kNetSize) {
            const int* p = map_[i];
            int distance = p[1] - g;
            if (distance >= bestDistance) {
                i = kNetSize;
            } else {
                // The difference is negative when g lies above every green in the map, hence the
                // absolute value.
                distance = std::abs(distance) + std::abs(p[0] - b);
                if (distance < bestDistance) {
                    distance += std::abs(p[2] - r);
                    if (distance < bestDistance) bestDistance = distance, best = i;
                }
                ++i;
            }
        }
        if (j >= 0) {
            const int* p = map_[j];
            int distance = g - p[1];
            if (distance >= bestDistance) {
                j = -1;
            } else {
                distance = std::abs(distance) + std::abs(p[0] - b);
                if (distance < bestDistance) {
                    distance += std::abs(p[2] - r);
                    if (distance < bestDistance) bestDistance = distance, best = j;
                }
                --j;
            }
        }
    }
    return best;
}

void GifQuantizer::Colour(int i, uint8_t rgb[3]) const {
    rgb[0] = static_cast<uint8_t>(map_[i][2]);
    rgb[1] = static_cast<uint8_t>(map_[i][1]);
    rgb[2] = static_cast<uint8_t>(map_[i][0]);
}
