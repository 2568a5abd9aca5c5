/*
 * Puts input records and whole queues into their starting state. A queue passes its input size to
 * every record it owns, so the size check made for a single record guards the queue as well.
 */
#include "rollback/backend/game_input.h"

#include "rollback/backend/rollback_log.h"

#include <cstring>

void GameInput::Init(GameInput& record, const uint8_t* bytes, int32_t size) {
    if (size == 0) Rollback_AssertionFailed("new_size", __FILE__, __LINE__);
    // A failed assertion ends the process, so the copy below can't run past the input array.
    if (size < 0 || size > kGameInputMaxBytes)
        Rollback_AssertionFailed("new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS", __FILE__,
                                 __LINE__);
    record.frame = -1;
    record.extra = -1;
    record.size = size;
    // All the bytes are cleared, not just size of them: with a size of 4, bytes 4 to 29 are zero.
    std::memset(record.input, 0, sizeof record.input);
    if (bytes != nullptr) std::memcpy(record.input, bytes, static_cast<size_t>(size));
}

void InputQueue::Init(InputQueue& queue, int32_t player, int32_t inputSize) {
    queue.player = player;
    const int32_t initial[6] = {1, -1, 0, -1, 0, -1};
    std::memcpy(queue.words, initial, sizeof initial);
    queue.wide = -1;
    queue.counts[0] = queue.counts[1] = 0;
    for (GameInput& record : queue.ring)
        record = GameInput{};
    GameInput::Init(queue.next, nullptr, inputSize);
    for (GameInput& record : queue.ring)
        GameInput::Init(record, nullptr, inputSize);
}
