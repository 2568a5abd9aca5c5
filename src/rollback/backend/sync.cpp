/*
 * Keeps saved game states in a ring indexed by frame number, so that a session can go back to a
 * recent frame. The listener makes the buffers, the ring owns them, and they go back to the
 * listener to be freed when their entry is reused or the object ends. Init has to come first,
 * since saving fails without a listener.
 */
#include "rollback/backend/sync.h"

#include "rollback/backend/rollback_log.h"
#include "rollback/backend/sync_checksum.h"
#include "rollback/session_listener.h"

#include <cstddef>

// The listener must still be alive here, as it frees the buffers.
Sync::~Sync() {
    for (SavedFrame& entry : m_ring)
        Release(entry);
}

void Sync::Init(const SyncConfig& config) {
    m_listener = config.listener;
    m_config = config;
    // Nothing is saved yet: frame 0 gets its state from a call to SaveCurrentFrame.
    m_currentFrame.Set(0);
    m_queues.assign(static_cast<std::size_t>(config.players > 0 ? config.players : 0), InputQueue{});
    for (std::size_t i = 0; i < m_queues.size(); ++i)
        InputQueue::Init(m_queues[i], static_cast<int32_t>(i), config.inputSize);
}

// The pointers are cleared after freeing, so releasing an entry twice is harmless.
void Sync::Release(SavedFrame& entry) {
    if (m_listener == nullptr) return;
    if (entry.state != nullptr) m_listener->FreeBuffer(entry.state);
    if (entry.instances != nullptr) m_listener->FreeBuffer(entry.instances);
    entry.state = nullptr;
    entry.instances = nullptr;
}

int32_t Sync::Slot(int32_t frame) {
    // Frames below 0 come after the wrap past INT32_MAX: they have entries of their own.
    const int32_t slot = frame % kRingLength;
    // Frame 25 gives slot 3. The remainder of a negative frame is negative, so frame -1 gives -1
    // and is moved to slot 21.
    return slot < 0 ? slot + kRingLength : slot;
}

SavedFrame& Sync::Entry(int32_t frame) {
    return m_ring[Slot(frame)];
}

bool Sync::SaveCurrentFrame() {
    const int32_t frame = m_currentFrame.Now();
    // Saved aside: a state the listener could not make leaves the entry as it was.
    SavedFrame made;
    made.frame = frame;
    if (m_listener == nullptr ||
        !m_listener->SaveGameState(&made.state, &made.stateLength, &made.instances, &made.instanceCount) ||
        made.state == nullptr) {
        Release(made);
        Rollback_Log("=== Could not save frame %d.\n", frame);
        return false;
    }
    made.checksum = Sync_Checksum(made.state, made.stateLength);
    SavedFrame& entry = Entry(frame);
    // The old buffers must go before the assignment overwrites their pointers. The assignment then
    // hands over the new ones, and made frees nothing when it goes out of scope.
    Release(entry);
    entry = made;
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", entry.frame, entry.stateLength,
                 entry.checksum);
    m_lastSaved = frame;
    return true;
}

void Sync::LoadFrame(int32_t frame) {
    SavedFrame& entry = Entry(frame);
    // Frame 25 overwrites the entry of frame 3, so loading 3 after that ends the process here.
    if (entry.frame != frame) Rollback_AssertionFailed("state->frame == frame", __FILE__, __LINE__);
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, entry.stateLength,
                 entry.checksum);
    // Unused entries also carry frame number 0, so the test above doesn't catch them for frame 0.
    if (entry.state == nullptr || entry.stateLength == 0)
        Rollback_AssertionFailed("state->state && state->state_size", __FILE__, __LINE__);
    if (m_listener != nullptr)
        m_listener->LoadGameState(entry.state, entry.stateLength, entry.instances, entry.instanceCount);
    // Play goes on from the loaded frame, and later saves replace the entries of the frames after
    // it.
    m_currentFrame.Set(frame);
    m_lastSaved = frame;
}

bool Sync::IncrementFrame() {
    m_currentFrame.Take();
    return SaveCurrentFrame();
}

const SavedFrame& Sync::GetLastSavedFrame() const {
    // Before the first save this is slot 21, an entry without a state.
    return m_ring[Slot(m_lastSaved)];
}
