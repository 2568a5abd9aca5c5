// What the two local back ends share: the start gate, chat and preference events, and the listener.
//
// The game starts on the first poll after creation, unless manual start or preferences are switched
// on; then on the first poll after StartGame succeeded, which itself waits for the preferences when
// they are on. Starting reports the running event once.
#pragma once

#include "rollback/backend/backend.h"

#include <cstdint>

class SessionListener;

class LocalBackend : public Backend {
  public:
    LocalBackend(SessionListener* listener, bool manualStart, bool usePrefs)
        : m_listener(listener), m_manualStart(manualStart), m_usePrefs(usePrefs) {}

    int32_t DoPoll() override;
    int32_t StartGame() override;
    // Reports the chat event with the text cut to 127 bytes and ended.
    int32_t Chat(const char* text, int32_t target) override;
    int32_t SetPlayerPrefs(const uint8_t* bytes, int32_t size) override { return SendPrefs(bytes, size, 0); }
    bool IsRunning() const { return m_running; }

  protected:
    // The preference event for a player: refused unless preferences are on and the game is not
    // running, or when larger than 800 bytes; the listener's refusal of the event leaves them unset.
    [[nodiscard]] int32_t SendPrefs(const uint8_t* bytes, int32_t size, int32_t player);
    SessionListener* Listener() const { return m_listener; }

  private:
    SessionListener* m_listener;
    bool m_running = false;
    bool m_manualStart;
    bool m_usePrefs;
    bool m_prefsSet = false;
    bool m_started = false;
};
