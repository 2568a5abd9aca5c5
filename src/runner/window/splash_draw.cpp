/*
 * Draws the splash from a texture that is created on the first frame that can do so and then
 * reused. The bytes come from Splash_GetFile and the rectangle from Splash_Fit, worked out anew
 * for each frame from the current client size. A negative frame drops the texture but not the
 * cached file bytes, which need Splash_Free.
 */
#include "runner/window/splash_draw.h"

#include "base/memory/memory_manager.h"
#include "gfx/device/device.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/draw/view_area.h"
#include "gfx/texture/texture.h"
#include "runner/state/window_state.h"
#include "runner/window/splash.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

int g_texture = -1;

void FreeTexture() {
    if (g_texture >= 0) GR_Texture_Unload(g_texture);
    // Back at -1, a second free does nothing and a later frame builds the texture again.
    g_texture = -1;
}

} // namespace

bool Splash_Draw(int frame) {
    if (frame < 0) {
        FreeTexture();
        return false;
    }
    if (!GR_D3D_HasDevice()) return false;
    if (g_texture < 0) {
        size_t size = 0;
        const uint8_t* file = Splash_GetFile(&size);
        if (file == nullptr) return false;
        // The texture owns the blob it decodes from: it gets a copy of the file.
        uint8_t* blob = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
        if (blob == nullptr) return false;
        std::memcpy(blob, file, size);
        g_texture = GR_Texture_CreateFromImageData(blob, static_cast<int>(size));
        if (g_texture < 0) {
            // Without a texture nothing has taken over the copy, so it is released here; g_texture
            // stays negative and the next frame tries again.
            MemoryManager_Free(blob);
            return false;
        }
    }
    const CTexture* texture = GR_Texture_GetInfo(g_texture);
    // The sizes are divisors in the scales below, so they must be positive.
    if (texture == nullptr || texture->width <= 0 || texture->height <= 0) return false;
    const int width = g_Window.clientWidth, height = g_Window.clientHeight;
    const SplashRect rect = Splash_Fit(width, height, texture->width, texture->height);
    GR_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
    // The draw takes scales and not a target size: an image of 450 x 450 fitted to 350..1250
    // across and 0..900 down is drawn at scale 2 both ways.
    return GR_Texture_DrawStretched(g_texture, 0.0f, 0.0f, rect.left, rect.top,
                                    (rect.right - rect.left) / texture->width,
                                    (rect.bottom - rect.top) / texture->height, 0.0f, kWhite, 1.0f);
}
