/*
 * Turns entry addresses into tagged integer handles and back, through one process-wide registry. A
 * vector finds the entry from the index in a handle, and a map finds the handle from the address,
 * so registering twice or forgetting by address needs no scan. Both sides change together, and the
 * registry takes no lock.
 */
#include "gfx/texture/texture_page_entry.h"

#include <cstddef>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

constexpr int64_t kIndexBit = 0x80000000;

struct Registry {
    std::vector<TexturePageEntry*> entries; // by index; null once forgotten
    std::unordered_map<const TexturePageEntry*, int64_t> handles;
};

Registry& TheRegistry() {
    // Made in place, so the first use asks the heap for nothing (it may come from a release path while a
    // refusal unwinds); never destroyed, so teardown in any order still finds it.
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* const registry = new (storage) Registry;
    return *registry;
}

} // namespace

int64_t TexturePageEntry_Register(TexturePageEntry* entry) {
    Registry& registry = TheRegistry();
    const auto found = registry.handles.find(entry);
    if (found != registry.handles.end()) return found->second;
    // The index is the vector's size before the push, so the fourth entry gets index 3 and the
    // handle 0x545080000003.
    const int64_t handle =
        (kTexturePageEntryHandleTag << 32) | kIndexBit | static_cast<int64_t>(registry.entries.size());
    registry.entries.push_back(entry);
    registry.handles.emplace(entry, handle);
    return handle;
}

bool TexturePageEntry_IsHandle(int64_t value) {
    return (value >> 32) == kTexturePageEntryHandleTag && (value & kIndexBit) != 0;
}

TexturePageEntry* TexturePageEntry_FromHandle(int64_t handle) {
    if (!TexturePageEntry_IsHandle(handle)) return nullptr;
    const Registry& registry = TheRegistry();
    const uint64_t index = static_cast<uint64_t>(handle & (kIndexBit - 1));
    return index < registry.entries.size() ? registry.entries[index] : nullptr;
}

void TexturePageEntry_Unregister(int64_t handle) {
    TexturePageEntry* entry = TexturePageEntry_FromHandle(handle);
    if (entry == nullptr) return;
    Registry& registry = TheRegistry();
    // The slot is nulled rather than removed, so later entries keep their indices and an old
    // handle finds null. The map is keyed by address, which is why the entry was fetched first.
    registry.entries[static_cast<size_t>(handle & (kIndexBit - 1))] = nullptr;
    registry.handles.erase(entry);
}

void TexturePageEntry_Forget(const TexturePageEntry* entry) {
    const auto found = TheRegistry().handles.find(entry);
    if (found != TheRegistry().handles.end()) TexturePageEntry_Unregister(found->second);
}

// Numbering restarts at 0, so handles given out earlier must not be used after this.
void TexturePageEntry_ClearRegistry() {
    Registry& registry = TheRegistry();
    registry.entries.clear();
    registry.handles.clear();
}
