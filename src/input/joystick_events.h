// The legacy joystick events: Mouse events 16..43 ("Joystick 1 Left" .. "Joystick 2 Button 8") raised
// every step from the first two joysticks of the pad back end's multimedia-joystick interface, while
// their condition holds (no edges). Nothing is read when no object has a joystick event (decided at the
// first step) or under -nodirectinput. Main thread only.
#pragma once

#include <cstdint>

// What the events need of the instance layer; installed by it.
struct JoystickEventLink {
    // The number of objects that have Mouse event subtype n.
    int32_t (*objectCount)(int32_t subtype) = nullptr;
    // Performs Mouse event subtype n on every live instance of every object that has it.
    void (*raise)(int32_t subtype) = nullptr;
};
void Joystick_SetEventLink(const JoystickEventLink& link);

// The joystick phase of one step.
void Joystick_Update();
// At a device change: both joysticks tested again (only once joysticks are in use).
void Joystick_CheckConnected();
// Back to the state at start (the in-use decision undone, a presence test pending).
void Joystick_Reset();
