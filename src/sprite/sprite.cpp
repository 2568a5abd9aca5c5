// The sprite record: construction and release, the methods that replace or extend its frames, and the
// rules the other sprite files share (frame numbering, culling radius, texture handles).
#include "sprite/sprite.h"

#include "base/memory/memory_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "sprite/bitmap.h"
#include "sprite/bitmap_texture.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite_gc_proxy.h"
#include "sprite/sprite_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t Sprite_CullRadius(int32_t ox, int32_t oy, int32_t w, int32_t h) {
    // Held to the 32-bit range: sizes and origins from the file can put a corner beyond it.
    const auto distance = [](int64_t dx, int64_t dy) {
        const double square = static_cast<double>(dx) * static_cast<double>(dx) +
                              static_cast<double>(dy) * static_cast<double>(dy);
        const float d = std::ceil(std::sqrt(static_cast<float>(square)));
        return d < 2147483647.0f ? static_cast<int32_t>(d) : INT32_MAX;
    };
    const int64_t right = int64_t{w} - ox, bottom = int64_t{h} - oy;
    return std::max({distance(ox, oy), distance(right, oy), distance(ox, bottom), distance(right, bottom)});
}

CSprite::~CSprite() {
    Free();
}

int32_t CSprite::WrapFrame(int32_t n) const {
    if (frameCount <= 0) return 0;
    const int32_t r = n % frameCount;
    return r < 0 ? r + frameCount : r;
}

bool CSprite::NineSliceEnabled() const {
    return nineSlice != nullptr && nineSlice->enabled;
}

void CSprite::Free() {
    FreeVector();
    if (skeleton != nullptr && g_SpriteKindHooks.skeletonFree != nullptr)
        g_SpriteKindHooks.skeletonFree(skeleton);
    skeleton = nullptr;
    if (ownsEntries) FreeLocalEntries();
    ReleaseBitmaps();
    if (sequence != nullptr) GC_RemoveFromRootContainer(sequence);
    sequence = nullptr;
    Sprite_DetachProxy(&proxy);
    nineSlice = nullptr;
    FreeTextures();
    MemoryManager_Free(textures);
    textures = nullptr;
    textureCount = frameCount = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    width = height = 1;
    xOrigin = yOrigin = 0;
    transparent = 1;
    preload = 1;
    smooth = 0;
    bboxMode = SPRITE_BBOX_AUTOMATIC;
    preciseFlag = 1;
    frames = nullptr;
    frameListCount = 0;
    FreeMasks();
    dataFileMasks = nullptr;
    dataFileMaskCount = 0;
    name = nullptr;
    index = 0;
    kind = SPRITE_BITMAP;
}

void CSprite::FreeTextures() {
    for (int32_t i = 0; i < textureCount; ++i) {
        if (textures[i] == -1) continue;
        GR_Texture_Unload(textures[i]);
        textures[i] = -1;
    }
}

void CSprite::SetOrigin() {
    cullRadius = Sprite_CullRadius(xOrigin, yOrigin, width, height);
}

TexturePageEntry* CSprite::FrameEntry(int32_t frame) const {
    if (frames == nullptr || frameCount <= 0) return nullptr;
    const int32_t n = WrapFrame(frame);
    return n < frameListCount ? frames[n] : nullptr;
}

int32_t CSprite::FrameTexture(int32_t frame) const {
    const int32_t n = WrapFrame(frame);
    return textures != nullptr && n < textureCount ? textures[n] : -1;
}

int64_t CSprite::GetTexture(int32_t frame) const {
    if (kind == SPRITE_VECTOR || frameCount <= 0) return -1;
    if (frames != nullptr) {
        TexturePageEntry* entry = FrameEntry(frame);
        return entry != nullptr ? TexturePageEntry_Register(entry) : -1;
    }
    return FrameTexture(frame);
}

int32_t CSprite::GetTextureId(int32_t frame) const {
    if (kind == SPRITE_VECTOR || frameCount <= 0) return -1;
    if (frames != nullptr) {
        const TexturePageEntry* entry = FrameEntry(frame);
        return entry != nullptr ? entry->texture : -1;
    }
    return FrameTexture(frame);
}

void CSprite::InitTexture() {
    FreeTextures();
    if (bitmapCount <= 0 || (frames != nullptr && !ownsEntries)) return;
    const int32_t count = frameCount;
    textures = static_cast<int32_t*>(MemoryManager_Realloc(
        textures, sizeof(int32_t) * static_cast<size_t>(std::max(count, 1)), __FILE__, __LINE__));
    textureCount = count;
    for (int32_t i = 0; i < count; ++i) {
        textures[i] = i < bitmapCount ? GR_Texture_CreateFromBitmap(bitmaps[i]) : -1;
        if (preload && textures[i] != -1) GR_Texture_Preload(textures[i]);
    }
}

CBitmap32* CSprite::MakeBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool directCopy) {
    auto* made = new CBitmap32();
    if (directCopy)
        made->CreateFromIBitmap32(bitmap, transparent, smooth);
    else
        made->CreateFromBitmap(bitmap, transparent, smooth);
    return made;
}

void CSprite::ResizeBitmaps(int32_t count) {
    if (count <= bitmapCount) {
        for (int32_t i = count; i < bitmapCount; ++i)
            delete bitmaps[i];
        bitmapCount = count;
        return;
    }
    auto* grown = static_cast<CBitmap32**>(
        MemoryManager_Realloc(bitmaps, sizeof(CBitmap32*) * static_cast<size_t>(count), __FILE__, __LINE__));
    if (grown == nullptr) return; // the list keeps its size
    bitmaps = grown;
    for (int32_t i = bitmapCount; i < count; ++i)
        bitmaps[i] = nullptr;
    bitmapCount = count;
}

