// The drawing device as the graphics code sees it: the gpu layer (src/platform/gpu*.h, OpenGL 3.3 core)
// stands in for the Direct3D 11 device, with its conventions (depth 0..1, row 0 at the top of every
// target and texture, clockwise winding as seen on the target, clears that ignore masks, viewport and
// scissor). The device start-up (Gpu_Init) records the device here, and every "without a device" rule of
// the drawing code reads GR_D3D_HasDevice.
#pragma once

#include <cstdint>

struct GraphicsDeviceState {
    bool present = false;
    // Raised every time the device objects are made anew; device objects made under another generation
    // are stale and rebuilt before use.
    uint32_t generation = 0;
    int backBufferWidth = 0, backBufferHeight = 0; // the window frame's size
    // The sample counts the device offers for render targets: a mask of 2, 4, 8 and 16 (count n is bit n).
    int multisampleLevels = 0;
    // Samples of render targets made from now on: 0 none, else a count of multisampleLevels.
    int multisampleCount = 0;
    int viewport[4] = {}; // the device viewport: x, y, width, height
};

const GraphicsDeviceState& GR_D3D_GetDeviceState();
bool GR_D3D_HasDevice();

// Called once Gpu_Init has succeeded: the device is present under a new generation, with the back buffer
// of the given size, the viewport over all of it, the sample counts the device offers (targets made
// without multisampling until a count is set) and the adapter it reports (gfx/device/adapter_info.h); a device
// lost before is forgotten.
void GR_D3D_DeviceCreated(int backBufferWidth, int backBufferHeight);
// Called before Gpu_Shutdown: no device from here on (nor a device handle in the adapter record).
void GR_D3D_DeviceReleased();
// The samples of render targets made from now on: the count when it is one of the device's levels, else 0
// (none). A target made with another count is rebuilt, without its contents, on its next use.
void GR_D3D_SetMultisampleCount(int count);
// Whether the count is one of the device's levels (a single one of 2, 4, 8, 16 that it offers).
bool GR_D3D_IsMultisampleLevel(int count);

// The window frame's size, after the window changed size.
void GR_D3D_SetWindowFrameSize(int width, int height);

// Stores the device viewport and sets the gpu layer's viewport and scissor rectangle to it (the rasteriser
// state keeps the scissor test on, so drawing is clipped to the viewport). Ports come from scripts: the
// values are stored as given, and the gpu layer holds them as GL takes them (Gpu_HoldRect).
void GR_D3D_SetViewportScissor(int x, int y, int width, int height);
