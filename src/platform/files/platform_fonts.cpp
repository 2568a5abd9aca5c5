#include "platform/files/platform_fonts.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::filesystem::path> FontFolders() {
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] != '\0')
        folders.emplace_back(std::filesystem::path(dataHome) / "fonts");
    else if (home != nullptr && home[0] != '\0')
        folders.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
    if (home != nullptr && home[0] != '\0') folders.emplace_back(std::filesystem::path(home) / ".fonts");
    folders.emplace_back("/usr/local/share/fonts");
    folders.emplace_back("/usr/share/fonts");
    return folders;
}

// Closes a folder opened for reading.
struct FolderCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Whether the folder or one of its sub-folders (links to folders are not followed) holds an ordinary
// file (or a link to one) named fileName, in the order the system lists them, depth first; its path in
// *path. A folder that cannot be read is passed over. The system's own calls walk the folders: the
// standard library's directory walk ends the process when the heap refuses one of its steps, where
// here the refusal leaves as std::bad_alloc.
bool FindIn(const std::string& folder, const std::string& fileName, std::string* path) {
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(folder.c_str()));
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const bool named = fileName == name;
        if (!named && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        const std::string inside = folder + "/" + name;
        struct stat info;
        if (named && stat(inside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            *path = inside;
            return true;
        }
        const bool isFolder =
            entry->d_type == DT_DIR ||
            (entry->d_type == DT_UNKNOWN && lstat(inside.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        if (isFolder && FindIn(inside, fileName, path)) return true;
    }
    return false;
}

} // namespace

bool PlatformFonts_Find(const char* name, std::string* path) {
    // A name longer than a file name can be names no font file.
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > NAME_MAX ||
        std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
        std::strstr(name, "..") != nullptr)
        return false;
    const std::vector<std::filesystem::path> folders = FontFolders();
    for (const std::string& fileName : {std::string(name), std::string(name) + ".ttf"})
        for (const std::filesystem::path& folder : folders)
            if (FindIn(folder.string(), fileName, path)) return true;
    return false;
}
