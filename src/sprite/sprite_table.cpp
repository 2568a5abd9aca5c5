#include "sprite/sprite_table.h"

#include "base/console/console.h"
#include "base/containers/hash.h"
#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/numbers/hash_murmur3.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/conversions/value_convert.h"
#include "sprite/sprite.h"
#include "sprite/sprite_entries.h"
#include "sprite/sprite_hooks.h"
#include "sprite/sprite_integrity.h"
#include "storage/load_save.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// Name keys: the text's 31-bit hash (never 0) finds the slot, the text itself decides.
struct SpriteNameKey {
    static uint32_t Hash(const char* name) {
        const uint32_t hash = Hash_Murmur3(name, std::strlen(name), 0) & 0x7FFFFFFFu;
        return hash != 0 ? hash : 1u;
    }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

using NameHash = CHash<const char*, int32_t, SpriteNameKey>;

struct SpriteTable {
    CSprite** sprites = nullptr;
    char** names = nullptr;
    int32_t count = 0;
    NameHash hash;
    std::vector<TexturePageEntry**> loadedFrameLists;
    // Deleted records, emptied, until the frame's end (Sprite_ReleaseDeleted).
    std::vector<CSprite*> deleted;
    SpriteDownloadStart download = nullptr;
    void (*markInstances)(int32_t index) = nullptr;

