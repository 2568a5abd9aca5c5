// The keyboard state behind PlatformKeyboard_IsKeyDown, kept from translated key events.
#include "platform/window/platform_keyboard.h"

#include "platform/window/window_sdl.h"

#include <cstring>

namespace {

constexpr int kKeyCount = 256;
constexpr int kShift = 16, kControl = 17, kAlt = 18;
constexpr int kFirstSideKey = 0xA0;
constexpr int kNumLock = 144;

bool g_keyDown[kKeyCount] = {};
bool g_numLock = false;
// Num lock as it stands once the key events queued by PlatformKeyboard_InjectKey have been seen.
bool g_numLockAfterQueue = false;

} // namespace

void PlatformKeyboard_Reset(bool numLock) {
    std::memset(g_keyDown, 0, sizeof g_keyDown);
    g_numLock = g_numLockAfterQueue = numLock;
}

void PlatformKeyboard_NoteKey(int key, int sideKey, bool down, bool numLock) {
    g_numLock = g_numLockAfterQueue = numLock;
    if (key <= 0 || key >= kKeyCount) return;
    if (sideKey == 0) {
        g_keyDown[key] = down;
        return;
    }
    // The shared key stays down while the key of the other side is.
    g_keyDown[sideKey] = down;
    const int left = sideKey & ~1;
    g_keyDown[key] = g_keyDown[left] || g_keyDown[left + 1];
}

int PlatformKeyboard_Modifiers() {
    int modifiers = 0;
    if (g_keyDown[kShift]) modifiers |= WINDOW_MOD_SHIFT;
    if (g_keyDown[kControl]) modifiers |= WINDOW_MOD_CONTROL;
    if (g_keyDown[kAlt]) modifiers |= WINDOW_MOD_ALT;
    return modifiers;
}

bool PlatformKeyboard_IsKeyDown(int key) {
    return key >= 0 && key < kKeyCount && g_keyDown[key];
}

bool PlatformKeyboard_IsNumLockOn() {
    return g_numLock;
}

bool PlatformKeyboard_InjectKey(int key, bool down) {
    if (key >= kShift && key <= kAlt) key = kFirstSideKey + (key - kShift) * 2;
    const SDL_Keycode sym = PlatformWindow_SdlFromKey(key);
    if (sym == SDLK_UNKNOWN) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    // Pressing num lock toggles it; the event carries the state after the press, as real ones do.
    if (down && key == kNumLock) g_numLockAfterQueue = !g_numLockAfterQueue;
    event.key.keysym.mod = g_numLockAfterQueue ? KMOD_NUM : KMOD_NONE;
    return SDL_PushEvent(&event) == 1;
}
