/*
 * Keeps two hash tables: one maps a tag's text to its single interned pointer, the other maps an
 * asset key to the list of such pointers. Loading clears both and fills them from the chunk.
 * Run-time calls first intern the caller's texts in the caller's own array, then compare pointers
 * against the lists. The lists belong to the second table and copied texts to a separate array,
 * while chunk texts are borrowed and must stay in memory until the next reset. One ready flag
 * guards both tables, so queries made before anything is loaded or added answer false or null.
 */
#include "builtins/assets/asset_tags.h"

#include "base/console/console.h"
#include "base/containers/hash.h"
#include "base/memory/memory_manager.h"
#include "base/numbers/hash_murmur3.h"
#include "builtins/assets/asset_lookup.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kTagsVersion = 1;
constexpr int32_t kInitialCapacity = 128;
constexpr int32_t kInitialResultSize = 256;

// Hashes and compares by content, so equal texts at different addresses meet in one entry. The
// mask clears the top bit and zero becomes 1: a raw hash of 0x80000000 masks to 0 and is returned
// as 1.
struct TagTextKey {
    static uint32_t Hash(const char* text) {
        const uint32_t hash = Hash_Murmur3(text, std::strlen(text), 0) & 0x7FFFFFFFu;
        return hash != 0 ? hash : 1u;
    }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

// Interned tags: each text is its own key and value.
CHash<const char*, const char*, TagTextKey> s_tags;
// Asset key → tag list.
CHashInt<AssetTagList*> s_assetTags;
// Set once both tables are initialised and cleared by TagManager_Reset; the queries test it before
// touching a table.
bool s_ready = false;

// Texts interned at run time, owned here.
char** s_ownedTexts = nullptr;
int32_t s_ownedCount = 0;
int32_t s_ownedCapacity = 0;

// Frees the list and its pointer array but not the texts, which other lists may share.
void FreeList(AssetTagList* list) {
    if (list == nullptr) return;
    MemoryManager_Free(list->tags);
    MemoryManager_Free(list);
}

struct ListDeleter {
    void operator()(AssetTagList* list) const { FreeList(list); }
};
using OwnedList = std::unique_ptr<AssetTagList, ListDeleter>;

// The tables are ready only with both blocks; false, neither kept, when memory refused one.
bool EnsureTables() {
    if (s_ready) return true;
    if (!s_tags.Init(kInitialCapacity) || !s_assetTags.Init(kInitialCapacity)) {
        s_tags.FreeElements();
        s_assetTags.FreeElements();
        return false;
    }
    // Set last, so a refused Init leaves the flag false and a later call tries again.
    s_ready = true;
    return true;
}

// Makes room in the owned array before copying, so a finished copy has a slot to be recorded in
// and TagManager_Reset can free it. Capacity runs 16, 32, 64 and so on.
char* OwnCopy(const char* text) {
    if (s_ownedCount == s_ownedCapacity) {
        const int32_t capacity = s_ownedCapacity == 0 ? 16 : s_ownedCapacity * 2;
        void* grown = MemoryManager_Realloc(s_ownedTexts, sizeof(char*) * capacity, __FILE__, __LINE__);
        if (grown == nullptr) return nullptr;
        s_ownedTexts = static_cast<char**>(grown);
        s_ownedCapacity = capacity;
    }
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (copy == nullptr) return nullptr;
    // The terminator is not copied: the last of the length + 1 bytes has to come zeroed from the
    // allocation.
    std::memcpy(copy, text, length);
    s_ownedTexts[s_ownedCount++] = copy;
    return copy;
}

// The interned form of text; a text from the game data not yet interned becomes its own entry. Null when
// memory refused its entry.
const char* InternInPlace(const char* text) {
    // The table stores the pointer itself without copying, so text must outlive the entry. Texts
    // passed in by scripts go through OwnCopy instead.
    if (auto* found = s_tags.Find(text)) return found->value;
    return s_tags.Insert(text, text) ? text : nullptr;
}

// Null means the asset has no entry; a list that was emptied is still found.
AssetTagList* FindList(int32_t index, int32_t type) {
    auto* found = s_assetTags.Find(Asset_MakeKey(index, type));
    return found != nullptr ? found->value : nullptr;
}

// Compares addresses, so tag must be an interned pointer; an equal text held elsewhere would not
// match.
bool ListHolds(const AssetTagList* list, const char* tag) {
    for (int32_t i = 0; i < list->count; ++i)
        if (list->tags[i] == tag) return true;
    return false;
}

// With a count of 0 this is false, so a search whose tags are all unknown matches no asset.
bool ListHoldsAny(const AssetTagList* list, const char* const* tags, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (ListHolds(list, tags[i])) return true;
    return false;
}

// A growable result array of the memory manager: 256 entries at first, doubling.
template <typename T> bool Append(T*& items, int32_t& count, int32_t& capacity, T item) {
    // A refused growth returns before items, count or capacity change, so the entries gathered so
    // far stay valid. The 257th item grows the block from 256 to 512.
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? kInitialResultSize : capacity * 2;
        void* block = MemoryManager_Realloc(items, sizeof(T) * grown, __FILE__, __LINE__);
        if (block == nullptr) return false;
        items = static_cast<T*>(block);
        capacity = grown;
    }
    items[count++] = item;
    return true;
}

} // namespace

