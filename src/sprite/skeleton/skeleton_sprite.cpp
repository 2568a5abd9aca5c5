/*
 * Builds, reads and frees the records behind skeleton sprites, either from an atlas and JSON file
 * pair or from a block of game data. Both ways create the atlas first, then the JSON reader over
 * it, then the skeleton data, and a step that fails leaves the later members null. While the kit
 * creates an atlas it calls back into the texture hook, which takes no source argument, so each
 * load sets up the shared g_source beforehand to say where page textures come from. The same state
 * carries the flag that lets the dispose hook release page textures. Reader errors are kept in one
 * shared string that the next load clears.
 */
#include "sprite/skeleton/skeleton_sprite.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/png_decode.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "platform/skeleton/skeleton_clipper.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_text.h"
#include "sprite/sprite_hooks.h"
#include "sprite/sprite_table.h"

#include <cstring>

namespace {

// Where the pages of the atlas being read take their textures from: the sprite's entries (data-file
// load) or their image files (count 0).
struct SkeletonTextureSource {
    // Parallel arrays: index i in each describes the same page. They stay allocated between loads,
    // so a later block of equal or smaller page count reuses them.
    TexturePageEntry** entries = nullptr;
    uint32_t* widths = nullptr;
    uint32_t* heights = nullptr;
    uint32_t* words = nullptr;
    uint32_t capacity = 0;
    // Rows filled for the current load, at most capacity. The value also picks the branch in
    // SkeletonKit_CreateTexture, so a table load must set at least 1.
    uint32_t count = 0;
    // The row the next created page takes; it moves on once per page and stops at the last row.
    uint32_t next = 0;
    // True only while SkeletonSprite_CreateAtlas or SkeletonSprite_DisposeAtlas runs; outside them
    // the dispose hook does nothing.
    bool unloadAllowed = false;
};

SkeletonTextureSource g_source;
SkString g_lastError;

// False, with the array as it was, when the memory is refused.
template <typename T> bool Grow(T*& array, uint32_t capacity) {
    T* grown = static_cast<T*>(MemoryManager_Realloc(array, sizeof(T) * capacity, __FILE__, __LINE__));
    if (grown == nullptr) return false;
    array = grown;
    return true;
}

// False when the memory is refused: the capacity then stays what all four arrays hold.
bool EnsureCapacity(uint32_t count) {
    if (count <= g_source.capacity) return true;
    // If a later array is refused, the earlier ones are already longer while capacity keeps the
    // old count; that is harmless, as the next call just resizes them again.
    if (!Grow(g_source.entries, count) || !Grow(g_source.widths, count) || !Grow(g_source.heights, count) ||
        !Grow(g_source.words, count))
        return false;
    g_source.capacity = count;
    return true;
}

// Reads the atlas and the skeleton from texts (each NUL-terminated within its length).
void ReadTexts(CSkeletonSprite* record, const char* atlasText, uint32_t atlasLength, const char* skeletonText,
               uint32_t skeletonLength, const char* folder) {
    SkString error;
    record->atlas = SkeletonSprite_CreateAtlas(atlasText, static_cast<int32_t>(atlasLength), folder, &error);
    if (record->atlas == nullptr) {
        g_lastError = error;
        DebugConsole().Output("Error: %s\n", error.c_str());
        return;
    }
    // The reader stays in the record even when reading fails: its error text is read below, and
    // Free disposes it.
    record->json = SkSkeletonJson_Create(record->atlas);
    record->data = SkSkeletonJson_ReadData(record->json, skeletonText, skeletonLength);
    if (record->data == nullptr) {
        g_lastError = record->json->error;
        DebugConsole().Output("Error: %s\n", record->json->error.c_str());
    }
}

} // namespace

SkAtlas* SkeletonSprite_CreateAtlas(const char* text, int32_t length, const char* folder, SkString* error) {
    // A refused atlas is disposed inside the kit: what its pages made goes with it.
    g_source.unloadAllowed = true;
    SkAtlas* atlas = SkAtlas_Create(text, length, folder, error);
    // The flag goes back to false, not to its earlier value, so this call and
    // SkeletonSprite_DisposeAtlas must not be nested.
    g_source.unloadAllowed = false;
    return atlas;
}

// Atlases with page textures have to be disposed through here: with the flag off, the hook returns
// before releasing anything.
void SkeletonSprite_DisposeAtlas(SkAtlas* atlas) {
    g_source.unloadAllowed = true;
    SkAtlas_Dispose(atlas);
    g_source.unloadAllowed = false;
}

int32_t SkeletonPage_TextureId(const SkAtlasPage* page) {
    const auto* texture = page != nullptr ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
    if (texture == nullptr) return -1;
    // The entry's texture is looked up at each call, so a page follows its entry when that moves
    // to another texture.
    return texture->entry != nullptr ? texture->entry->texture : texture->textureId;
}

