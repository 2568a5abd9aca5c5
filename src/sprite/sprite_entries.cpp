#include "sprite/sprite_entries.h"

#include "base/memory/memory_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cstdint>

namespace {

// An entry's texture field: the low 16 bits of the texture id.
int16_t EntryTexture(int32_t id) {
    return static_cast<int16_t>(static_cast<uint16_t>(id & 0xFFFF));
}

// An entry's position or size field. Entries hold signed 16-bit values: a bitmap made at run time may be
// wider or taller than that, and its entry then stops at the largest value rather than wrapping to a
// negative size.
int16_t EntryField(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, 0, INT16_MAX));
}

} // namespace

void CSprite::FreeLocalEntries() {
    for (int32_t i = 0; i < localEntryCount; ++i) {
        if (frames[i] == nullptr) continue;
        TexturePageEntry_Forget(frames[i]);
        MemoryManager_Free(frames[i]);
    }
    MemoryManager_Free(frames);
    frames = nullptr;
    frameListCount = 0;
    localEntryCount = 0;
    ownsEntries = 0;
}

bool CSprite::InitLocalTPE() {
    if (frames != nullptr && !ownsEntries) return true;
    if (ownsEntries) FreeLocalEntries();
    frames = static_cast<TexturePageEntry**>(
        MemoryManager_Alloc(sizeof(TexturePageEntry*) * static_cast<size_t>(bitmapCount), __FILE__, __LINE__, true));
    ownsEntries = 1;
    localEntryCount = frameListCount = 0;
    // The counts follow the entries made: memory refused for the list or an entry leaves the frames
    // from there on without one, as frames past the list are.
    if (frames == nullptr) return bitmapCount <= 0;
    for (int32_t i = 0; i < bitmapCount; ++i) {
        const int16_t w = EntryField(bitmaps[i] != nullptr ? bitmaps[i]->GetWidth() : 0);
        const int16_t h = EntryField(bitmaps[i] != nullptr ? bitmaps[i]->GetHeight() : 0);
        const int32_t texture = i < textureCount ? textures[i] : -1;
        auto* entry = static_cast<TexturePageEntry*>(
            MemoryManager_Alloc(sizeof(TexturePageEntry), __FILE__, __LINE__, false));
        if (entry == nullptr) return false;
        *entry = {0, 0, w, h, 0, 0, w, h, w, h, EntryTexture(texture)};
        frames[i] = entry;
        localEntryCount = frameListCount = i + 1;
        TexturePageEntry_Register(entry);
    }
    return true;
}

void Sprite_SetEntryTexture(TexturePageEntry* entry, int32_t texture) {
    entry->texture = EntryTexture(texture);
}

void Sprite_TrimEntry(TexturePageEntry* entry, const BitmapRect& opaque, bool any) {
    if (!any) {
        entry->xOffset = entry->yOffset = 0;
        entry->targetWidth = entry->targetHeight = 1;
        return;
    }
    // The opaque bounds are pixel positions inside the frame.
    const auto left = static_cast<int64_t>(opaque.left), top = static_cast<int64_t>(opaque.top);
    const int16_t l = EntryField(left), t = EntryField(top);
    entry->x = entry->xOffset = l;
    entry->y = entry->yOffset = t;
    entry->width = entry->targetWidth = EntryField(static_cast<int64_t>(opaque.right) - left + 1);
    entry->height = entry->targetHeight = EntryField(static_cast<int64_t>(opaque.bottom) - top + 1);
}

void Sprite_RestoreEntryScale(TexturePageEntry* entry, const TexturePageEntry& loaded) {
    int32_t ratio = loaded.width > 0 ? loaded.targetWidth / loaded.width : 1;
    if (ratio < 1) ratio = 1;
    entry->targetWidth = EntryField(int64_t{entry->targetWidth} * ratio);
    entry->targetHeight = EntryField(int64_t{entry->targetHeight} * ratio);
    entry->boundingWidth = entry->targetWidth;
    entry->boundingHeight = entry->targetHeight;
}