void TagManager_Reset() {
    if (s_ready) {
        // Lists and table entries go before the owned texts they point to. Pointers obtained from
        // TagManager_GetTags are dead after this.
        s_assetTags.ForEach([](auto& element) { FreeList(element.value); });
        s_assetTags.FreeElements();
        s_tags.FreeElements();
        s_ready = false;
    }
    for (int32_t i = 0; i < s_ownedCount; ++i)
        MemoryManager_Free(s_ownedTexts[i]);
    MemoryManager_Free(s_ownedTexts);
    s_ownedTexts = nullptr;
    s_ownedCount = 0;
    s_ownedCapacity = 0;
}

bool TagManager_Load(CDataReader& body) {
    // The old tags go first, so a load that fails does not bring them back.
    TagManager_Reset();
    CDataImage& image = body.Image();
    if (!EnsureTables()) {
        image.SetFault("no memory for the tag tables");
        return false;
    }
    const uint32_t version = body.U32();
    // Tested before the version is compared, so a failed read is not reported as an unknown
    // version.
    if (body.Failed()) return false;
    if (version != kTagsVersion) {
        ReleaseConsole().Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int>(version),
                                static_cast<int>(kTagsVersion));
        // The tables stay ready but empty, so tags can still be added at run time.
        return false;
    }
    const uint32_t tagCount = body.Count(4);
    for (uint32_t i = 0; i < tagCount && !body.Failed(); ++i) {
        const char* text = body.String();
        if (text != nullptr && InternInPlace(text) == nullptr) image.SetFault("no memory for the tag %s", text);
    }

    const uint32_t assetCount = body.Count(4);
    // Records that share their offsets are held by the load's budget, which every list's count pays.
    for (uint32_t i = 0; i < assetCount && !body.Failed(); ++i) {
        const uint32_t recordOffset = body.U32();
        if (recordOffset == 0) {
            image.SetFault("asset record %u has no offset", i);
            break;
        }
        // A separate reader follows the record, leaving body at the next offset in the asset
        // table.
        CDataReader record = image.At(recordOffset);
        const int32_t key = record.I32();
        const int32_t count = static_cast<int32_t>(record.Count(4));
        if (record.Failed()) break;
        // The list is owned from its first block until the table holds it whole.
        OwnedList list(
            static_cast<AssetTagList*>(MemoryManager_Alloc(sizeof(AssetTagList), __FILE__, __LINE__, true)));
        if (list != nullptr && count > 0) {
            list->tags = static_cast<const char**>(
                MemoryManager_Alloc(sizeof(char*) * count, __FILE__, __LINE__, true));
            if (list->tags != nullptr) list->capacity = count;
        }
        // One test covers both allocations: if the array for 3 tags is refused, capacity is still
        // 0 and differs from 3. A record with no tags passes with 0 on both sides, which relies on
        // the new list coming zeroed.
        if (list == nullptr || list->capacity != count) {
            image.SetFault("no memory for the %d tags of asset %d", count, key);
            break;
        }
        // A record's texts are the tag list's own, so they are interned already; interning them again
        // keeps identity comparison sound for a record that names a text of its own.
        for (int32_t t = 0; t < list->capacity && !image.Failed(); ++t) {
            const char* text = record.String();
            // A skipped text leaves its slot unused, so count can end below capacity.
            if (text == nullptr) continue;
            const char* interned = InternInPlace(text);
            if (interned == nullptr)
                image.SetFault("no memory for the tag %s", text);
            else
                list->tags[list->count++] = interned;
        }
        if (image.Failed()) break;
        // When two records carry the same key, the later list replaces the earlier one.
        if (auto* old = s_assetTags.Find(key)) {
            FreeList(old->value);
            old->value = list.release();
        } else if (s_assetTags.Insert(key, list.get())) {
            // Ownership is given up after the insert has succeeded; until then OwnedList frees the
            // list on a failure or an exception.
            list.release();
        } else {
            image.SetFault("no memory for the tags of asset %d", key);
        }
    }
    return !image.Failed();
}

