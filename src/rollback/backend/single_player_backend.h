// The back end of a single-player session: one local player, no rollback. Its input of a frame is
// what the player added since the last frame (OR-ed together).
#pragma once

#include "base/numbers/counters.h"
#include "rollback/backend/game_input.h"
#include "rollback/backend/local_backend.h"

class SinglePlayerBackend : public LocalBackend {
  public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs)
        : LocalBackend(listener, manualStart, usePrefs) {}

    int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) override;
    // Up to 30 bytes of the only player (handle 0); ROLLBACK_NOT_RUNNING before the start.
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t length) override;
    int32_t SyncInput(uint8_t* out, int32_t length, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t SyncOnFrame(int32_t) override { return ROLLBACK_OK; }
    int32_t GetConfirmedFrame() override { return m_frame.Now(); }
    void SetFrame(int32_t frame) { m_frame.Set(frame); } // tests

  private:
    CWrapCounter m_frame{-1}; // 32 bits wide: it wraps
    uint8_t m_input[kGameInputMaxBytes] = {};
};