    // A hash without its block refuses every name, which the callers answer.
    SpriteTable() { (void)hash.Init(128); }
};

SpriteTable& Table() {
    static auto* table = new SpriteTable;
    return *table;
}

// A copy of the text, or null when no memory is left for it.
char* CopyText(const char* text) {
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

// False, the table as it was, when a list cannot grow.
bool Resize(int32_t count) {
    SpriteTable& table = Table();
    const size_t slots = static_cast<size_t>(count > 0 ? count : 1);
    auto* sprites =
        static_cast<CSprite**>(MemoryManager_Realloc(table.sprites, sizeof(CSprite*) * slots, __FILE__, __LINE__));
    if (sprites == nullptr) return false;
    table.sprites = sprites;
    auto* names = static_cast<char**>(MemoryManager_Realloc(table.names, sizeof(char*) * slots, __FILE__, __LINE__));
    if (names == nullptr) return false;
    table.names = names;
    for (int32_t i = table.count; i < count; ++i) {
        table.sprites[i] = nullptr;
        table.names[i] = nullptr;
    }
    table.count = count;
    return true;
}

// A new slot at the end with a new record named "__newsprite<index>" (not yet in the hash); -1 when no
// memory is left for it. The record and its name are made before the table grows, so that a refusal of
// any of them (the record's raises) leaves the table as it was.
int32_t AppendSlot() {
    SpriteTable& table = Table();
    const int32_t index = table.count;
    auto sprite = std::make_unique<CSprite>();
    char text[256];
    std::snprintf(text, sizeof text, "__newsprite%d", index);
    MemoryManagerPtr<char> name(CopyText(text));
    if (name == nullptr || !Resize(index + 1)) return -1;
    sprite->index = index;
    sprite->name = name.get();
    table.names[index] = name.release();
    table.sprites[index] = sprite.release();
    return index;
}

// Enters the slot's name in the hash; false when the hash cannot take it (memory refused).
bool InsertName(int32_t index) {
    SpriteTable& table = Table();
    return table.names[index] == nullptr || table.hash.Insert(table.names[index], index);
}

// Takes back the slot AppendSlot made last (its record and name released). The lists keep their room:
// taking back needs no memory, so it cannot fail half-way.
void RemoveLastSlot() {
    SpriteTable& table = Table();
    const int32_t index = table.count - 1;
    delete table.sprites[index];
    MemoryManager_Free(table.names[index]);
    table.sprites[index] = nullptr;
    table.names[index] = nullptr;
    table.count = index;
}

// The slot AppendSlot makes (Index() -1 when there was no memory for it), taken back unless kept: a step
// after it that fails or raises leaves no slot, nor its name in the hash once listed. Taking back asks
// for no memory, and neither does releasing the record's content (a destructor that meets a refusal while
// an error unwinds ends the process).
class NewSlot {
  public:
    NewSlot() : m_index(AppendSlot()) {}
    ~NewSlot() {
        if (m_index < 0) return;
        if (m_listed) Sprite_RemoveName(Table().names[m_index]);
        RemoveLastSlot();
    }
    NewSlot(const NewSlot&) = delete;
    NewSlot& operator=(const NewSlot&) = delete;
    int32_t Index() const { return m_index; }
    // The name goes into the hash now (before the record takes content, so that the hash's growth comes
    // before anything that would be hard to take back); false when the hash refused it.
    [[nodiscard]] bool List() {
        m_listed = InsertName(m_index);
        return m_listed;
    }
    // The slot stays; its index.
    int32_t Keep() {
        const int32_t index = m_index;
        m_index = -1;
        return index;
    }

  private:
    int32_t m_index;
    bool m_listed = false;
};

// A copy of a loaded sprite draws from bitmaps of its own, read back from its pages, at the size the pages
// held them; one whose pages cannot be read shares them. False when memory refused its entries or
// textures.
bool OwnPageFrames(CSprite* copy) {
    if (copy->bitmapCount != 0 || !copy->GenerateBitmapData()) return true;
    std::vector<TexturePageEntry> loaded;
    for (int32_t i = 0; i < copy->frameCount && i < copy->frameListCount; ++i)
        loaded.push_back(copy->frames[i] != nullptr ? *copy->frames[i] : TexturePageEntry{});
    copy->frames = nullptr;
    copy->frameListCount = 0;
    if (!copy->InitLocalTPE()) return false;
    for (int32_t i = 0; i < copy->localEntryCount && i < static_cast<int32_t>(loaded.size()); ++i)
        Sprite_RestoreEntryScale(copy->frames[i], loaded[static_cast<size_t>(i)]);
    return copy->InitTexture();
}

// Gives a reloaded record its slot's index and name again.
void Rebind(int32_t index) {
    SpriteTable& table = Table();
    table.sprites[index]->index = index;
    table.sprites[index]->name = table.names[index];
}

bool IsAddress(const char* name) {
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

bool HasExtension(const char* name, const char* extension) {
    const size_t length = std::strlen(name), extensionLength = std::strlen(extension);
    return length >= extensionLength && strcasecmp(name + length - extensionLength, extension) == 0;
}

// Starts the download of an address into the slot; false (with the console line) when none starts.
bool StartDownload(const char* address, int32_t index, int32_t frameCount, bool precise, bool transparent,
                   bool smooth, bool flag3, int32_t xOrigin, int32_t yOrigin, bool placeholder) {
    SpriteTable& table = Table();
    const int32_t flags = (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) | (flag3 ? 8 : 0);
    auto* record = static_cast<SpriteAsyncRecord*>(
        MemoryManager_Alloc(sizeof(SpriteAsyncRecord), __FILE__, __LINE__, false));
    if (record != nullptr) {
        *record = {index, frameCount, xOrigin, yOrigin, flags};
        if (table.download != nullptr && table.download(address, record, placeholder)) return true;
    }
    Sprite_AsyncContextFree(record);
    DebugConsole().Output("Failed to start the download in Sprite_Add %s\n", address);
    return false;
}

} // namespace

CSprite* Sprite_Get(int32_t index) {
    const SpriteTable& table = Table();
    return index >= 0 && index < table.count ? table.sprites[index] : nullptr;
}

bool Sprite_Exists(int32_t index) {
    return Sprite_Get(index) != nullptr;
}

int32_t Sprite_FindByName(const char* name) {
    if (name == nullptr) return -1;
    const NameHash::Element* found = Table().hash.Find(name);
    return found != nullptr ? found->value : -1;
}

const char* Sprite_GetName(int32_t index) {
    const SpriteTable& table = Table();
    if (Sprite_Get(index) == nullptr || table.names[index] == nullptr) return "<undefined>";
    return table.names[index];
}

int32_t Sprite_CountLoaded() {
    const SpriteTable& table = Table();
    int32_t loaded = 0;
    for (int32_t i = 0; i < table.count; ++i)
        loaded += table.sprites[i] != nullptr ? 1 : 0;
    return loaded;
}

int32_t Sprite_Count() {
    return Table().count;
}

int32_t Sprite_AddEmpty() {
    NewSlot slot;
    if (slot.Index() < 0 || !slot.List()) return -1;
    return slot.Keep();
}

bool Sprite_RemoveLast(int32_t index) {
    SpriteTable& table = Table();
    if (index < 0 || index != table.count - 1 || table.sprites[index] == nullptr) return false;
    Sprite_RemoveName(table.names[index]);
    RemoveLastSlot();
    return true;
}

SpriteAsyncRecord* Sprite_AddEmptyWithInfo(int32_t* index, int32_t xOrigin, int32_t yOrigin, int32_t frameCount,
                                           int32_t flags) {
    auto* record = static_cast<SpriteAsyncRecord*>(
        MemoryManager_Alloc(sizeof(SpriteAsyncRecord), __FILE__, __LINE__, false));
    if (record == nullptr) {
        *index = -1;
        return nullptr;
    }
    *index = Sprite_AddEmpty();
    if (*index < 0) {
        MemoryManager_Free(record);
        return nullptr;
    }
    *record = {*index, frameCount, xOrigin, yOrigin, flags};
    return record;
}

void Sprite_AsyncContextFree(SpriteAsyncRecord* record) {
    MemoryManager_Free(record);
}

int32_t Sprite_Add(const char* name, int32_t frameCount, bool precise, bool transparent, bool smooth, bool flag3,
                   int32_t xOrigin, int32_t yOrigin, bool placeholder) {
    if (name == nullptr) return -1;
    NewSlot slot;
    const int32_t index = slot.Index();
    // Listed before the record takes content (a download names the slot): a name the hash refuses makes
    // no sprite.
    if (index < 0 || !slot.List()) return -1;
    bool loaded = false;
    if (IsAddress(name)) {
        loaded = StartDownload(name, index, frameCount, precise, transparent, smooth, flag3, xOrigin, yOrigin,
                               placeholder);
        // The download fills this slot whatever follows.
        if (loaded) slot.Keep();
    } else if (Sprite_FileExists(name)) {
        slot.Keep();
        CSprite* sprite = Table().sprites[index];
        loaded = HasExtension(name, ".qxs")
                     ? sprite->LoadVectorFile(name, xOrigin, yOrigin)
                     : sprite->LoadFromFile(name, frameCount, precise, transparent, smooth, xOrigin, yOrigin,
                                            !transparent);
        Rebind(index);
        if (!loaded) Sprite_RemoveLast(index);
    }
    return loaded ? index : -1;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frameCount, bool precise, bool transparent,
                    bool smooth, bool flag3, int32_t xOrigin, int32_t yOrigin) {
    SpriteTable& table = Table();
    if (index < 0 || index >= table.count || name == nullptr) return false;
    if (IsAddress(name)) {
        if (table.sprites[index] == nullptr) table.sprites[index] = new CSprite();
        StartDownload(name, index, frameCount, precise, transparent, smooth, flag3, xOrigin, yOrigin, false);
        return false;
    }
    if (!Sprite_FileExists(name)) return false;
    if (table.sprites[index] == nullptr) table.sprites[index] = new CSprite();
    const bool loaded = table.sprites[index]->LoadFromFile(name, frameCount, precise, transparent, smooth, xOrigin,
                                                           yOrigin, !transparent);
    Rebind(index);
    // The slot's name entered the hash when the slot was made: a refused entry here leaves it there.
    (void)InsertName(index);
    Sprite_MarkInstancesBBoxDirty(index);
    return loaded;
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Get(index);
    if (source == nullptr) return -1;
    // The slot is taken back when a step of the copy fails or raises: a copy that is not whole is not
    // answered, and not listed.
    NewSlot slot;
    const int32_t copyIndex = slot.Index();
    if (copyIndex < 0 || !slot.List()) return -1;
    CSprite* copy = Table().sprites[copyIndex];
    if (!copy->Assign(source) || !OwnPageFrames(copy)) return -1;
    Rebind(copyIndex);
    return slot.Keep();
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    SpriteTable& table = Table();
    const CSprite* from = Sprite_Get(source);
    if (destination < 0 || destination >= table.count || from == nullptr) return false;
    // An empty slot's record joins it only when the copy is whole.
    std::unique_ptr<CSprite> made;
    CSprite* target = table.sprites[destination];
    if (target == nullptr) {
        made = std::make_unique<CSprite>();
        target = made.get();
    }
    if (!target->Assign(from)) return false;
    if (made != nullptr) table.sprites[destination] = made.release();
    Rebind(destination);
    return true;
}

bool Sprite_Delete(int32_t index) {
    SpriteTable& table = Table();
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return false;
    // Engine code may hold the record across the script code that deletes it (a built-in converting a
    // struct argument, a draw running an event): it is emptied now, and deleted once nothing can hold it.
    // The list's room comes first: a refusal leaves the sprite as it was.
    if (table.deleted.size() == table.deleted.capacity())
        table.deleted.reserve(std::max<size_t>(8, table.deleted.capacity() * 2));
    sprite->Free();
    table.deleted.push_back(sprite);
    table.sprites[index] = nullptr;
    if (table.names[index] != nullptr) {
        Sprite_RemoveName(table.names[index]);
        MemoryManager_Free(table.names[index]);
        table.names[index] = nullptr;
    }
    return true;
}

void Sprite_ReleaseDeleted() {
    SpriteTable& table = Table();
    for (CSprite* sprite : table.deleted)
        delete sprite;
    table.deleted.clear();
    if (g_SpriteKindHooks.skeletonReleaseRetired != nullptr) g_SpriteKindHooks.skeletonReleaseRetired();
}

void Sprite_MarkInstancesBBoxDirty(int32_t index) {
    if (Table().markInstances != nullptr) Table().markInstances(index);
}

void Sprite_RemoveName(const char* name) {
    if (name != nullptr) Table().hash.Remove(name);
}

bool Sprite_InitTextures() {
    SpriteTable& table = Table();
    bool made = true;
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.sprites[i] == nullptr) continue;
        const bool textures = table.sprites[i]->InitTexture();
        const bool entries = table.sprites[i]->InitLocalTPE();
        made = made && textures && entries;
    }
    return made;
}

