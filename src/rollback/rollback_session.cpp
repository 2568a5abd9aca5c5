/*
 * Forwards session calls to whichever back end is installed and answers with a fixed code when
 * there is none. The two start functions build a back end and hand it to the session, which owns
 * it from then on. Starting again replaces the back end, so pointers taken from GetBackend do not
 * outlive a restart.
 */
#include "rollback/rollback_session.h"

#include "rollback/backend/single_player_backend.h"
#include "rollback/backend/sync_test_backend.h"

// Expands to the whole return statement, so it must be the last thing in a method that returns
// int32_t.
#define HC_FORWARD(call) return m_backend ? m_backend->call : ROLLBACK_NO_BACKEND

int32_t RollbackSession::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t length) {
    HC_FORWARD(AddLocalInput(handle, bytes, length));
}
int32_t RollbackSession::AddPlayer(const RollbackPlayer& player, int32_t* handle) {
    HC_FORWARD(AddPlayer(player, handle));
}
int32_t RollbackSession::IncrementFrame() {
    HC_FORWARD(IncrementFrame());
}
int64_t RollbackSession::GetConfirmedFrame() {
    return m_backend ? m_backend->GetConfirmedFrame() : -1;
}
// The caller gets the result of DoPoll; AfterPoll does not affect it.
int32_t RollbackSession::Poll() {
    if (!m_backend) return ROLLBACK_NO_BACKEND;
    const int32_t result = m_backend->DoPoll();
    // Tested again so that a back end cleared during the poll is not called.
    if (m_backend) m_backend->AfterPoll(afterPollValue);
    return result;
}
int32_t RollbackSession::SetExtraLatency(int32_t value) {
    HC_FORWARD(SetExtraLatency(value));
}
int32_t RollbackSession::SetFrameDelay(int32_t value) {
    HC_FORWARD(SetFrameDelay(value));
}
int32_t RollbackSession::SetPlayerPrefs(const uint8_t* bytes, int32_t size) {
    HC_FORWARD(SetPlayerPrefs(bytes, size));
}
int32_t RollbackSession::SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player) {
    HC_FORWARD(SetPlayerPrefsFor(bytes, size, player));
}
int32_t RollbackSession::SyncOnFrame(int32_t value) {
    HC_FORWARD(SyncOnFrame(value));
}
int32_t RollbackSession::SyncInput(uint8_t* out, int32_t length, int32_t* disconnectFlags) {
    HC_FORWARD(SyncInput(out, length, disconnectFlags));
}
int32_t RollbackSession::SetRandomInput(bool on) {
    HC_FORWARD(SetRandomInput(on));
}
int32_t RollbackSession::StartGame() {
    HC_FORWARD(StartGame());
}

#undef HC_FORWARD

// The new back end is fully built before SetBackend deletes the old one, so both exist for a
// moment.
int32_t Rollback_StartSinglePlayerSession(RollbackSession* session, SessionListener* listener, bool manualStart,
                                          bool usePrefs) {
    session->SetBackend(std::make_unique<SinglePlayerBackend>(listener, manualStart, usePrefs));
    return ROLLBACK_OK;
}

// Takes the player count and input size in bytes up front, so the input definition should be
// settled before this call.
int32_t Rollback_StartSyncTestSession(RollbackSession* session, SessionListener* listener, int32_t players,
                                      int32_t inputSize, bool manualStart, bool usePrefs) {
    session->SetBackend(std::make_unique<SyncTestBackend>(listener, players, inputSize, manualStart, usePrefs));
    return ROLLBACK_OK;
}
