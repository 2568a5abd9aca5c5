#include "io/file/file_find.h"

#include "platform/files/platform_find.h"
#include "storage/save_path.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

constexpr int32_t kDirectory = 0x10;
constexpr int32_t kAttributeMask = 0x37;

struct Search {
    FileFindList* list;
    int32_t mask;
    std::exception_ptr failure; // a refusal met while a folder is walked, passed on once the walk ended
};

// The platform's walk holds its folder open while it calls this: nothing may pass out through it.
void Visit(const char* name, int32_t attributes, void* user) {
    auto* search = static_cast<Search*>(user);
    const bool listed =
        (attributes & kDirectory) != 0
            ? (search->mask & kDirectory) != 0
            : (search->mask & ~kDirectory) == 0 || (attributes & kAttributeMask & search->mask) != 0;
    if (!listed || search->failure) return;
    try {
        FileFind_AddName(search->list, name);
    } catch (...) {
        search->failure = std::current_exception();
    }
}

// A path inside the save area is searched and described through its place, so a link there that
// leads out tells nothing of what lies outside; the save area's own folder and other paths as they are.
bool FindMatches(const char* pattern, Search* search) {
    const SaveAreaPath inside = LoadSave_SaveAreaPathOf(pattern);
    if (inside.root.empty() || inside.full == inside.root) return PlatformFiles_FindMatches(pattern, Visit, search);
    return PlatformPlace_FindMatches(LoadSave_PlaceOf(inside, pattern, false), Visit, search);
}

int32_t AttributesOf(const char* path) {
    const SaveAreaPath inside = LoadSave_SaveAreaPathOf(path);
    if (inside.root.empty() || inside.full == inside.root) return PlatformFiles_GetAttributes(path);
    return PlatformPlace_GetAttributes(LoadSave_PlaceOf(inside, path, false));
}

} // namespace

void FileFind_AddName(FileFindList* list, const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    if (std::find(list->names.begin(), list->names.end(), name) != list->names.end()) return;
    list->names.emplace_back(name);
}

void LoadSave_FindFiles(FileFindList* list, const char* savePattern, const char* gamePattern, int32_t mask) {
    Search search{list, mask, nullptr};
    for (const char* pattern : {savePattern, gamePattern}) {
        if (pattern != nullptr && *pattern != '\0') FindMatches(pattern, &search);
        if (search.failure) std::rethrow_exception(search.failure);
    }
}

int32_t LoadSave_FileAttributes(const char* name) {
    char path[1024];
    LoadSave_MakeSavePath(path, sizeof path, name);
    int32_t attributes = AttributesOf(path);
    if (attributes < 0) {
        LoadSave_MakeBundlePath(path, sizeof path, name);
        attributes = AttributesOf(path);
    }
    return attributes < 0 ? 0 : attributes & kAttributeMask;
}
