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
#include "sprite/sprite_entries.h"
#include "sprite/sprite_gc_proxy.h"
#include "sprite/sprite_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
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

bool CSprite::InitTexture() {
    FreeTextures();
    if (bitmapCount <= 0 || (frames != nullptr && !ownsEntries)) return true;
    const int32_t count = frameCount;
    // A list that memory refuses leaves the old one, every id -1: the frames stay without textures.
    auto* list = static_cast<int32_t*>(MemoryManager_Realloc(
        textures, sizeof(int32_t) * static_cast<size_t>(std::max(count, 1)), __FILE__, __LINE__));
    if (list == nullptr) return false;
    textures = list;
    textureCount = count;
    // Every id -1 first, so that a texture whose making raises leaves no id that was never made.
    std::fill(textures, textures + count, -1);
    bool made = true;
    for (int32_t i = 0; i < count; ++i) {
        const CBitmap32* bitmap = i < bitmapCount ? bitmaps[i] : nullptr;
        textures[i] = GR_Texture_CreateFromBitmap(bitmap);
        if (textures[i] == -1 && bitmap != nullptr && bitmap->IsValid()) made = false;
        if (preload && textures[i] != -1) GR_Texture_Preload(textures[i]);
    }
    if (ownsEntries)
        for (int32_t i = 0; i < localEntryCount; ++i)
            if (frames[i] != nullptr) Sprite_SetEntryTexture(frames[i], i < textureCount ? textures[i] : -1);
    return made;
}

