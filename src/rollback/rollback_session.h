// The session a rollback game runs in: it owns the current back end and forwards to it. Every
// operation answers ROLLBACK_NO_BACKEND without one (GetConfirmedFrame -1).
#pragma once

#include "rollback/backend/backend.h"

#include <cstdint>
#include <memory>

class SessionListener;

class RollbackSession {
  public:
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t length);
    int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle);
    int32_t IncrementFrame();
    int64_t GetConfirmedFrame();
    // The back end's poll, then its after-poll operation with the session's value.
    int32_t Poll();
    int32_t SetExtraLatency(int32_t value);
    int32_t SetFrameDelay(int32_t value);
    int32_t SetPlayerPrefs(const uint8_t* bytes, int32_t size);
    int32_t SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player);
    int32_t SyncOnFrame(int32_t value);
    int32_t SyncInput(uint8_t* out, int32_t length, int32_t* disconnectFlags);
    int32_t SetRandomInput(bool on);
    int32_t StartGame();

    // Installs the back end, deleting the previous one.
    void SetBackend(std::unique_ptr<Backend> backend) { m_backend = std::move(backend); }
    Backend* GetBackend() const { return m_backend.get(); }

    int64_t afterPollValue = 0;
    int32_t savedBytes = 0;     // bytes of the instances written into the last saved state
    int32_t savedInstances = 0; // instances written into the last saved state

  private:
    std::unique_ptr<Backend> m_backend;
};

int32_t Rollback_StartSinglePlayerSession(RollbackSession* session, SessionListener* listener, bool manualStart,
                                          bool usePrefs);
int32_t Rollback_StartSyncTestSession(RollbackSession* session, SessionListener* listener, int32_t players,
                                      int32_t inputSize, bool manualStart, bool usePrefs);
