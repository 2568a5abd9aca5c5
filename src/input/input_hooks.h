// What the input built-ins need from the layers above input, through functions those layers install
// at start-up. Until one is installed the input layer answers on its own as described.
#pragma once

#include <cstdint>

// Hands the window messages already queued to the window procedure (the main thread's message
// pump). Without one nothing is pumped.
using IOMessagePump = bool (*)();
void IO_SetMessagePump(IOMessagePump pump);
void IO_PumpMessages();

// Maps a window client position into the room (through the view under it). Without one the room
// position is the window position.
using IOWindowToRoom = void (*)(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
void IO_SetWindowToRoom(IOWindowToRoom mapping);
// A window client position in the room through the installed mapping.
void IO_WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// The device's position in room coordinates; 0 for a device outside 0..9.
int32_t IO_GetMouseRoomX(int32_t device);
int32_t IO_GetMouseRoomY(int32_t device);

// The window-to-GUI transform: a 4 x 4 single-precision matrix, row-vector convention (m[0], m[1]
// scale and shear x; m[4], m[5] y; m[12], m[13] translate). Without one it is the identity.
using IOGuiTransform = const float* (*)();
void IO_SetGuiTransform(IOGuiTransform transform);
const float* IO_GetGuiTransform();
// A window position in GUI coordinates through that transform, in single precision.
void Display_WindowToGui(float x, float y, float* gx, float* gy);

// The display back buffer's size in pixels. Without one it is 0 x 0.
using IOBackBufferSize = void (*)(int32_t* width, int32_t* height);
void IO_SetBackBufferSize(IOBackBufferSize size);
void IO_GetBackBufferSize(int32_t* width, int32_t* height);