std::unique_ptr<CBitmap32> CSprite::MakeBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool directCopy) {
    // Owned from the start: a refusal that raises while the pixels are made keeps nothing.
    auto made = std::make_unique<CBitmap32>();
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

bool CSprite::RebuildFromBitmaps() {
    if (!InitLocalTPE()) return false;
    UpdateBounds();
    return CreateMasks() && InitTexture();
}

void CSprite::SwapContent(CSprite& other) {
    SwapDrawn(other);
    SwapShape(other);
    std::swap(skeleton, other.skeleton);
    std::swap(dataFileMasks, other.dataFileMasks);
    std::swap(vectorShapes, other.vectorShapes);
    std::swap(vectorData, other.vectorData);
    std::swap(sequence, other.sequence);
    std::swap(nineSlice, other.nineSlice);
    std::swap(proxy, other.proxy);
    std::swap(vectorShapeCount, other.vectorShapeCount);
    std::swap(bboxMode, other.bboxMode);
    std::swap(xOrigin, other.xOrigin);
    std::swap(yOrigin, other.yOrigin);
    std::swap(dataFileMaskCount, other.dataFileMaskCount);
    std::swap(kind, other.kind);
    std::swap(preciseFlag, other.preciseFlag);
    std::swap(transparent, other.transparent);
    std::swap(smooth, other.smooth);
    std::swap(preload, other.preload);
    if (proxy != nullptr) proxy->sprite = this;
    if (other.proxy != nullptr) other.proxy->sprite = &other;
}

void CSprite::SwapDrawn(CSprite& other) {
    std::swap(bitmapCount, other.bitmapCount);
    std::swap(bitmaps, other.bitmaps);
    std::swap(textureCount, other.textureCount);
    std::swap(textures, other.textures);
    std::swap(frames, other.frames);
    std::swap(frameListCount, other.frameListCount);
    std::swap(localEntryCount, other.localEntryCount);
    std::swap(ownsEntries, other.ownsEntries);
}

void CSprite::SwapShape(CSprite& other) {
    std::swap(runtimeMaskCount, other.runtimeMaskCount);
    std::swap(runtimeMasks, other.runtimeMasks);
    std::swap(ownsMasks, other.ownsMasks);
    std::swap(bboxLeft, other.bboxLeft);
    std::swap(bboxTop, other.bboxTop);
    std::swap(bboxRight, other.bboxRight);
    std::swap(bboxBottom, other.bboxBottom);
    std::swap(frameCount, other.frameCount);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(cullRadius, other.cullRadius);
}

void CSprite::CopySettings(const CSprite& from) {
    kind = from.kind;
    bboxMode = from.bboxMode;
    bboxLeft = from.bboxLeft;
    bboxTop = from.bboxTop;
    bboxRight = from.bboxRight;
    bboxBottom = from.bboxBottom;
    xOrigin = from.xOrigin;
    yOrigin = from.yOrigin;
    preciseFlag = from.preciseFlag;
    transparent = from.transparent;
    smooth = from.smooth;
    preload = from.preload;
    separateMasks = from.separateMasks;
}

CSprite::SharedBitmaps::~SharedBitmaps() {
    for (int32_t i = 0; i < keep && i < record.bitmapCount; ++i)
        record.bitmaps[i] = nullptr;
}

bool CSprite::Assign(const CSprite* source) {
    if (source == nullptr || source == this || source->kind != SPRITE_BITMAP) return true;
    // The copy is made aside and takes this sprite's place only when whole; the old content goes with
    // the record aside.
    CSprite made;
    made.separateMasks = separateMasks;
    if (!made.CopyFrom(source)) return false;
    SwapContent(made);
    separateMasks = made.separateMasks;
    return true;
}

bool CSprite::CopyFrom(const CSprite* source) {
    SpriteBitmaps copies;
    copies.reserve(static_cast<size_t>(std::max(source->bitmapCount, 0)));
    for (int32_t i = 0; i < source->bitmapCount; ++i) {
        copies.push_back(std::make_unique<CBitmap32>());
        const CBitmap32* bitmap = source->bitmaps[i];
        if (bitmap == nullptr || !bitmap->IsValid()) continue;
        copies.back()->CBitmap32Copy(*bitmap);
        if (!copies.back()->IsValid()) return false;
    }
    CBitmap32** list = ListWith(0, copies);
    if (list == nullptr && !copies.empty()) return false;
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
    if ((source->frames == nullptr || source->ownsEntries) && !InitLocalTPE()) return false;
    if (!CreateMasks()) return false;
    if (const CNineSliceData* slices = source->nineSlice) {
        auto* copy = new CNineSliceData();
        copy->left = slices->left;
        copy->top = slices->top;
        copy->right = slices->right;
        copy->bottom = slices->bottom;
        copy->enabled = slices->enabled;
        std::memcpy(copy->tileModes, slices->tileModes, sizeof copy->tileModes);
        copy->changed = 1;
        SetNineSlice(copy);
    }
    // The textures last: a refusal before them takes no texture slot.
    return InitTexture();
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
    // The frames are rebuilt on a record aside that shares the kept bitmaps; they swap in only when
    // whole, so a refusal leaves the sprite (and the texture table) as it was.
    const int32_t keep = bitmapCount;
    const TextureSlotsTaken slots;
    CSprite aside;
    SharedBitmaps shared{aside, keep};
    aside.bitmaps = ListWith(keep, copies);
    if (aside.bitmaps == nullptr && keep + added > 0) return;
    aside.bitmapCount = keep + added;
    aside.frameCount = frameCount + added;
    aside.width = width;
    aside.height = height;
    aside.CopySettings(*this);
    if (!aside.RebuildFromBitmaps())
        return Code_RaiseErrorText("Out of memory: sprite_merge textures not made");
    kept.made = true;
    SwapDrawn(aside);
    SwapShape(aside);
}

void CSprite::AddFromSurface(TBitmap* bitmap, bool transparentFrame, bool smoothFrame, bool directCopy) {
    if (bitmap == nullptr) return;
    const int32_t frameWidth = frameCount == 0 ? bitmap->GetWidth() : width;
    const int32_t frameHeight = frameCount == 0 ? bitmap->GetHeight() : height;
    // The frame and the longer list are made before anything changes.
    SpriteBitmaps made;
    made.push_back(MakeBitmap(bitmap, transparentFrame, smoothFrame, directCopy));
    if (!Sprite_FrameMade(*bitmap, *made.back())) return;
    made.back()->Resize(frameWidth, frameHeight);
    if (frameWidth > 0 && frameHeight > 0 &&
        (made.back()->GetWidth() != frameWidth || made.back()->GetHeight() != frameHeight))
        return;
    const int32_t keep = frameCount;
    // The frames are rebuilt on a record aside that shares the kept bitmaps; they swap in only when
    // whole, so a refusal leaves the sprite (and the texture table) as it was.
    const TextureSlotsTaken slots;
    CSprite aside;
    SharedBitmaps shared{aside, keep};
    aside.bitmaps = ListWith(keep, made);
    if (aside.bitmaps == nullptr) return;
    aside.bitmapCount = keep + 1;
    aside.frameCount = keep + 1;
    aside.width = frameWidth;
    aside.height = frameHeight;
    aside.CopySettings(*this);
    if (!aside.RebuildFromBitmaps())
        return Code_RaiseErrorText("Out of memory: sprite_add_from_surface textures not made");
    SwapDrawn(aside);
    SwapShape(aside);
}

bool CSprite::CreateFromSurface(TBitmap* bitmap, bool precise, bool transparentFrame, bool smoothFrame,
                                bool preloadFrame, int32_t originX, int32_t originY, bool directCopy) {
    // The new content is made aside and takes the sprite's place only when whole; the old content goes
    // with the record aside. Without a bitmap the sprite is only emptied.
    CSprite made;
    if (bitmap != nullptr) {
        SpriteBitmaps frame;
        frame.push_back(MakeBitmap(bitmap, transparentFrame, smoothFrame, directCopy));
        if (!Sprite_FrameMade(*bitmap, *frame.back())) return false;
        if (!made.ReplaceBitmaps(frame)) return false;
        made.frameCount = 1;
        made.width = bitmap->GetWidth();
        made.height = bitmap->GetHeight();
        made.bboxMode = SPRITE_BBOX_AUTOMATIC;
        made.preciseFlag = precise;
        made.transparent = transparentFrame;
        made.smooth = smoothFrame;
        made.preload = preloadFrame;
        made.xOrigin = originX;
        made.yOrigin = originY;
        if (!made.RebuildFromBitmaps()) return false;
    }
    SwapContent(made);
    return true;
}

namespace {

constexpr const char* kAlphaRefused = "Out of memory: sprite_set_alpha_from_sprite textures not made";

} // namespace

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
    // The frames take their alpha on copies, whose textures and entries are made aside; all swap in only
    // when whole, so a refusal leaves the sprite as it was.
    SpriteBitmaps copies;
    copies.reserve(static_cast<size_t>(std::max(bitmapCount, 0)));
    for (int32_t i = 0; i < bitmapCount; ++i) {
        copies.push_back(nullptr);
        if (bitmaps[i] == nullptr) continue;
        copies.back() = std::make_unique<CBitmap32>();
        if (!bitmaps[i]->IsValid()) continue;
        copies.back()->CBitmap32Copy(*bitmaps[i]);
        if (!copies.back()->IsValid()) return Code_RaiseErrorText(kAlphaRefused);
        const int32_t from = i % source->frameCount;
        if (i < frameCount && from < source->bitmapCount) copies.back()->SetAlphaFrom(source->bitmaps[from]);
    }
    const TextureSlotsTaken slots;
    CSprite aside;
    aside.bitmaps = ListWith(0, copies);
    if (aside.bitmaps == nullptr && bitmapCount > 0) return Code_RaiseErrorText(kAlphaRefused);
    aside.bitmapCount = bitmapCount;
    aside.frameCount = frameCount;
    aside.width = width;
    aside.height = height;
    aside.CopySettings(*this);
    const bool textures = aside.InitTexture();
    const bool entries = aside.InitLocalTPE();
    if (!textures || !entries) return Code_RaiseErrorText(kAlphaRefused);
    SwapDrawn(aside);
}

void CSprite::SetNineSlice(CNineSliceData* setting) {
    if (setting == nullptr) {
        nineSlice = nullptr;
        Sprite_DetachProxy(&proxy);
        return;
    }
    if (proxy == nullptr) {
        // The proxy keeps itself as it is made: its room in the root set is had first, and the setting
        // is attached only once something keeps it.
        if (!GC_ReserveRootContainer(1)) throw std::bad_alloc();
        proxy = new Sprite_GCProxy(this);
    }
    nineSlice = setting;
    GC_WriteBarrier(proxy, setting);
}
