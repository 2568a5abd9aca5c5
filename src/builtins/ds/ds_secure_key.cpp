/*
 * Derives an 80-digit hexadecimal text from the machine identifier and compares given texts with
 * it. The key is rebuilt for each check, and without an identifier no key is made and the check
 * answers false.
 */
#include "builtins/ds/ds_secure_key.h"

#include "base/memory/memory_manager.h"
#include "builtins/digests/sha1.h"
#include "storage/machine_guid.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Two digests of five words, eight digits each.
constexpr size_t kKeyDigits = 80;

void Digest(const std::string& text, SHA1Context* context) {
    SHA1_Init(context);
    SHA1_Update(context, text.data(), static_cast<uint32_t>(text.size()));
    SHA1_Final(context);
}

} // namespace

char* DS_BuildSecureKey() {
    char* guid = Platform_GetMachineGuid();
    if (guid == nullptr) return nullptr;
    const std::string id = guid;
    MemoryManager_Free(guid);
    // Two fixed derivations of the identifier, digested apart; their words are written alternately.
    SHA1Context first;
    SHA1Context second;
    Digest("ds-map-key/" + id, &first);
    Digest(id + "/ds-map-key", &second);
    char* key = static_cast<char*>(MemoryManager_Alloc(kKeyDigits + 1, __FILE__, __LINE__, true));
    if (key == nullptr) return nullptr;
    // Word 1 of the first digest fills characters 16 to 23 and that of the second 24 to 31. Each
    // terminator is overwritten by the next word, except the last, at index 80.
    for (int i = 0; i < 5; ++i) {
        std::snprintf(key + 16 * i, 9, "%08x", first.hash[i]);
        std::snprintf(key + 16 * i + 8, 9, "%08x", second.hash[i]);
    }
    return key;
}

bool DS_CheckSecureKey(const char* text) {
    char* key = DS_BuildSecureKey();
    // Only the first 80 characters count; anything after them is ignored.
    const bool equal = key != nullptr && text != nullptr && std::strncmp(key, text, kKeyDigits) == 0;
    MemoryManager_Free(key);
    return equal;
}