namespace {

void ReleaseAll(bool unloadTexturesFirst) {
    SpriteTable& table = Table();
    if (unloadTexturesFirst)
        for (int32_t i = 0; i < table.count; ++i)
            if (table.sprites[i] != nullptr) table.sprites[i]->FreeTextures();
    for (int32_t i = 0; i < table.count; ++i) {
        delete table.sprites[i];
        MemoryManager_Free(table.names[i]);
    }
    MemoryManager_Free(table.sprites);
    MemoryManager_Free(table.names);
    table.sprites = nullptr;
    table.names = nullptr;
    table.count = 0;
    Sprite_ReleaseDeleted(); // with the skeletons the records above let go of
    // Emptied either way: a hash left without its block refuses every name, which the callers answer.
    (void)table.hash.Init(table.hash.Capacity());
    for (TexturePageEntry** list : table.loadedFrameLists)
        MemoryManager_Free(list);
    table.loadedFrameLists.clear();
}

} // namespace

void Sprite_Free() {
    ReleaseAll(false);
    Sprite_ResetSkeletonErrors();
}

void Sprite_FreeNames() {
    ReleaseAll(true);
}

bool Sprite_SetCount(int32_t count) {
    return Resize(count);
}

bool Sprite_SetSlot(int32_t index, CSprite* sprite, const char* name) {
    SpriteTable& table = Table();
    // The name is copied and listed before the slot changes: a refusal of either leaves the slot as it was.
    MemoryManagerPtr<char> copy(CopyText(name != nullptr ? name : ""));
    if (copy == nullptr || !table.hash.Insert(copy.get(), index)) return false;
    MemoryManager_Free(table.names[index]);
    delete table.sprites[index];
    table.names[index] = copy.release();
    table.sprites[index] = sprite;
    Rebind(index);
    return true;
}

