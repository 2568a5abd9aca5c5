/*
 * Keeps the table of texture groups and works out how far each group is loaded. The chunk reader
 * fills the table with page indices, the link step swaps them for texture ids, and the marking
 * step then writes group indices into the page records, so the three have to run in that order.
 * Afterwards a hook installed at start-up reports residency changes, and the page's group
 * recomputes its flags from the page records.
 */
#include "gfx/texture/texture_groups.h"

#include "gfx/device/device_texture.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_load_manager.h"

#include <cstring>
#include <new>

namespace {

std::vector<TextureGroup>& Groups() {
    // Made in place, so the first use asks the heap for nothing (it may come from a release path while a
    // refusal unwinds); never destroyed, so teardown in any order still finds it.
    alignas(std::vector<TextureGroup>) static unsigned char storage[sizeof(std::vector<TextureGroup>)];
    static std::vector<TextureGroup>* const groups = new (storage) std::vector<TextureGroup>;
    return *groups;
}

// A list of the record at offset: its count word, then the entries, all inside the image.
bool ReadAssets(CDataImage& image, uint32_t offset, TextureGroupAssets* list) {
    CDataReader reader = image.At(offset);
    const uint32_t count = reader.Count(4);
    if (image.Failed()) return false;
    list->count = count;
    list->entries = image.Bytes() + reader.Pos();
    return true;
}

// Groups learn of every texture that becomes resident or stops being so.
struct ResidencyHookAtStart {
    ResidencyHookAtStart() { GR_D3D_SetResidencyHook(TextureGroup_NotifyTexture); }
};
// The object holds nothing; it exists so that its constructor installs the hook during static
// initialisation.
const ResidencyHookAtStart g_residencyHookAtStart;

} // namespace

uint32_t TextureGroupAssets::At(uint32_t index) const {
    uint32_t value = 0;
    // Copied bytewise because the entries may sit at an unaligned address in the image. Index 3
    // reads bytes 12 to 15; an index at or past the count answers 0.
    if (index < count) std::memcpy(&value, entries + 4 * static_cast<size_t>(index), 4);
    return value;
}

bool TextureGroup_LoadChunk(CDataReader& body) {
    TextureGroup_Free();
    CDataImage& image = body.Image();
    if (body.U32() > 1) return false;
    const uint32_t count = body.Count(4);
    // Built aside and moved into the table at the end. The old table was emptied on entry, so a
    // failed read leaves no groups rather than half of them.
    std::vector<TextureGroup> groups(count);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        CDataReader record = image.At(body.U32());
        TextureGroup& group = groups[i];
        group.name = record.String();
        group.directory = record.String();
        group.extension = record.String();
        group.loadType = record.I32();
        // Load type 0 starts out as loaded; other groups wait for a status update to set the flag.
        group.loaded = group.loadType == 0;
        TextureGroupAssets pages;
        // A braced list is evaluated left to right, so the four offsets are read in file order:
        // textures, sprites, fonts, tile sets.
        const uint32_t lists[4] = {record.U32(), record.U32(), record.U32(), record.U32()};
        if (image.Failed() || !ReadAssets(image, lists[0], &pages) ||
            !ReadAssets(image, lists[1], &group.sprites) || !ReadAssets(image, lists[2], &group.fonts) ||
            !ReadAssets(image, lists[3], &group.tileSets))
            break;
        group.textures.resize(pages.count);
        for (uint32_t t = 0; t < pages.count; ++t)
            group.textures[t] = static_cast<int32_t>(pages.At(t));
    }
    if (image.Failed()) return false;
    Groups() = std::move(groups);
    return true;
}

void TextureGroup_Free() {
    Groups().clear();
}

int TextureGroup_Count() {
    return static_cast<int>(Groups().size());
}

TextureGroup* TextureGroup_Get(int index) {
    std::vector<TextureGroup>& groups = Groups();
    return index >= 0 && static_cast<size_t>(index) < groups.size() ? &groups[static_cast<size_t>(index)]
                                                                    : nullptr;
}

TextureGroup* TextureGroup_FindByName(const char* name, int* index) {
    if (name == nullptr) return nullptr;
    std::vector<TextureGroup>& groups = Groups();
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].name != nullptr && std::strcmp(groups[i].name, name) == 0) {
            if (index != nullptr) *index = static_cast<int>(i);
            return &groups[i];
        }
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int id) {
    for (TextureGroup& group : Groups())
        for (int32_t texture : group.textures)
            if (texture == id) return &group;
    return nullptr;
}

void TextureGroup_UpdateStatus(int index) {
    TextureGroup* group = TextureGroup_Get(index);
    if (group == nullptr) return;
    // Starts from the complete state and lets pages take it away, which is why an empty group ends
    // up loaded and fetched.
    group->loaded = group->fetched = true;
    group->failed = false;
    for (int32_t id : group->textures) {
        const CTexture* record = GR_Texture_GetInfo(id);
        if (record == nullptr) {
            group->loaded = group->fetched = false;
            return;
        }
        if (record->loadFailed != 0) group->failed = true;
        if (!record->Resident()) {
            group->loaded = group->fetched = false;
            return;
        }
        // A resident page that is not on the GPU clears fetched alone. The loop goes on, since a
        // later page may still clear loaded as well.
        if (!(record->texture->flags & kTextureResident)) group->fetched = false;
    }
}

int TextureGroup_GetStatus(int index) {
    const TextureGroup* group = TextureGroup_Get(index);
    if (group == nullptr) return -1;
    if (group->fetched) return 3;
    // A loaded group answers 2 with or without a request; the request matters for an unloaded one,
    // which turns from 0 to 1.
    if (g_TextureLoadManager.HasGroupRequest(index, false)) return group->loaded ? 2 : 1;
    return group->loaded ? 2 : 0;
}

void TextureGroup_NotifyTexture(int id) {
    if (const CTexture* record = GR_Texture_GetInfo(id)) TextureGroup_UpdateStatus(record->group);
}

// Meant to run once per loaded chunk: the entries are overwritten in place, so a second pass would
// take texture ids for page indices. A listed page whose record is absent becomes -1.
void TextureGroup_LinkTextures() {
    const int pages = Texture_PageCount();
    for (TextureGroup& group : Groups())
        for (int32_t& entry : group.textures)
            if (entry >= 0 && entry < pages) entry = Texture_PageTextureId(entry);
}

// Looks the entries up as texture ids, so the list must have been linked before.
void TextureGroup_MarkInternal() {
    std::vector<TextureGroup>& groups = Groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        const bool internal = groups[i].name != nullptr && std::strncmp(groups[i].name, "__QX__", 6) == 0;
        for (int32_t id : groups[i].textures) {
            if (CTexture* record = GR_Texture_GetInfo(id)) {
                record->group = static_cast<int32_t>(i);
                record->internalGroup = internal;
            }
        }
    }
}
