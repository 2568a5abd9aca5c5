// What rollback input sampling reads beyond the keyboard and mouse state: the first gamepad (slot 0),
// read with the script's button and axis constants, and the mouse mapped into the room through the
// input layer's window mapping. Every gamepad reading is 0 (false) while slot 0 holds no pad.
#pragma once

#include <cstdint>

bool Rollback_GamepadPresent();
bool Rollback_GamepadButtonDown(int32_t button);
bool Rollback_GamepadButtonPressed(int32_t button);
bool Rollback_GamepadButtonReleased(int32_t button);
double Rollback_GamepadButtonValue(int32_t button);
double Rollback_GamepadAxisValue(int32_t axis);