TexturePageEntry** Sprite_NewLoadedFrameList(int32_t count) {
    MemoryManagerPtr<TexturePageEntry*> list(static_cast<TexturePageEntry**>(
        MemoryManager_Alloc(sizeof(TexturePageEntry*) * static_cast<size_t>(count > 0 ? count : 1), __FILE__,
                            __LINE__, true)));
    if (list == nullptr) return nullptr;
    Table().loadedFrameLists.push_back(list.get());
    return list.release();
}

bool Sprite_FileExists(const char* name) {
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

uint8_t* Sprite_ReadFile(const char* name, uint32_t* size) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    return LoadSave_ReadBundleFile(name, size);
}

void Sprite_SetDownloadStart(SpriteDownloadStart start) {
    Table().download = start;
}

void Sprite_SetInstanceMarker(void (*marker)(int32_t index)) {
    Table().markInstances = marker;
}

bool Sprite_AddAsyncDecode(const SpriteAsyncRecord* record, const uint8_t* data, uint32_t size,
                           const char* address) {
    CSprite* sprite = Sprite_Get(record->index);
    if (sprite == nullptr || data == nullptr || size == 0) return false;
    const bool precise = record->flags & 1, transparent = record->flags & 2, smooth = record->flags & 4;
    const bool loaded = sprite->LoadFromImageData(data, size, record->frameCount, precise, transparent, smooth,
                                                  record->xOrigin, record->yOrigin, !transparent);
    if (!loaded) DebugConsole().Output("Failed to decode data in Sprite_Add %s\n", address);
    Rebind(record->index);
    Sprite_MarkInstancesBBoxDirty(record->index);
    return loaded;
}

