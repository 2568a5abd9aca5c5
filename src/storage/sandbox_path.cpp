#include "storage/sandbox_path.h"

#include "base/text/utf8.h"
#include "runtime/values/compiled_code.h"

#include "base/memory/memory_manager.h"

#include <cstring>
#include <memory>

SandboxPathList g_SandboxReadList;
SandboxPathList g_SandboxWriteList;

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// A prefix entry admits path when path begins with its bytes and goes on, if at all, past a separator.
// Bytes, not characters: the system opens a folder by the bytes of its name, so a path that spells an
// entry's characters in other byte forms names another folder.
bool PrefixAdmits(const char* entry, const char* path) {
    const size_t length = std::strlen(entry);
    if (length == 0 || std::strncmp(entry, path, length) != 0) return false;
    return IsSeparator(entry[length - 1]) || path[length] == '\0' || IsSeparator(path[length]);
}

bool Match(const SandboxPathList* list, const char* path, bool prefixOnly) {
    if (path == nullptr) return false;
    for (const SandboxPathEntry* entry = list->head; entry != nullptr; entry = entry->next) {
        if (entry->prefix) {
            if (PrefixAdmits(entry->path, path)) return true;
        } else if (!prefixOnly && UTF8_CompareNoCase(entry->path, path) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

const char* SandboxPath_AddEntry(SandboxPathList* list, const char* path, bool prefix) {
    if (path == nullptr) return nullptr;
    // The copy is freed when the entry that would own it is refused.
    std::unique_ptr<char, void (*)(void*)> copy(VM_StrDup(path), MemoryManager_Free);
    if (copy == nullptr) return nullptr;
    for (char* c = copy.get(); *c != '\0'; ++c)
        if (*c == '\\') *c = '/';
    list->head = new SandboxPathEntry{list->head, copy.get(), prefix ? 1 : 0};
    return copy.release();
}

bool SandboxPath_Match(const SandboxPathList* list, const char* path) {
    return Match(list, path, false);
}

bool SandboxPath_MatchPrefix(const SandboxPathList* list, const char* path) {
    return Match(list, path, true);
}

void SandboxPath_Clear(SandboxPathList* list) {
    while (SandboxPathEntry* entry = list->head) {
        list->head = entry->next;
        MemoryManager_Free(entry->path);
        delete entry;
    }
}
