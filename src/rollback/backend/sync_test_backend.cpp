#include "rollback/backend/sync_test_backend.h"

#include "base/scope/scoped_value.h"
#include "platform/system/debugger_presence.h"
#include "rollback/session_listener.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize,
                                 bool manualStart, bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs), m_players(std::max(players, 0)),
      m_inputSize(std::clamp(inputSize, 0, kGameInputMaxBytes)), m_current(static_cast<size_t>(m_players)),
      m_last(static_cast<size_t>(m_players)) {
    m_sync.Init({listener, 8, 0, m_inputSize});
}

SyncTestBackend::~SyncTestBackend() = default;

int32_t SyncTestBackend::AddPlayer(const RollbackPlayer& player, int32_t* handle) {
    if (player.number < 1 || player.number > m_players) return ROLLBACK_PLAYER_OUT_OF_RANGE;
    *handle = player.number - 1;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t length) {
    if (!IsRunning()) return ROLLBACK_NOT_RUNNING;
    if (handle < 0 || handle >= m_players) return ROLLBACK_PLAYER_OUT_OF_RANGE;
    GameInput& input = m_current[static_cast<size_t>(handle)];
    const int32_t count = std::clamp(length, 0, kGameInputMaxBytes);
    for (int32_t i = 0; i < count; ++i)
        input.input[i] |= bytes[i];
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::SyncInput(uint8_t* out, int32_t, int32_t* disconnectFlags) {
    if (!m_rollingBack) {
        if (m_sync.GetCurrentFrame() == 0) m_sync.SaveCurrentFrame();
        if (m_randomInput && m_players > 1)
            for (size_t i = 1; i < m_current.size(); ++i)
                for (int32_t b = 0; b < m_inputSize; ++b)
                    m_current[i].input[b] = static_cast<uint8_t>(std::rand());
    }
    m_last = m_rollingBack ? m_savedInputs : m_current;
    for (int32_t i = 0; i < m_players; ++i)
        std::memcpy(out + static_cast<size_t>(i) * static_cast<size_t>(m_inputSize),
                    m_last[static_cast<size_t>(i)].input, static_cast<size_t>(m_inputSize));
    *disconnectFlags = 0;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::IncrementFrame() {
    const int32_t previous = m_sync.GetCurrentFrame();
    const bool saved = m_sync.IncrementFrame();
    for (GameInput& input : m_current)
        std::memset(input.input, 0, sizeof input.input);
    if (m_rollingBack) {
        // Without the state simulated again there is nothing to compare; the frame's first state stays
        // in the ring.
        m_resaved = saved;
        return saved ? ROLLBACK_OK : ROLLBACK_LISTENER_REFUSED;
    }

    const int32_t frame = m_sync.GetCurrentFrame();
    // Until this frame's state is kept, the frame before is marked as a SyncOnFrame would mark it: the
    // next frame is not compared, so that it goes back to no frame whose state was not kept.
    const int32_t mark = std::exchange(m_syncMark, previous);
    if (!saved) return ROLLBACK_LISTENER_REFUSED;
    const SavedFrame& state = m_sync.GetLastSavedFrame();
    std::vector<GameInput> inputs = m_last;
    std::vector<uint8_t> snapshot(state.state, state.state + state.stateLength);
    m_syncMark = mark;
    m_savedFrame = frame;
    m_savedInputs.swap(inputs);
    m_savedSnapshot.swap(snapshot);
    m_savedChecksum = state.checksum;
    if (const int32_t sinceMark = Stamp32_Diff(previous, m_syncMark); sinceMark == 0 || sinceMark == 1) {
        m_lastVerified = frame;
        return ROLLBACK_OK;
    }
    if (!Stamp32_IsAfter(frame, m_lastVerified)) return ROLLBACK_OK;

    m_sync.LoadFrame(m_lastVerified);
    {
        // The frame's events run again inside; the flag is put back however they end.
        const ScopedValue<bool> rollingBack(m_rollingBack, true);
        // A second run that ends before its step (the game ended, the room changed) saves nothing again:
        // the state last saved is still the first run's, and nothing is compared.
        m_resaved = false;
        Listener()->AdvanceFrame();
        if (m_resaved) ReportMismatch(frame);
        m_lastVerified = frame;
    }
    return ROLLBACK_OK;
}

void SyncTestBackend::ReportMismatch(int32_t frame) {
    bool mismatch = false;
    if (m_savedFrame != m_sync.GetCurrentFrame()) {
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n",
                     m_sync.GetCurrentFrame(), m_savedFrame);
        mismatch = true;
    }
    const SavedFrame& again = m_sync.GetLastSavedFrame();
    if (again.checksum != m_savedChecksum) {
        Listener()->LogGameState("state-original.log", m_savedSnapshot.data(),
                                 static_cast<int32_t>(m_savedSnapshot.size()));
        Listener()->LogGameState("state-rollback.log", again.state, again.stateLength);
        Listener()->CompareStates(m_savedSnapshot.data(), static_cast<int32_t>(m_savedSnapshot.size()),
                                  again.state, again.stateLength);
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%u != %u)\n", frame, again.checksum,
                     m_savedChecksum);
        mismatch = true;
    }
    // The report is complete; a developer with a debugger attached stops here.
    if (mismatch) Platform_BreakIntoDebugger();
}

int32_t SyncTestBackend::SetRandomInput(bool on) {
    m_randomInput = on;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::SyncOnFrame(int32_t) {
    m_syncMark = m_sync.GetCurrentFrame();
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::GetConfirmedFrame() {
    // Frame numbers wrap past INT32_MAX; only the session's first frame answers 0 for the one before it.
    const int32_t current = m_sync.GetCurrentFrame();
    if (m_rollingBack) return current;
    return current == 0 ? 0 : Stamp32_Before(current);
}
