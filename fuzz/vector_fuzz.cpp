// libFuzzer target of vector sprites: the input is a vector data block, read as a vector file would be;
// a block that loads has every frame drawn (with and without anti-aliasing, masks and tiling) at two
// scales, a small one and one that magnifies, into the batcher without a device, its batches checked by
// an observer that reads every vertex; its bounds are read as the collision and size queries read them.
#include "base/console/console.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/texture/texture.h"
#include "gfx/vertex/vertex_batch.h"
#include "sprite/sprite.h"
#include "sprite/vector/vector_sprite.h"

#include <cstdint>
#include <cstring>

namespace {

volatile uint32_t s_sink = 0;

// Reads every byte of a submitted batch, so that a vertex written from outside a table shows.
void ReadBatch(int, DeviceTexture*, uint32_t layout, const uint8_t* vertices, int count) {
    const size_t stride = layout == 16 ? 16 : 24;
    uint32_t sum = 0;
    for (size_t i = 0; i < stride * static_cast<size_t>(count); ++i)
        sum += vertices[i];
    s_sink = s_sink + sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    GR_Batch_SetObserver(ReadBatch);
    Sprite_InstallVectorHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSprite record;
    CSprite* sprite = &record;
    if (Sprite_LoadVectorData(sprite, data, static_cast<uint32_t>(size), 3, 2)) {
        sprite->kind = SPRITE_VECTOR;
        const int32_t frames = sprite->frameCount < 8 ? sprite->frameCount : 8;
        for (const float scale : {0.25f, 6.0f})
            for (int32_t f = -1; f < frames; ++f) {
                g_SwfAntialias = (f & 1) != 0;
                sprite->DrawSWF(f, 3, 2, 10, 20, 1.5f * scale, -0.5f * scale, 30, 0xFF8040, 0.75f);
            }
        sprite->DrawSWFTiled(0, 5, 5, 0.5f, 0.5f, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
        GR_Batch_Flush();
        BitmapRect bounds;
        for (int32_t f = -1; f < frames; ++f)
            Sprite_VectorBounds(sprite, f, &bounds);
    }
    sprite->FreeVector();
    GR_Texture_FreeAll();
    return 0;
}
