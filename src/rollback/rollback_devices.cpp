/*
 * Reads the pad in slot 0 for rollback input, turning the script's button or axis constant into
 * that slot's own code before asking the pad.
 */
#include "rollback/rollback_devices.h"

#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_slots.h"

namespace {

// Asked anew for every test and reading, so no pad pointer is kept from one call to the next.
const CGamepad* FirstPad() {
    return Gamepad_Slot(0);
}

} // namespace

bool Rollback_GamepadPresent() {
    return FirstPad() != nullptr;
}

bool Rollback_GamepadButtonDown(int32_t button) {
    return FirstPad() != nullptr && FirstPad()->IsButtonDown(Gamepad_TranslateButtonCode(0, button));
}

bool Rollback_GamepadButtonPressed(int32_t button) {
    return FirstPad() != nullptr && FirstPad()->IsButtonPressed(Gamepad_TranslateButtonCode(0, button));
}

bool Rollback_GamepadButtonReleased(int32_t button) {
    return FirstPad() != nullptr && FirstPad()->IsButtonReleased(Gamepad_TranslateButtonCode(0, button));
}

double Rollback_GamepadButtonValue(int32_t button) {
    return FirstPad() != nullptr ? FirstPad()->GetButtonValue(Gamepad_TranslateButtonCode(0, button)) : 0.0;
}

double Rollback_GamepadAxisValue(int32_t axis) {
    return FirstPad() != nullptr ? FirstPad()->GetAxisValue(Gamepad_TranslateAxisCode(0, axis)) : 0.0;
}
