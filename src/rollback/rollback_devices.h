// What rollback input sampling reads beyond the keyboard and mouse state: the window-to-room mapping
// of the frame and the first gamepad. The runner installs the link; a missing window mapping reads
// the window position, and without a gamepad reader every gamepad field reads 0.
#pragma once

#include <cstdint>

struct RollbackDeviceLink {
    void (*windowToRoom)(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) = nullptr;
    // The first gamepad, read with script button and axis constants; null while no gamepad exists.
    bool (*gamepadPresent)() = nullptr;
    bool (*gamepadButtonDown)(int32_t button) = nullptr;
    bool (*gamepadButtonPressed)(int32_t button) = nullptr;
    bool (*gamepadButtonReleased)(int32_t button) = nullptr;
    double (*gamepadButtonValue)(int32_t button) = nullptr;
    double (*gamepadAxisValue)(int32_t axis) = nullptr;
};

void Rollback_SetDeviceLink(const RollbackDeviceLink& link);
const RollbackDeviceLink& Rollback_GetDeviceLink();
