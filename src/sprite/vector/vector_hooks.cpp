/*
 * Fills the vector entries of the shared sprite hook table, so code that holds the table can
 * parse, measure and draw vector sprites through it. Both parse entries end in CSprite::LoadSWF:
 * one uses the caller's reader, the other first copies raw bytes into an image. The draw entries
 * forward their arguments unchanged.
 */
#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"
#include "sprite/vector/vector_sprite.h"

#include <cstring>

bool Sprite_LoadVectorData(CSprite* sprite, const uint8_t* data, uint32_t size, int32_t xOrigin,
                           int32_t yOrigin) {
    if (sprite == nullptr || data == nullptr || size == 0) return false;
    // The file becomes an image of its own: its faults stay with this sprite.
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy == nullptr) return false;
    std::memcpy(copy, data, size);
    CDataImage image(copy, size);
    CDataReader reader = image.Range(0, size);
    // LoadSWF overwrites the sprite's record pointers without deleting the old records, so they
    // must go first or they leak. A failed load therefore leaves the sprite with no vector
    // records.
    sprite->FreeVector();
    // Both tests count: LoadSWF also answers false, with no image fault set, when the heap refuses
    // a mask.
    return sprite->LoadSWF(reader, xOrigin, yOrigin) && !image.Failed();
}

void Sprite_InstallVectorHooks() {
    SpriteKindHooks& hooks = g_SpriteKindHooks;
    // This route does not call FreeVector, so the sprite must hold no vector records yet.
    hooks.vectorParse = [](CSprite* sprite, CDataReader& data, uint32_t, int32_t xOrigin, int32_t yOrigin) {
        return sprite->LoadSWF(data, xOrigin, yOrigin);
    };
    hooks.vectorParseFile = Sprite_LoadVectorData;
    hooks.vectorBounds = Sprite_VectorBounds;
    hooks.vectorDraw = [](const CSprite* sprite, int32_t frame, float xOrigin, float yOrigin, float x,
                          float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
        sprite->DrawSWF(frame, xOrigin, yOrigin, x, y, xscale, yscale, angle, colour, alpha);
    };
    hooks.vectorDrawTiled = [](const CSprite* sprite, int32_t frame, float x, float y, float xscale,
                               float yscale, bool tileHorizontally, bool tileVertically, float areaLeft,
                               float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                               float alpha) {
        sprite->DrawSWFTiled(frame, x, y, xscale, yscale, tileHorizontally, tileVertically, areaLeft, areaTop,
                             areaWidth, areaHeight, colour, alpha);
    };
}
