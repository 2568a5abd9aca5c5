#include "storage/sandbox_path.h"

#include "base/text/utf8.h"
#include "runtime/values/compiled_code.h"

#include "base/memory/memory_manager.h"

SandboxPathList g_SandboxReadList;
SandboxPathList g_SandboxWriteList;

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// A prefix entry admits path when path begins with it, compared code point by code point, and goes on,
// if at all, past a separator. The two may spell a code point in different byte forms, so the place
// where the path goes on is where its own decoding stopped, not the entry's length in bytes.
bool PrefixAdmits(const char* entry, const char* path) {
    if (*entry == '\0') return false;
    const char* lastOfEntry = entry;
    while (*entry != '\0') {
        lastOfEntry = entry;
        if (UTF8_DecodeChar(&entry) != UTF8_DecodeChar(&path)) return false;
    }
    return IsSeparator(*lastOfEntry) || *path == '\0' || IsSeparator(*path);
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
    char* copy = VM_StrDup(path);
    if (copy == nullptr) return nullptr;
    for (char* c = copy; *c != '\0'; ++c)
        if (*c == '\\') *c = '/';
    list->head = new SandboxPathEntry{list->head, copy, prefix ? 1 : 0};
    return copy;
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