void TagManager_LoadChunk(CDataReader& body) {
    // A load that fails sets the image's fault (which fails the game's load), except for a version
    // it does not know, which it reports and leaves without tags.
    (void)TagManager_Load(body);
}

// Packing in place works because written never passes i, so no unread text is overwritten. For
// "a", "x", "b" with "x" unknown and add false, the array starts "a", "b" and the answer is 2;
// callers must ignore what lies beyond.
int32_t TagManager_Intern(const char** texts, int32_t count, bool add) {
    if (!EnsureTables()) return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* text = texts[i];
        if (text == nullptr) continue;
        if (auto* found = s_tags.Find(text)) {
            texts[written++] = found->value;
        } else if (add && text[0] != '\0') {
            char* copy = OwnCopy(text);
            // A copy whose insert is refused stays in the owned array and is freed at the next
            // reset.
            if (copy == nullptr || !s_tags.Insert(copy, copy)) continue;
            texts[written++] = copy;
        }
    }
    return written;
}

bool TagManager_AddTags(int32_t index, int32_t type, const char** tags, int32_t count) {
    // The key keeps 24 bits of the index, so -1 would otherwise be stored as index 0xFFFFFF.
    if (index < 0 || !EnsureTables()) return false;
    AssetTagList* list = FindList(index, type);
    // The entry is made before the tags are interned, so a call that adds nothing can still leave
    // the asset with an empty list. The new list's fields are not set here and must come zeroed.
    if (list == nullptr) {
        list =
            static_cast<AssetTagList*>(MemoryManager_Alloc(sizeof(AssetTagList), __FILE__, __LINE__, true));
        if (list == nullptr) return false;
        if (!s_assetTags.Insert(Asset_MakeKey(index, type), list)) {
            FreeList(list);
            return false;
        }
    }
    const int32_t known = TagManager_Intern(tags, count, true);
    // Reserves for the case that no tag is held yet: 3 held and 2 known need 5 slots, even if both
    // turn out to be duplicates. The append loop below therefore needs no bounds check.
    if (list->capacity < list->count + known) {
        const int32_t capacity = list->count + known;
        auto* grown = static_cast<const char**>(
            MemoryManager_Alloc(sizeof(char*) * capacity, __FILE__, __LINE__, true));
        if (grown == nullptr) return false;
        if (list->count > 0) std::memcpy(grown, list->tags, sizeof(char*) * list->count);
        MemoryManager_Free(list->tags);
        list->tags = grown;
        list->capacity = capacity;
    }
    const int32_t before = list->count;
    // Each tag is checked against the list as it grows, so a text passed twice is added once.
    for (int32_t i = 0; i < known; ++i)
        if (!ListHolds(list, tags[i])) list->tags[list->count++] = tags[i];
    return list->count > before;
}

