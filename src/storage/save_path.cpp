#include "storage/save_path.h"

#include "base/console/console.h"
#include "platform/files/platform_files.h"
#include "runtime/state/loaded_game.h"
#include "storage/game_paths.h"
#include "storage/sandbox_path.h"
#include "storage/working_folder.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kRefused = "Error! not allowing file operation with filename '%s'.\n";

// path with '\' read as '/', made absolute against the working folder, "." and ".." folded away; a
// trailing separator is kept. Empty when the working folder cannot be read.
std::string FullPath(std::string_view name, const std::string& workingFolder) {
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] != '/') {
        if (workingFolder.empty()) return std::string();
        path = workingFolder + "/" + path;
    }
    const bool trailing = path.back() == '/';
    std::vector<std::string> parts;
    size_t at = 1;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    if (full.empty()) return "/";
    if (trailing) full += '/';
    return full;
}

// FullPath of a file name that a caller gives; empty for a name of PATH_MAX bytes or more, which the
// system opens nothing by, before any of it is copied.
std::string NamePath(const char* name, const std::string& workingFolder) {
    const std::string_view text(name);
    return text.size() >= PATH_MAX ? std::string() : FullPath(text, workingFolder);
}

// A folder as FullPath gives it, without a trailing separator (the root stays "/"); empty for an
// empty folder.
std::string FolderPath(const char* folder, const std::string& workingFolder) {
    if (folder == nullptr || *folder == '\0') return std::string();
    std::string full = FullPath(folder, workingFolder);
    if (full.size() > 1 && full.back() == '/') full.pop_back();
    return full;
}

// Whether path lies in folder (or is it); *rest becomes the part after the folder and its separator.
bool InFolder(const std::string& path, const std::string& folder, std::string* rest) {
    if (folder.empty()) return false;
    if (folder == "/") {
        *rest = path.substr(1);
        return true;
    }
    if (path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() == folder.size()) {
        rest->clear();
        return true;
    }
    if (path[folder.size()] != '/') return false;
    *rest = path.substr(folder.size() + 1);
    return true;
}

std::string WorkingFolder() {
    std::string folder;
    return PlatformFiles_GetCurrentFolder(folder) ? folder : std::string();
}

bool SandboxOff() {
    return g_LoadedGame.fileSandboxOff;
}

// Whether path, with every link resolved, lies in root (resolved too).
bool ResolvesInside(const std::string& path, const std::string& root) {
    std::string realPath, realRoot, rest;
    return PlatformFiles_RealPath(path.c_str(), realPath) && PlatformFiles_RealPath(root.c_str(), realRoot) &&
           InFolder(realPath, realRoot, &rest);
}

// The folder that holds path inside root: root itself when path is root.
std::string FolderOf(std::string path, const std::string& root) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == root) return root;
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

struct SaveMapping {
    std::string result;   // empty when refused
    std::string saveRoot; // the save area's folder when result lies in it, else empty
    std::string full;     // the name made absolute
};

// The save area's folder: the save prefix or, for a game without a name, the working folder itself.
std::string SaveRoot(const std::string& working) {
    const std::string prefix = FolderPath(IO_GetSavePrePend(), working);
    return prefix.empty() ? working : prefix;
}

SaveMapping MapSave(const char* name) {
    SaveMapping mapping;
    const std::string working = WorkingFolder();
    mapping.full = NamePath(name, working);
    if (mapping.full.empty()) return mapping;
    const bool admitted = SandboxPath_Match(&g_SandboxWriteList, mapping.full.c_str());
    const std::string prefix = FolderPath(IO_GetSavePrePend(), working);
    const std::string root = SaveRoot(working);
    std::string rest;
    if (!prefix.empty() && InFolder(mapping.full, prefix, &rest)) {
        mapping.result = mapping.full;
    } else if (InFolder(mapping.full, working, &rest) ||
               InFolder(mapping.full, FolderPath(g_WorkingFolder, working), &rest)) {
        mapping.result = rest.empty() ? root : root + "/" + rest;
    } else if (SandboxOff() || admitted) {
        mapping.result = mapping.full;
        return mapping;
    } else {
        DebugConsole().Output(kRefused, mapping.full.c_str());
        return mapping;
    }
    if (admitted)
        DebugConsole().Output("Warning! Save location - redirected to: '%s'\n", mapping.result.c_str());
    if (!ResolvesInside(FolderOf(mapping.result, root), root)) {
        DebugConsole().Output(kRefused, mapping.full.c_str());
        mapping.result.clear();
        return mapping;
    }
    mapping.saveRoot = root;
    return mapping;
}

int Deliver(char* out, size_t size, const std::string& result) {
    if (size == 0) return 0;
    if (result.size() >= size) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

} // namespace

int LoadSave_MakeSavePath(char* out, size_t size, const char* name) {
    if (size > 0) out[0] = '\0';
    if (name == nullptr || *name == '\0') return -1;
    const SaveMapping mapping = MapSave(name);
    if (mapping.result.size() >= size && !mapping.result.empty())
        DebugConsole().Output(kRefused, mapping.full.c_str());
    return Deliver(out, size, mapping.result);
}

std::string LoadSave_MapSaveForReading(const char* name) {
    if (name == nullptr || *name == '\0') return std::string();
    const SaveMapping mapping = MapSave(name);
    if (mapping.result.empty() || mapping.saveRoot.empty() ||
        ResolvesInside(mapping.result, mapping.saveRoot))
        return mapping.result;
    DebugConsole().Output(kRefused, mapping.full.c_str());
    return std::string();
}

SaveAreaPath LoadSave_SaveAreaPathOf(const char* path) {
    SaveAreaPath found;
    // The mappings hand out absolute paths; a relative one is the caller's own.
    if (path == nullptr || (*path != '/' && *path != '\\')) return found;
    const std::string working = WorkingFolder();
    const std::string full = NamePath(path, working);
    const std::string root = SaveRoot(working);
    std::string rest;
    if (full.empty() || root.empty() || !InFolder(full, root, &rest)) return found;
    found.root = root;
    found.full = full;
    return found;
}

bool LoadSave_InsideSaveArea(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    const std::string working = WorkingFolder();
    const std::string full = NamePath(path, working);
    const std::string root = SaveRoot(working);
    return !full.empty() && !root.empty() && ResolvesInside(full, root);
}

PlatformPlace LoadSave_PlaceOf(const SaveAreaPath& inside, const char* path, bool create) {
    if (inside.root.empty()) return PlatformPlace::Open(nullptr, path, create);
    return PlatformPlace::Open(inside.root.c_str(), inside.full.c_str(), create);
}

int LoadSave_MakeBundlePath(char* out, size_t size, const char* name) {
    if (size > 0) out[0] = '\0';
    if (name == nullptr || *name == '\0') return -1;
    const std::string working = WorkingFolder();
    const std::string full = NamePath(name, working);
    if (full.empty()) return 0;
    const std::string game = FolderPath(IO_GetGameFolder(), working);
    std::string rest, unused;
    std::string result;
    if (InFolder(full, working, &rest)) {
        result = InFolder(full, game, &unused) ? full : game + (game == "/" ? "" : "/") + rest;
    } else if (InFolder(full, FolderPath(g_WorkingFolder, working), &rest)) {
        result = game + (game == "/" ? "" : "/") + rest;
    } else if (SandboxOff() || SandboxPath_Match(&g_SandboxReadList, full.c_str())) {
        result = full;
    }
    return Deliver(out, size, result);
}
