// What the keyboard and mouse phases read of the input state and of the main window. The input
// module and the window install these; an unset function answers false (or 0), so without them no
// key or button is down, no touch is processed and the window counts as hidden.
//
// Keys are key codes 8..255; buttons 1 left, 2 right, 3 middle; device 0 is the mouse. Held,
// pressed and released are the states of the current step as the input step made them.
#pragma once

#include <cstdint>

struct EventInputHooks {
    bool (*keyHeld)(int32_t key);
    bool (*keyPressed)(int32_t key);
    bool (*keyReleased)(int32_t key);
    bool (*anyKeyHeld)();
    bool (*anyKeyPressed)();
    bool (*anyKeyReleased)();
    bool (*buttonDown)(int32_t button, int32_t device);
    bool (*buttonPressed)(int32_t button, int32_t device);
    bool (*buttonReleased)(int32_t button, int32_t device);
    bool (*wheelUp)(int32_t device);
    bool (*wheelDown)(int32_t device);
    // The per-step touch and gesture processing, run first in the mouse phase.
    void (*processTouches)();
    // The mouse position of a device in room coordinates.
    float (*mouseX)(int32_t device);
    float (*mouseY)(int32_t device);
    // Mouse events run only while the main window is visible.
    bool (*windowVisible)();
};

// Replaces the installed functions (a zeroed record removes them all).
void Event_SetInputHooks(const EventInputHooks& hooks);
