// Inside the platform layers only: the window record behind the opaque PlatformWindow handle, and the
// translation of SDL events into engine event records.
#pragma once

#include "platform/window.h"

#include <SDL.h>

#include <deque>

struct PlatformWindow {
    SDL_Window* sdlWindow = nullptr;
    SDL_GLContext glContext = nullptr;
    std::deque<WindowEvent> queue;
    // Held Shift/Control/Alt keys, one bit per side key (bit n for key 0xA0 + n). SDL's own keyboard state
    // is not updated by injected events, so modifiers are kept from the events themselves.
    unsigned heldSideKeys = 0;
    int mouseX = 0, mouseY = 0;
};

// Appends the engine events for one SDL event to the window's queue; events of no interest add nothing.
void PlatformWindow_Translate(PlatformWindow* window, const SDL_Event& event);

// The engine's virtual key number for an SDL key, 0 when the engine has none; *sideKey gets the
// left/right key number for Shift, Control and Alt, else 0.
int PlatformWindow_KeyFromSdl(SDL_Keycode key, int* sideKey);
