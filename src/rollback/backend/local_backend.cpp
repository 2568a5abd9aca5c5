/*
 * Holds back the start of a local session until its conditions are met, and turns chat and
 * preferences into listener events. Accepted preferences let StartGame succeed, and that in turn
 * lets the next poll report the running event. Once the game runs, polls do nothing and
 * preferences are refused.
 */
#include "rollback/backend/local_backend.h"

#include "rollback/rollback_event.h"
#include "rollback/session_listener.h"

#include <cstring>

int32_t LocalBackend::DoPoll() {
    if (m_running || ((m_manualStart || m_usePrefs) && !m_started)) return ROLLBACK_OK;
    RollbackEvent event;
    event.code = ROLLBACK_EVENT_RUNNING;
    // Set before the listener is called, so a poll made from inside the listener doesn't report
    // the start again.
    m_running = true;
    m_listener->OnEvent(event);
    return ROLLBACK_OK;
}

int32_t LocalBackend::StartGame() {
    if (m_usePrefs && !m_prefsSet) return ROLLBACK_REFUSED_IN_STATE;
    m_started = true;
    return ROLLBACK_OK;
}

int32_t LocalBackend::Chat(const char* text, int32_t target) {
    RollbackEvent event;
    event.code = ROLLBACK_EVENT_CHAT;
    event.first = 0;
    event.second = target;
    // strncpy adds no end mark to a longer text, so the byte kept free here must already be zero.
    if (text != nullptr) std::strncpy(reinterpret_cast<char*>(event.payload), text, kRollbackChatBytes - 1);
    m_listener->OnEvent(event);
    return ROLLBACK_OK;
}

int32_t LocalBackend::SendPrefs(const uint8_t* bytes, int32_t size, int32_t player) {
    if (!m_usePrefs || m_running) return ROLLBACK_REFUSED_IN_STATE;
    if (size > kRollbackPrefsBytes) return ROLLBACK_PREFS_TOO_LARGE;
    RollbackEvent event;
    event.code = ROLLBACK_EVENT_PREFERENCES;
    event.first = player;
    event.second = size > 0 ? size : 0;
    if (bytes != nullptr && size > 0) std::memcpy(event.payload, bytes, static_cast<size_t>(size));
    if (!m_listener->OnEvent(event)) return ROLLBACK_LISTENER_REFUSED;
    // Reached only when the listener took the event; after a refusal StartGame still waits.
    m_prefsSet = true;
    return ROLLBACK_OK;
}