// The pointer is into the shared string, so it is good only until the next load clears or replaces
// it.
const char* SkeletonSprite_LastError() {
    return g_lastError.c_str();
}

bool SkeletonSprite_SplitPath(const char* path, SkString* folder, SkString* name) {
    if (path == nullptr) return false;
    const size_t length = std::strlen(path);
    size_t nameEnd = length;
    bool dotSeen = false;
    // Walks backwards, so the first dot met is the last one in the name. "art/hero.v2.json" gives
    // "art/" and "hero.v2"; in "a.b/hero" the separator comes before any dot, and the name is
    // "hero".
    for (size_t i = length; i-- > 0;) {
        const char c = path[i];
        if (c == '.' && !dotSeen) {
            nameEnd = i;
            dotSeen = true;
        } else if (c == '/' || c == '\\') {
            folder->assign(path, i + 1);
            name->assign(path + i + 1, nameEnd - (i + 1));
            return true;
        }
    }
    return false;
}

// Called by the kit for each atlas page. With a table, the row's size replaces the page's own and
// the path is not used; without one, the PNG at the path is decoded. A failure on the file branch
// returns without attaching a texture object.
void SkeletonKit_CreateTexture(SkAtlasPage* page, const char* path) {
    if (g_source.count != 0) {
        const uint32_t i = g_source.next;
        SkeletonPageTexture* texture = SkNew<SkeletonPageTexture>();
        texture->entry = g_source.entries[i];
        page->width = static_cast<int32_t>(g_source.widths[i]);
        page->height = static_cast<int32_t>(g_source.heights[i]);
        page->rendererObject = texture;
        // With 2 rows, pages 0, 1 and 2 take rows 0, 1 and 1.
        if (g_source.next < g_source.count - 1) ++g_source.next;
        return;
    }
    uint32_t size = 0;
    MemoryManagerPtr<uint8_t> file(Sprite_ReadFile(path, &size));
    if (file == nullptr) return;
    int width = 0, height = 0;
    MemoryManagerPtr<uint8_t> pixels(ReadPNGFile(file.get(), size, &width, &height, false));
    if (pixels == nullptr) return;
    // Made before the texture, so that a texture page is never made without the object that frees it.
    SkOwned<SkeletonPageTexture> texture(SkNew<SkeletonPageTexture>());
    const int id = GR_Texture_CreateFromRGBA(page->width, page->height, pixels.get(), width * height * 4);
    if (id < 0) return;
    texture->textureId = id;
    page->rendererObject = texture.release();
    page->width = width;
    page->height = height;
}

void SkeletonKit_DisposeTexture(SkAtlasPage* page) {
    if (!g_source.unloadAllowed || page->rendererObject == nullptr) return;
    auto* texture = static_cast<SkeletonPageTexture*>(page->rendererObject);
    // A page drawing from an entry keeps textureId at -1, so the entry's texture is left alone and
    // only the wrapper is deleted.
    if (texture->textureId != -1 && !texture->custom) GR_Texture_Unload(texture->textureId);
    SkDelete(texture);
    page->rendererObject = nullptr;
}

CSkeletonSprite* CSkeletonSprite::CreateFromFile(const char* path) {
    // Owned here until it is whole: a refused request frees what was made.
    SkOwned<CSkeletonSprite, &CSkeletonSprite::Free> record(SkNew<CSkeletonSprite>());
    SkString folder, name;
    if (!SkeletonSprite_SplitPath(path, &folder, &name)) return record.release();
    // An earlier block load leaves a count above 0, which would send the pages to its old table
    // instead of their image files.
    g_source.count = 0;
    // A load that fails leaves the record not valid, which the caller tells by it.
    (void)record->LoadFiles(name.c_str(), folder.c_str());
    return record.release();
}

bool CSkeletonSprite::LoadFiles(const char* name, const char* folder) {
    g_lastError.clear();
    SkString atlasPath(folder), jsonPath(folder);
    atlasPath += name, atlasPath += ".atlas";
    jsonPath += name, jsonPath += ".json";
    uint32_t atlasSize = 0, jsonSize = 0;
    MemoryManagerPtr<uint8_t> atlasText(Sprite_ReadFile(atlasPath.c_str(), &atlasSize));
    MemoryManagerPtr<uint8_t> jsonText(Sprite_ReadFile(jsonPath.c_str(), &jsonSize));
    // An unread file fails with the last error still empty; only atlas and JSON reader errors fill
    // it.
    if (atlasText == nullptr || jsonText == nullptr) return false;
    SkString error;
    atlas = SkeletonSprite_CreateAtlas(reinterpret_cast<const char*>(atlasText.get()), static_cast<int32_t>(atlasSize),
                                       folder, &error);
    if (atlas == nullptr) {
        g_lastError = error;
        DebugConsole().Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!atlas->regions.empty())
        DebugConsole().Output("First region name: %s, x: %d, y: %d\n", atlas->regions[0]->name.c_str(),
                              atlas->regions[0]->x, atlas->regions[0]->y);
    DebugConsole().Output("First page name: %s, size: %d, %d\n", atlas->pages[0]->name.c_str(),
                          atlas->pages[0]->width, atlas->pages[0]->height);
    json = SkSkeletonJson_Create(atlas);
    data = SkSkeletonJson_ReadData(json, reinterpret_cast<const char*>(jsonText.get()), jsonSize);
    if (data == nullptr) {
        g_lastError = json->error;
        DebugConsole().Output("Error: %s\n", json->error.c_str());
        return false;
    }
    if (data->defaultSkin != nullptr) DebugConsole().Output("Default skin name: %s\n", data->defaultSkin->name.c_str());
    return true;
}

