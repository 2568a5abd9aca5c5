// The synchroniser of a rollback back end: the saved states of the last 22 frames with their
// checksums, saved and loaded through the session listener, and the input queues of the configured
// players. States are handed over by pointer, never copied.
#pragma once

#include "base/numbers/counters.h"
#include "rollback/backend/game_input.h"

#include <cstdint>
#include <vector>

class SessionListener;

struct SavedFrame {
    uint8_t* state = nullptr;
    int32_t stateLength = 0;
    int32_t* instances = nullptr;
    int32_t instanceCount = 0;
    int32_t frame = 0;
    int32_t extra = 0;
    uint32_t checksum = 0;
};

struct SyncConfig {
    SessionListener* listener = nullptr;
    int32_t limit = 0;
    int32_t players = 0;
    int32_t inputSize = 0;
};

class Sync {
  public:
    static constexpr int32_t kRingLength = 22;

    Sync() = default;
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;
    // Frees every saved state and instance list through the listener.
    virtual ~Sync();

    // Takes the listener and configuration; frame 0; one input queue per configured player.
    void Init(const SyncConfig& config);
    // Saves the current frame in its ring entry (freeing what the entry held) with its checksum and
    // makes it the last saved one; false, the ring as it was, when the listener could not save the state
    // (memory refused).
    bool SaveCurrentFrame();
    // Loads a saved frame through the listener; a frame the ring no longer holds, or an empty entry,
    // fails the session's assertion. The frame becomes the current and the last saved one.
    void LoadFrame(int32_t frame);
    // The next frame, saved; false when its state could not be saved (the ring as it was).
    bool IncrementFrame();
    const SavedFrame& GetLastSavedFrame() const;
    int32_t GetCurrentFrame() const { return m_currentFrame.Now(); }
    int32_t GetLastSavedFrameNumber() const { return m_lastSaved; }
    const std::vector<InputQueue>& GetInputQueues() const { return m_queues; }
    // Tests: the current frame, nothing saved for it yet.
    void SetCurrentFrame(int32_t frame) { m_currentFrame.Set(frame); }

  private:
    void Release(SavedFrame& entry);
    static int32_t Slot(int32_t frame);
    SavedFrame& Entry(int32_t frame);

    SessionListener* m_listener = nullptr;
    SavedFrame m_ring[kRingLength];
    int32_t m_lastSaved = -1;
    SyncConfig m_config;
    CWrapCounter m_currentFrame{0}; // 32 bits wide: it wraps, and frames compare by their difference
    std::vector<InputQueue> m_queues;
};
