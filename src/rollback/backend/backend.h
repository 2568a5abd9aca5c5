// The interface of a rollback back end: it decides when the game starts, collects the players'
// inputs of each frame, keeps the saved states and decides when to go back in time. Operations answer
// result codes; those a back end does not support answer ROLLBACK_UNSUPPORTED.
#pragma once

#include <cstdint>

enum RollbackResult : int32_t {
    ROLLBACK_OK = 0,
    ROLLBACK_NO_BACKEND = 1,
    ROLLBACK_PLAYER_OUT_OF_RANGE = 3,
    ROLLBACK_UNSUPPORTED = 5,
    ROLLBACK_NOT_RUNNING = 6,
    ROLLBACK_REFUSED_IN_STATE = 11,
    ROLLBACK_PREFS_TOO_LARGE = 14,
    ROLLBACK_LISTENER_REFUSED = 15, // the listener could not take the event (memory refused)
};

struct RollbackPlayer {
    int32_t kind = 0;   // 0 local, 1 other
    int32_t number = 0; // 1-based
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual int32_t DoPoll() { return ROLLBACK_OK; }
    virtual int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) = 0;
    virtual int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t length) = 0;
    virtual int32_t SyncInput(uint8_t* out, int32_t length, int32_t* disconnectFlags) = 0;
    virtual int32_t IncrementFrame() { return ROLLBACK_OK; }
    virtual int32_t SetFrameDelay(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetRandomInput(bool) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SyncOnFrame(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t StartGame() { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t Chat(const char*, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetPlayerPrefsFor(const uint8_t*, int32_t, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetExtraLatency(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t GetConfirmedFrame() { return -1; }
    virtual void AfterPoll(int64_t) {}
};
