// libFuzzer target of vector sprites: the input is a vector data block, read as a vector file would be;
// a block that loads has every frame drawn (with and without anti-aliasing, masks and tiling) at two
// scales, a small one and one that magnifies, into the batcher without a device, its batches checked by
// an observer that reads every vertex; its bounds are read as the collision and size queries read them.
#include "fuzz_batch_reader.h"
#include "base/console/console.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/texture/texture.h"
#include "sprite/sprite.h"
#include "sprite/vector/vector_sprite.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    GR_Batch_SetObserver(FuzzBatch_Read);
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