bool TagManager_HasTags(int32_t index, int32_t type, const char** tags, int32_t count, bool all) {
    if (!s_ready) return false;
    const AssetTagList* list = FindList(index, type);
    if (list == nullptr) return false;
    const int32_t known = TagManager_Intern(tags, count, false);
    // A text that was dropped while interning is on no list, so 2 known out of 3 already settles
    // the answer.
    if (all && known < count) return false;
    for (int32_t i = 0; i < known; ++i) {
        const bool held = ListHolds(list, tags[i]);
        if (all && !held) return false;
        if (!all && held) return true;
    }
    // Reaching here means every tag was held when all is set, or none was held otherwise. A count
    // of 0 with all therefore answers true.
    return all;
}

bool TagManager_RemoveTags(int32_t index, int32_t type, const char** tags, int32_t count) {
    if (index < 0 || !s_ready) return false;
    AssetTagList* list = FindList(index, type);
    if (list == nullptr) return false;
    const int32_t known = TagManager_Intern(tags, count, false);
    bool removed = false;
    for (int32_t i = 0; i < known; ++i) {
        for (int32_t at = 0; at < list->count; ++at) {
            if (list->tags[at] != tags[i]) continue;
            // Order is not kept: removing a from a, b, c leaves c, b.
            list->tags[at] = list->tags[list->count - 1];
            --list->count;
            removed = true;
            break;
        }
    }
    return removed;
}

bool TagManager_ClearTags(int32_t index, int32_t type) {
    if (!s_ready) return false;
    AssetTagList* list = FindList(index, type);
    if (list == nullptr) return false;
    // The entry and its array stay, so later additions can reuse the capacity.
    list->count = 0;
    return true;
}

// The list still belongs to the table: TagManager_AddTags may replace its tags array, and a reset
// frees it.
const AssetTagList* TagManager_GetTags(int32_t index, int32_t type) {
    return s_ready ? FindList(index, type) : nullptr;
}

const char** TagManager_FindAssets(const char** tags, int32_t count, int32_t* outCount) {
    *outCount = 0;
    if (!s_ready) return nullptr;
    const int32_t known = TagManager_Intern(tags, count, false);
    const char** names = nullptr;
    int32_t capacity = 0;
    try {
        s_assetTags.ForEach([&](auto& element) {
            // Returning from the lambda skips this asset and the walk goes on.
            if (!ListHoldsAny(element.value, tags, known)) return;
            const int32_t key = element.key;
            // Undoes Asset_MakeKey: key 0x05000003 gives index 3 and type 5.
            const char* name = Asset_GetName(key & 0xFFFFFF, key >> 24);
            if (name != nullptr) Append(names, *outCount, capacity, name);
        });
    } catch (...) {
        // Memory refused with a raising answer: the partial list goes.
        MemoryManager_Free(names);
        *outCount = 0;
        throw;
    }
    return names;
}

// The type filter comes before the count, and both are int32_t, so swapped arguments would still
// compile.
int32_t* TagManager_FindAssetIds(const char** tags, int32_t typeFilter, int32_t count, int32_t* outCount) {
    *outCount = 0;
    if (!s_ready) return nullptr;
    const int32_t known = TagManager_Intern(tags, count, false);
    int32_t* ids = nullptr;
    int32_t capacity = 0;
    try {
        s_assetTags.ForEach([&](auto& element) {
            const int32_t key = element.key;
            if (typeFilter != -1 && (key >> 24) != typeFilter) return;
            // The type is stripped from the answer: with a filter of -1, sprite 3 and sound 3 both
            // appear as 3.
            if (ListHoldsAny(element.value, tags, known)) Append(ids, *outCount, capacity, key & 0xFFFFFF);
        });
    } catch (...) {
        // Memory refused with a raising answer: the partial list goes.
        MemoryManager_Free(ids);
        *outCount = 0;
        throw;
    }
    return ids;
}
