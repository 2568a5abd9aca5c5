// Fixed-size input records of a rollback session and the per-player input queues the synchroniser
// keeps for a configured number of players.
#pragma once

#include <cstdint>

constexpr int32_t kGameInputMaxBytes = 30;

struct GameInput {
    int32_t frame = -1;
    int32_t extra = -1;
    int32_t size = 0;
    uint8_t input[kGameInputMaxBytes] = {};

    // frame and extra := -1, size := size, input := the first size bytes of bytes (zeros without
    // them). A size of 0 or above kGameInputMaxBytes fails the session's assertion.
    static void Init(GameInput& record, const uint8_t* bytes, int32_t size);
};

struct InputQueue {
    static constexpr int32_t kLength = 128;

    int32_t player = -1;
    int32_t words[6] = {1, -1, 0, -1, 0, -1};
    int64_t wide = -1;
    int32_t counts[2] = {0, 0};
    GameInput ring[kLength];
    GameInput next;

    InputQueue() { Init(*this, -1, 4); }
    // The player number, the initial words and every record initialised for the input size.
    static void Init(InputQueue& queue, int32_t player, int32_t inputSize);
};