// Returns a record even when the load fails, so the caller must test IsValid and free it if that
// is false.
CSkeletonSprite* CSkeletonSprite::CreateFromBlock(const SkeletonSource& source) {
    g_lastError.clear();
    // Owned here until it is whole: a refused request frees what was made.
    SkOwned<CSkeletonSprite, &CSkeletonSprite::Free> record(SkNew<CSkeletonSprite>());
    const bool paged = source.version == 2 || source.version == 3;
    const uint32_t pages = paged ? source.pageRecordCount : 1;
    if (!EnsureCapacity(pages > 0 ? pages : 1)) {
        g_lastError = "Out of memory";
        return record.release();
    }
    // Every entry is written for this load: a page without one draws nothing rather than from a page
    // of an earlier sprite.
    for (uint32_t i = 0; i < g_source.capacity; ++i)
        g_source.entries[i] = nullptr;
    // The previous load left this on a later row.
    g_source.next = 0;
    if (!paged) {
        g_source.count = 1;
        g_source.words[0] = source.words[0];
        g_source.widths[0] = source.words[1];
        g_source.heights[0] = source.words[2];
    } else {
        g_source.count = pages;
        for (uint32_t i = 0; i < pages; ++i) {
            // Each page record is 12 bytes, three 32-bit words, so page 2 starts at byte 24. The
            // words are copied out because a byte pointer need not be aligned for them.
            const uint8_t* page = source.pageRecords + i * 12;
            uint32_t words[3];
            std::memcpy(words, page, sizeof words);
            g_source.widths[i] = words[0];
            g_source.heights[i] = words[1];
            g_source.words[i] = words[2];
            // With 3 pages and 2 frames, page 2 gets a null entry but keeps its size.
            g_source.entries[i] = static_cast<int32_t>(i) < source.frameCount ? source.frames[i] : nullptr;
        }
        if (pages == 0) { // an atlas page still needs a row of the table
            // A count of 0 would make the texture hook read image files.
            g_source.count = 1;
            g_source.widths[0] = g_source.heights[0] = g_source.words[0] = 0;
        }
    }
    // Unscrambled copies, each with a NUL after its length.
    SkString skeleton(reinterpret_cast<const char*>(source.skeletonText), source.skeletonLength);
    SkString atlasText(reinterpret_cast<const char*>(source.atlasText), source.atlasLength);
    // Works in place over the text's length only, so the terminating NUL is untouched.
    SkeletonText_Unscramble(reinterpret_cast<uint8_t*>(skeleton.data()), skeleton.size());
    SkeletonText_Unscramble(reinterpret_cast<uint8_t*>(atlasText.data()), atlasText.size());
    ReadTexts(record.get(), atlasText.c_str(), static_cast<uint32_t>(atlasText.size()), skeleton.c_str(),
              static_cast<uint32_t>(skeleton.size()), "");
    return record.release();
}

void CSkeletonSprite::Free(CSkeletonSprite* record) {
    if (record == nullptr) return;
    // Instances' records and skin objects point into the data.
    Skeleton_ForgetData(record->data);
    // The data and the reader go before the atlas they were built over. A load that stopped early
    // brings null members here.
    SkSkeletonData_Dispose(record->data);
    SkSkeletonJson_Dispose(record->json);
    SkClipper_Dispose(record->clipper);
    SkeletonSprite_DisposeAtlas(record->atlas);
    SkDelete(record);
}

int32_t CSkeletonSprite::GetTexture(int32_t page) const {
    if (atlas == nullptr || atlas->pages.empty()) return -1;
    // Negative numbers fall back to the first page too: with 2 pages, both -1 and 5 give page 0.
    if (page < 0 || page >= static_cast<int32_t>(atlas->pages.size())) page = 0;
    return SkeletonPage_TextureId(atlas->pages[static_cast<size_t>(page)]);
}

int32_t CSkeletonSprite::GetPageCount() const {
    return atlas != nullptr ? static_cast<int32_t>(atlas->pages.size()) : 0;
}
