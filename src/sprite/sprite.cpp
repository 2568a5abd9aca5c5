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
#include <memory>
#include <vector>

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
    // A list that memory refuses leaves the old one, every id -1: the frames stay without textures.
    auto* list = static_cast<int32_t*>(MemoryManager_Realloc(
        textures, sizeof(int32_t) * static_cast<size_t>(std::max(count, 1)), __FILE__, __LINE__));
    if (list == nullptr) return;
    textures = list;
    textureCount = count;
    // Every id -1 first, so that a texture whose making raises leaves no id that was never made.
    std::fill(textures, textures + count, -1);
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

CBitmap32** CSprite::ListWith(int32_t keep, SpriteBitmaps& added) const {
    const int64_t count = int64_t{keep} + static_cast<int64_t>(added.size());
    if (count <= 0) return nullptr;
    auto** list = static_cast<CBitmap32**>(
        MemoryManager_Alloc(sizeof(CBitmap32*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    if (list == nullptr) return nullptr;
    for (int32_t i = 0; i < keep && i < bitmapCount; ++i)
        list[i] = bitmaps[i];
    for (size_t i = 0; i < added.size(); ++i)
        list[keep + static_cast<int64_t>(i)] = added[i].release();
    return list;
}

void CSprite::InstallBitmaps(CBitmap32** list, int32_t keep, int32_t count) {
    for (int32_t i = keep; i < bitmapCount; ++i)
        delete bitmaps[i];
    MemoryManager_Free(bitmaps);
    bitmaps = list;
    bitmapCount = count;
}

bool CSprite::ReplaceBitmaps(SpriteBitmaps& made) {
    const int32_t count = static_cast<int32_t>(made.size());
    CBitmap32** list = ListWith(0, made);
    if (list == nullptr && count > 0) return false;
    InstallBitmaps(list, 0, count);
    return true;
}

void CSprite::ReleaseBitmaps() {
    InstallBitmaps(nullptr, 0, 0);
}

void CSprite::RebuildFromBitmaps() {
    InitTexture();
    InitLocalTPE();
    UpdateBounds();
    CreateMasks();
}

void CSprite::Assign(const CSprite* source) {
    if (source == nullptr || source == this || source->kind != SPRITE_BITMAP) return;
    // The copies and their list are made first: memory refused on the way leaves this sprite as it was.
    SpriteBitmaps copies;
    copies.reserve(static_cast<size_t>(std::max(source->bitmapCount, 0)));
    for (int32_t i = 0; i < source->bitmapCount; ++i) {
        copies.push_back(std::make_unique<CBitmap32>());
        const CBitmap32* from = source->bitmaps[i];
        if (from == nullptr || !from->IsValid()) continue;
        copies.back()->CBitmap32Copy(*from);
        if (!copies.back()->IsValid()) return;
    }
    CBitmap32** list = ListWith(0, copies);
    if (list == nullptr && !copies.empty()) return;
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
    InstallBitmaps(list, 0, source->bitmapCount);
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

bool Sprite_FrameMade(const TBitmap& from, const CBitmap32& made) {
    return made.IsValid() || from.GetWidth() <= 0 || from.GetHeight() <= 0;
}

namespace {

// A copy of a frame's bitmap at w x h; a frame without pixels copies as one without pixels. Null when
// memory refused the copy or its resizing.
std::unique_ptr<CBitmap32> SizedCopy(const CBitmap32* frame, int32_t w, int32_t h) {
    auto copy = std::make_unique<CBitmap32>();
    if (frame == nullptr || !frame->IsValid()) return copy;
    copy->CBitmap32Copy(*frame);
    copy->Resize(w, h);
    const bool sized = copy->IsValid() && (w <= 0 || h <= 0 || (copy->GetWidth() == w && copy->GetHeight() == h));
    return sized ? std::move(copy) : nullptr;
}

} // namespace

void CSprite::Merge(const CSprite* source) {
    if (source == nullptr) return;
    // The size a sprite without frames takes stays only when the merge is made.
    struct KeptSize {
        CSprite* sprite;
        int32_t width, height;
        bool made = false;
        ~KeptSize() {
            if (made) return;
            sprite->width = width;
            sprite->height = height;
        }
    } kept{this, width, height};
    if (frameCount == 0) {
        width = source->width;
        height = source->height;
    }
    if (bitmaps == nullptr) {
        kept.made = true;
        Code_RaiseError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->bitmaps == nullptr) {
        kept.made = true;
        Code_RaiseError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    // The copies and the longer list are made before anything changes.
    const int32_t added = std::min(source->frameCount, source->bitmapCount);
    SpriteBitmaps copies;
    for (int32_t i = 0; i < added; ++i) {
        copies.push_back(SizedCopy(source->bitmaps[i], width, height));
        if (copies.back() == nullptr) return;
    }
    if (added > 0) {
        const int32_t first = bitmapCount;
        CBitmap32** list = ListWith(first, copies);
        if (list == nullptr) return;
        InstallBitmaps(list, first, first + added);
    }
    kept.made = true;
    frameCount += added;
    RebuildFromBitmaps();
}

void CSprite::AddFromSurface(TBitmap* bitmap, bool transparentFrame, bool smoothFrame, bool directCopy) {
    if (bitmap == nullptr) return;
    const int32_t frameWidth = frameCount == 0 ? bitmap->GetWidth() : width;
    const int32_t frameHeight = frameCount == 0 ? bitmap->GetHeight() : height;
    // The frame and the longer list are made before anything changes.
    SpriteBitmaps made;
    made.push_back(std::unique_ptr<CBitmap32>(MakeBitmap(bitmap, transparentFrame, smoothFrame, directCopy)));
    if (!Sprite_FrameMade(*bitmap, *made.back())) return;
    made.back()->Resize(frameWidth, frameHeight);
    if (frameWidth > 0 && frameHeight > 0 &&
        (made.back()->GetWidth() != frameWidth || made.back()->GetHeight() != frameHeight))
        return;
    CBitmap32** list = ListWith(frameCount, made);
    if (list == nullptr) return;
    InstallBitmaps(list, frameCount, frameCount + 1);
    width = frameWidth;
    height = frameHeight;
    ++frameCount;
    if (ownsEntries) FreeLocalEntries();
    frames = nullptr;
    frameListCount = 0;
    RebuildFromBitmaps();
}

void CSprite::CreateFromSurface(TBitmap* bitmap, bool precise, bool transparentFrame, bool smoothFrame,
                                bool preloadFrame, int32_t originX, int32_t originY, bool directCopy) {
    // The frame and its list are made before the sprite is emptied.
    SpriteBitmaps made;
    CBitmap32** list = nullptr;
    if (bitmap != nullptr) {
        made.push_back(std::unique_ptr<CBitmap32>(MakeBitmap(bitmap, transparentFrame, smoothFrame, directCopy)));
        if (!Sprite_FrameMade(*bitmap, *made.back())) return;
        list = ListWith(0, made);
        if (list == nullptr) return;
    }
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
    InstallBitmaps(list, 0, 1);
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
