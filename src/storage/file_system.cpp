#include "storage/file_system.h"

#include "base/memory/memory_manager.h"
#include "base/text/text_util.h"
#include "platform/files/platform_files.h"
#include "platform/files/platform_place.h"
#include "platform/window/platform_file_dialog.h"
#include "storage/save_path.h"

#include <cstring>
#include <string>

namespace {

// The temporary folder chosen at start.
char* s_tempPath = nullptr;

char* NewText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

const char* Platform_InitTempFolder() {
    const std::string folder = PlatformFiles_GetTempFolder();
    // The copy is made before the old one goes: a refusal keeps the folder chosen before.
    char* chosen = NewText(folder.c_str());
    MemoryManager_Free(s_tempPath);
    s_tempPath = chosen;
    return s_tempPath;
}

char* Platform_GetTempFolder() {
    return NewText(s_tempPath ? s_tempPath : "");
}

char* Platform_GetOpenFileName() {
    std::string path;
    return PlatformFileDialog_Open(path) ? NewText(path.c_str()) : nullptr;
}

namespace {

// What path names; inside the save area the last part is never followed (save_path.h).
PlatformFileKind KindOf(const char* path) {
    const SaveAreaPath inside = LoadSave_SaveAreaPathOf(path);
    if (inside.root.empty() || inside.full == inside.root) return PlatformFiles_GetKind(path);
    return PlatformPlace_GetKind(LoadSave_PlaceOf(inside, path, false));
}

} // namespace

bool Platform_DirectoryExists(const char* path) {
    return KindOf(path) == PlatformFileKind::Directory;
}

bool Platform_FileExists(const char* path) {
    return KindOf(path) == PlatformFileKind::Regular;
}

bool Platform_CreateDirectory(const char* path) {
    return PlatformFiles_MakeDirectory(path);
}

bool Platform_CreateDirectoryTree(char* path) {
    if (!path || !*path) return false;
    size_t length = std::strlen(path);
    if (IsSeparator(path[length - 1])) path[--length] = '\0';
    const SaveAreaPath inside = LoadSave_SaveAreaPathOf(path);
    // Inside the save area each folder is made in the one before it, so none is made through a link
    // that leads out of the area.
    if (!inside.root.empty() && inside.full != inside.root)
        return PlatformPlace_MakeFolder(LoadSave_PlaceOf(inside, path, true));
    // The root is the one folder that always exists, as a bare drive does elsewhere.
    if (length == 0 || Platform_DirectoryExists(path)) return true;
    char* parent = Path_GetDirectory(path, false);
    if (!parent) return false;
    bool made;
    if (*parent == '\0' && IsSeparator(path[0]))
        made = Platform_CreateDirectory(path); // directly under the root
    else
        made = Platform_CreateDirectoryTree(parent) && Platform_CreateDirectory(path);
    MemoryManager_Free(parent);
    return made;
}

bool Platform_DeleteDirectory(const char* path) {
    const SaveAreaPath inside = LoadSave_SaveAreaPathOf(path);
    if (inside.root.empty() || inside.full == inside.root) return PlatformFiles_RemoveTree(path);
    return PlatformPlace_RemoveTree(LoadSave_PlaceOf(inside, path, false));
}

int Platform_RenameFile(const char* oldPath, const char* newPath) {
    if (oldPath == nullptr || newPath == nullptr) return -1;
    const PlatformPlace from = LoadSave_PlaceOf(LoadSave_SaveAreaPathOf(oldPath), oldPath, false);
    const PlatformPlace to = LoadSave_PlaceOf(LoadSave_SaveAreaPathOf(newPath), newPath, false);
    return PlatformPlace_Rename(from, to) ? 0 : -1;
}

char* Platform_GetCurrentDirectory() {
    std::string folder;
    return PlatformFiles_GetCurrentFolder(folder) ? NewText(folder.c_str()) : NewText("");
}

char* Platform_FilenameDrive(const char*) {
    return NewText("");
}

char* Platform_FilenameExt(const char* path) {
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return NewText(dot ? dot : "");
}

char* Platform_FilenameName(const char* path) {
    if (!path) return NewText("");
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (IsSeparator(*c)) name = c + 1;
    return NewText(name);
}
