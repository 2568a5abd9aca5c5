/*
 * Keeps the one device record that the drawing code reads through its getters. Creating a device
 * raises the generation, which marks older device objects as stale. Release only drops the present
 * flag and the adapter's handle, so the sizes and viewport outlast it.
 */
#include "gfx/device/device.h"

#include "gfx/device/adapter_info.h"
#include "gfx/display/device_frame.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_texture.h"

namespace {

GraphicsDeviceState g_device;

} // namespace

const GraphicsDeviceState& GR_D3D_GetDeviceState() {
    return g_device;
}

bool GR_D3D_HasDevice() {
    return g_device.present;
}

void GR_D3D_DeviceCreated(int backBufferWidth, int backBufferHeight) {
    GR_D3D_ClearDeviceLost();
    // Must come before GR_D3D_SetViewportScissor below, which without a device stores the
    // rectangle and skips the gpu layer.
    g_device.present = true;
    ++g_device.generation;
    g_device.backBufferWidth = backBufferWidth;
    g_device.backBufferHeight = backBufferHeight;
    g_device.multisampleLevels = Gpu_MultisampleLevels();
    g_device.multisampleCount = 0;
    GR_D3D_SetViewportScissor(0, 0, backBufferWidth, backBufferHeight);
    GR_D3D_ReadAdapterInfo();
}

bool GR_D3D_IsMultisampleLevel(int count) {
    // Only a power of two passes: 6 & 5 is 4, so 6 is refused even though it shares bits with the
    // mask.
    const bool single = count > 1 && (count & (count - 1)) == 0;
    return single && (count & g_device.multisampleLevels) != 0;
}

void GR_D3D_SetMultisampleCount(int count) {
    g_device.multisampleCount = GR_D3D_IsMultisampleLevel(count) ? count : 0;
}

void GR_D3D_DeviceReleased() {
    g_device.present = false;
    g_GraphicsAdapter.device = nullptr;
}

void GR_D3D_SetWindowFrameSize(int width, int height) {
    g_device.backBufferWidth = width;
    g_device.backBufferHeight = height;
}

void GR_D3D_SetViewportScissor(int x, int y, int width, int height) {
    int* viewport = g_device.viewport;
    viewport[0] = x, viewport[1] = y, viewport[2] = width, viewport[3] = height;
    if (!g_device.present) return;
    Gpu_SetViewport(x, y, width, height);
    Gpu_SetScissor(x, y, width, height);
}
