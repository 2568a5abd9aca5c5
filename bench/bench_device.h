// The GPU set-up the drawing benchmarks share: an offscreen window of the given size with the device, its
// built-in shaders and default textures, culling off, and a look-at and orthographic projection over the
// window, as a frame of the engine starts.
#pragma once

#include "gfx/device.h"
#include "gfx/matrix_state.h"
#include "gfx/state_objects.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

#include <cstdlib>
#include <string>

// Opens the window and the device; false with *error set when either cannot be made (*window may then
// hold a window to close).
inline bool BenchDevice_Open(const char* title, int width, int height, PlatformWindow** window,
                             std::string* error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    *window = PlatformWindow_Open(title, width, height, error);
    if (*window == nullptr || !Gpu_Init(*window, error)) return false;
    Gpu_SetSwapInterval(0);
    GR_D3D_DeviceCreated(width, height);
    GR_D3D_SetMaxTextureSize();
    GR_D3D_CreateBuiltinShaders();
    GR_D3D_CreateDefaultTextures(width, height);
    StateManagerM_MarkDirty(0xffffffff);
    GR_D3D_SetRenderState(8, 0); // no culling, alpha blending as the block starts
    const Matrix4 identity = Matrix_Identity();
    Matrix4 view, projection;
    const float eye[3] = {width / 2.0f, height / 2.0f, -16000.0f}, at[3] = {width / 2.0f, height / 2.0f, 0};
    const float up[3] = {0, 1, 0};
    Matrix_BuildLookAt(&view, eye, at, up);
    Matrix_BuildOrtho(&projection, float(width), -float(height), 1.0f, 32000.0f);
    GR_Matrix_SetAll(&identity, &view, &projection);
    GR_D3D_ApplyRenderTargets();
    return true;
}
