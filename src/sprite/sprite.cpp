#include "sprite/sprite.h"

#include "base/memory_manager.h"

#include <cstdio>
#include <cstring>

namespace {

int32_t WrapIndex(int32_t n, int32_t count) {
    const int32_t r = n % count;
    return r < 0 ? r + count : r;
}

CSprite** g_Sprites = nullptr;
int32_t g_SpriteCount = 0;

} // namespace

CSprite::~CSprite() {
    FreeMasks();
    MemoryManager_Free(name);
}

SpriteCollisionKind CSprite::GetCollisionKind() const {
    if (rotatedRectFlag) return SPRITE_COLLISION_ROTATED_RECT;
    return preciseFlag ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_BOX;
}

const uint8_t* CSprite::GetMaskData(int32_t frame) const {
    if (runtimeMaskCount > 0 && runtimeMasks) {
        return runtimeMasks[separateMasks ? WrapIndex(frame, runtimeMaskCount) : 0].bits;
    }
    if (dataFileMaskCount > 0 && dataFileMasks) {
        if (!separateMasks) return dataFileMasks;
        const int64_t maskSize = static_cast<int64_t>(height) * ((width + 7) / 8);
        return dataFileMasks + WrapIndex(frame, dataFileMaskCount) * maskSize;
    }
    return nullptr;
}

bool CSprite::MaskBitSet(int32_t u, int32_t v, const uint8_t* mask) const {
    if (!mask) return true;
    const int32_t rowBytes = (width + 7) / 8;
    return (mask[v * rowBytes + (u >> 3)] >> (7 - (u & 7))) & 1;
}

void CSprite::FreeMasks() {
    if (!ownsMasks) return;
    for (int32_t i = 0; i < runtimeMaskCount; ++i)
        MemoryManager_Free(runtimeMasks[i].bits);
    MemoryManager_Free(runtimeMasks);
    runtimeMasks = nullptr;
    runtimeMaskCount = 0;
    ownsMasks = 0;
}

CSprite* Sprite_Get(int32_t index) {
    return index >= 0 && index < g_SpriteCount ? g_Sprites[index] : nullptr;
}

bool Sprite_Exists(int32_t index) {
    return Sprite_Get(index) != nullptr;
}

int32_t Sprite_AddEmpty() {
    CSprite** grown = static_cast<CSprite**>(
        MemoryManager_Realloc(g_Sprites, sizeof(CSprite*) * (g_SpriteCount + 1), __FILE__, __LINE__));
    if (!grown) return -1;
    g_Sprites = grown;
    const int32_t index = g_SpriteCount++;
    CSprite* sprite = new CSprite();
    char text[256];
    snprintf(text, sizeof text, "__newsprite%d", index);
    const size_t length = strlen(text) + 1;
    sprite->name = static_cast<char*>(MemoryManager_Alloc(length, __FILE__, __LINE__, false));
    if (sprite->name) memcpy(sprite->name, text, length);
    sprite->index = index;
    g_Sprites[index] = sprite;
    return index;
}

void Sprite_Free() {
    for (int32_t i = 0; i < g_SpriteCount; ++i)
        delete g_Sprites[i];
    MemoryManager_Free(g_Sprites);
    g_Sprites = nullptr;
    g_SpriteCount = 0;
}