void CSprite::ReleaseBitmaps() {
    ResizeBitmaps(0);
    MemoryManager_Free(bitmaps);
    bitmaps = nullptr;
}

void CSprite::RebuildFromBitmaps() {
    InitTexture();
    InitLocalTPE();
    UpdateBounds();
    CreateMasks();
}

void CSprite::Assign(const CSprite* source) {
    if (source == nullptr || source == this || source->kind != SPRITE_BITMAP) return;
    Free();
    width = source->width;
    height = source->height;
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    preciseFlag = source->preciseFlag;
    xOrigin = source->xOrigin;
    yOrigin = source->yOrigin;
    frameCount = source->frameCount;
    cullRadius = source->cullRadius;
    if (!source->ownsEntries) {
        frames = source->frames;
        frameListCount = source->frameListCount;
    }
    // Masks stored in the game data image live as long as it and are shared like its frames; without
    // them a copy of a loaded precise sprite would collide as its whole box.
    if (source->dataFileMaskCount > 0) {
        dataFileMasks = source->dataFileMasks;
        dataFileMaskCount = source->dataFileMaskCount;
        separateMasks = source->separateMasks;
    }
    ResizeBitmaps(source->bitmapCount);
    for (int32_t i = 0; i < bitmapCount; ++i) {
        bitmaps[i] = new CBitmap32();
        if (source->bitmaps[i] != nullptr) bitmaps[i]->CBitmap32Copy(*source->bitmaps[i]);
    }
    InitTexture();
    if (source->frames == nullptr || source->ownsEntries) InitLocalTPE();
    CreateMasks();
    if (const CNineSliceData* from = source->nineSlice) {
        auto* copy = new CNineSliceData();
        copy->left = from->left;
        copy->top = from->top;
        copy->right = from->right;
        copy->bottom = from->bottom;
        copy->enabled = from->enabled;
        std::memcpy(copy->tileModes, from->tileModes, sizeof copy->tileModes);
        copy->changed = 1;
        SetNineSlice(copy);
    }
}

void CSprite::Merge(const CSprite* source) {
    if (source == nullptr) return;
    if (frameCount == 0) {
        width = source->width;
        height = source->height;
    }
    if (bitmaps == nullptr) {
        Code_RaiseError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->bitmaps == nullptr) {
        Code_RaiseError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    const int32_t added = std::min(source->frameCount, source->bitmapCount);
    const int32_t first = bitmapCount;
    ResizeBitmaps(first + added);
    for (int32_t i = 0; i < added; ++i) {
        auto* copy = new CBitmap32();
        if (source->bitmaps[i] != nullptr) copy->CBitmap32Copy(*source->bitmaps[i]);
        copy->Resize(width, height);
        bitmaps[first + i] = copy;
    }
    frameCount += added;
    RebuildFromBitmaps();
}

void CSprite::AddFromSurface(TBitmap* bitmap, bool transparentFrame, bool smoothFrame, bool directCopy) {
    if (bitmap == nullptr) return;
    if (frameCount == 0) {
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
    }
    ++frameCount;
    ResizeBitmaps(frameCount);
    CBitmap32* made = MakeBitmap(bitmap, transparentFrame, smoothFrame, directCopy);
    made->Resize(width, height);
    delete bitmaps[frameCount - 1];
    bitmaps[frameCount - 1] = made;
    if (ownsEntries) FreeLocalEntries();
    frames = nullptr;
    frameListCount = 0;
    RebuildFromBitmaps();
}

void CSprite::CreateFromSurface(TBitmap* bitmap, bool precise, bool transparentFrame, bool smoothFrame,
                                bool preloadFrame, int32_t originX, int32_t originY, bool directCopy) {
    const char* kept = name;
    const int32_t keptIndex = index;
    Free();
    name = kept;
    index = keptIndex;
    if (bitmap == nullptr) return;
    frameCount = 1;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    bboxMode = SPRITE_BBOX_AUTOMATIC;
    preciseFlag = precise;
    transparent = transparentFrame;
    smooth = smoothFrame;
    preload = preloadFrame;
    xOrigin = originX;
    yOrigin = originY;
    ResizeBitmaps(1);
    bitmaps[0] = MakeBitmap(bitmap, transparentFrame, smoothFrame, directCopy);
    RebuildFromBitmaps();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
    if (source == nullptr || source->frameCount <= 0) return;
    if (frames != nullptr && !ownsEntries) {
        Code_RaiseError(
            "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->frames != nullptr && !source->ownsEntries) {
        Code_RaiseError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    for (int32_t i = 0; i < std::min(frameCount, bitmapCount); ++i) {
        const int32_t from = i % source->frameCount;
        if (bitmaps[i] != nullptr && from < source->bitmapCount)
            bitmaps[i]->SetAlphaFrom(source->bitmaps[from]);
    }
    InitTexture();
    InitLocalTPE();
}

void CSprite::SetNineSlice(CNineSliceData* setting) {
    nineSlice = setting;
    if (setting == nullptr) {
        Sprite_DetachProxy(&proxy);
        return;
    }
    if (proxy == nullptr) proxy = new Sprite_GCProxy(this);
    GC_WriteBarrier(proxy, setting);
}
