/*
 * Gathers the only player's input between two frames and hands it out merged. Reading it doesn't
 * clear it, so repeated reads within a frame agree; moving to the next frame does.
 */
#include "rollback/backend/single_player_backend.h"

#include <algorithm>
#include <cstring>

int32_t SinglePlayerBackend::AddPlayer(const RollbackPlayer& player, int32_t* handle) {
    if (player.number != 1) return ROLLBACK_PLAYER_OUT_OF_RANGE;
    *handle = 0;
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t length) {
    if (!IsRunning()) return ROLLBACK_NOT_RUNNING;
    if (handle != 0) return ROLLBACK_PLAYER_OUT_OF_RANGE;
    const int32_t count = std::clamp(length, 0, kGameInputMaxBytes);
    // Bits only add up within a frame: 0x01 followed by 0x04 reads as 0x05.
    for (int32_t i = 0; i < count; ++i)
        m_input[i] |= bytes[i];
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::SyncInput(uint8_t* out, int32_t length, int32_t* disconnectFlags) {
    // Bytes of out beyond the 30 kept here are left untouched.
    std::memcpy(out, m_input, static_cast<size_t>(std::clamp(length, 0, kGameInputMaxBytes)));
    *disconnectFlags = 0;
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::IncrementFrame() {
    m_frame.Take();
    std::memset(m_input, 0, sizeof m_input);
    return ROLLBACK_OK;
}
