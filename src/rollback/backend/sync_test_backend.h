// The back end of a local sync test: one to four players on this machine; every frame is saved, the
// previous frame loaded and simulated again with the same inputs, and its frame number and checksum
// compared with the first simulation. A mismatch is reported on the standard error stream (with both
// states logged and compared through the listener); frames at and just after a SyncOnFrame mark are
// not compared, nor are a frame whose state could not be saved (memory refused) and the one after it, nor
// a frame whose second run ended before its step (the game ended, the room changed) or could not save
// its state again.
// Players other than the first get random bytes unless random input is off.
#pragma once

#include "rollback/backend/game_input.h"
#include "rollback/backend/local_backend.h"
#include "rollback/backend/sync.h"

#include <cstdint>
#include <vector>

class SyncTestBackend : public LocalBackend {
  public:
    SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                    bool usePrefs);
    ~SyncTestBackend() override;

    int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t length) override;
    // Every player's input (input size bytes each) into out, which must hold players x input size.
    int32_t SyncInput(uint8_t* out, int32_t length, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t SetRandomInput(bool on) override;
    int32_t SyncOnFrame(int32_t) override;
    int32_t SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player) override {
        return SendPrefs(bytes, size, player);
    }
    int32_t GetConfirmedFrame() override;
    const Sync& GetSync() const { return m_sync; }

  private:
    void ReportMismatch(int32_t frame);

    Sync m_sync;
    int32_t m_players;
    int32_t m_inputSize;
    int32_t m_lastVerified = 0;
    int32_t m_syncMark = -1;
    bool m_rollingBack = false;
    bool m_resaved = false; // the frame simulated again reached its step and its state was saved again
    bool m_randomInput = true;
    std::vector<GameInput> m_current;
    std::vector<GameInput> m_last;
    int32_t m_savedFrame = 0;
    uint32_t m_savedChecksum = 0;
    std::vector<uint8_t> m_savedSnapshot;
    std::vector<GameInput> m_savedInputs;
};
