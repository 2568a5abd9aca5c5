/*
 * Keeps four replaceable callbacks that connect input to the rest of the program, and wraps each
 * with a fallback for when none is installed. Without them, pumping does nothing, room and GUI
 * positions equal window positions, and the back buffer size reads 0 by 0. Passing null to a
 * setter restores that fallback.
 */
#include "input/input_hooks.h"

#include "input/input_access.h"
#include "input/input_state.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

IOMessagePump g_pump = nullptr;
IOWindowToRoom g_windowToRoom = nullptr;
IOGuiTransform g_guiTransform = nullptr;
IOBackBufferSize g_backBufferSize = nullptr;

void DeviceInRoom(int32_t device, int32_t* roomX, int32_t* roomY) {
    IO_WindowToRoom(IO_GetDeviceX(device), IO_GetDeviceY(device), roomX, roomY);
}

} // namespace

void IO_SetMessagePump(IOMessagePump pump) {
    g_pump = pump;
}
void IO_PumpMessages() {
    if (g_pump != nullptr) g_pump();
}

void IO_SetWindowToRoom(IOWindowToRoom mapping) {
    g_windowToRoom = mapping;
}
void IO_WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY) {
    *roomX = windowX;
    *roomY = windowY;
    // The outputs already hold the window position, so they are defined even without a mapping.
    if (g_windowToRoom != nullptr) g_windowToRoom(windowX, windowY, roomX, roomY);
}
int32_t IO_GetMouseRoomX(int32_t device) {
    // Without this check an invalid device would read as window position (0, 0), which the mapping
    // could turn into a nonzero room position.
    if (!IO_ValidDevice(device)) return 0;
    int32_t x, y;
    DeviceInRoom(device, &x, &y);
    return x;
}
int32_t IO_GetMouseRoomY(int32_t device) {
    if (!IO_ValidDevice(device)) return 0;
    int32_t x, y;
    DeviceInRoom(device, &x, &y);
    return y;
}

void IO_SetGuiTransform(IOGuiTransform transform) {
    g_guiTransform = transform;
}
const float* IO_GetGuiTransform() {
    return g_guiTransform != nullptr ? g_guiTransform() : kIdentity;
}
void Display_WindowToGui(float x, float y, float* gx, float* gy) {
    // Elements 12 and 13 are the translation. With m[0] = 2, m[4] = 0 and m[12] = 10, x = 5 gives
    // 20.
    const float* m = IO_GetGuiTransform();
    *gx = x * m[0] + y * m[4] + m[12];
    *gy = x * m[1] + y * m[5] + m[13];
}

void IO_SetBackBufferSize(IOBackBufferSize size) {
    g_backBufferSize = size;
}
void IO_GetBackBufferSize(int32_t* width, int32_t* height) {
    *width = *height = 0;
    // Callers should expect zeros before a callback is set, for instance when dividing by the
    // size.
    if (g_backBufferSize != nullptr) g_backBufferSize(width, height);
}
