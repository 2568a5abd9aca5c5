// Inside the platform layers only: the window record behind the opaque PlatformWindow handle, and the
// translation of SDL events into engine event records.
#pragma once

#include "platform/window/window.h"

#include <SDL.h>

#include <deque>
#include <string>

struct PlatformWindow {
    SDL_Window* sdlWindow = nullptr;
    SDL_GLContext glContext = nullptr;
    std::deque<WindowEvent> queue;
    int mouseX = 0, mouseY = 0;
};

// Starts the video system and loads the GL driver once for the process; false, with the reason, when
// neither the chosen driver nor the offscreen fallback starts.
[[nodiscard]] bool PlatformWindow_StartVideo(std::string* error);

// Appends the engine events for one SDL event to the window's queue; events of no interest add nothing.
void PlatformWindow_Translate(PlatformWindow* window, const SDL_Event& event);

// The engine's virtual key number for an SDL key, 0 when the engine has none; *sideKey gets the
// left/right key number for Shift, Control and Alt, else 0.
int PlatformWindow_KeyFromSdl(SDL_Keycode key, int* sideKey);
// The SDL key for a virtual key number: side keys as themselves, the shared Shift/Control/Alt numbers
// have none; SDLK_UNKNOWN when there is no such key.
SDL_Keycode PlatformWindow_SdlFromKey(int key);

// The keyboard state of platform_keyboard.h. SDL's own keyboard state is not updated by injected
// events, so it is kept from the events themselves: every translated key event is noted (with the
// num-lock state it carries), and a lost focus or a new window starts again from nothing held.
void PlatformKeyboard_NoteKey(int key, int sideKey, bool down, bool numLock);
void PlatformKeyboard_Reset(bool numLock);
// The WindowModifier bits of the keys held now.
int PlatformKeyboard_Modifiers();