int Sprite_FirstTexture(int index) {
    const CSprite* sprite = Sprite_Get(index);
    return sprite != nullptr ? sprite->GetTextureId(0) : -1;
}

int32_t Sprite_GetFrameCount(int32_t index) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return 0;
    if (sprite->kind != SPRITE_SKELETON) return sprite->frameCount;
    if (sprite->skeleton == nullptr || g_SpriteKindHooks.skeletonFrameCount == nullptr) return 1;
    // Speed times length, from any speed a script set: a negative or NaN count is no frames.
    return std::max(0, Double_ToInt32(g_SpriteKindHooks.skeletonFrameCount(sprite)));
}

void Sprite_CheckTable(IntegrityReport& report) {
    SpriteTable& table = Table();
    if (table.count < 0 || (table.count > 0 && (table.sprites == nullptr || table.names == nullptr))) {
        report.Broken(-1, "the table counts %d slots without its lists", table.count);
        return;
    }
    for (int32_t i = 0; i < table.count; ++i) {
        const CSprite* sprite = table.sprites[i];
        if (sprite == nullptr) {
            if (table.names[i] != nullptr) report.Broken(i, "empty slot keeps the name \"%s\"", table.names[i]);
            continue;
        }
        if (sprite->index != i) report.Broken(i, "slot's sprite has the index %d", sprite->index);
        if (sprite->name != table.names[i]) report.Broken(i, "slot's sprite does not name the slot's text");
        if (table.names[i] != nullptr && table.hash.Find(table.names[i]) == nullptr)
            report.Broken(i, "slot's name \"%s\" is not in the name hash", table.names[i]);
        Sprite_CheckRecord(report, i, *sprite);
    }
    // Each record is deleted once: by the one slot that holds it, or from the deleted list.
    std::vector<std::pair<const CSprite*, int32_t>> held;
    for (int32_t i = 0; i < table.count; ++i)
        if (table.sprites[i] != nullptr) held.emplace_back(table.sprites[i], i);
    for (const CSprite* sprite : table.deleted)
        held.emplace_back(sprite, -1);
    std::sort(held.begin(), held.end());
    for (size_t i = 1; i < held.size(); ++i) {
        if (held[i].first != held[i - 1].first) continue;
        if (held[i].second < 0)
            report.Broken(-1, "the deleted list holds a record twice");
        else if (held[i - 1].second < 0)
            report.Broken(held[i].second, "slot's sprite is also in the deleted list");
        else
            report.Broken(held[i].second, "slot's sprite is also held by slot %d", held[i - 1].second);
    }
    // The hash's keys are the slots' texts themselves: a key that is not the text of the slot it names
    // points at a text that may be gone.
    table.hash.ForEach([&](const NameHash::Element& element) {
        const int32_t index = element.value;
        if (index < 0 || index >= table.count || table.sprites[index] == nullptr)
            report.Broken(index, "the name hash names slot %d, which holds no sprite", index);
        else if (element.key != table.names[index])
            report.Broken(index, "the name hash's key for the slot is not the slot's text");
    });
}
