#include "platform/files/platform_fonts.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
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

bool FindIn(const std::filesystem::path& folder, const std::string& fileName, std::string* path) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && walk != end;
         walk.increment(error)) {
        if (walk->path().filename().native() != fileName) continue;
        std::error_code kindError;
        if (!walk->is_regular_file(kindError)) continue;
        *path = walk->path().string();
        return true;
    }
    return false;
}

} // namespace

bool PlatformFonts_Find(const char* name, std::string* path) {
    // A name longer than a file name can be names no font file.
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > NAME_MAX || std::strchr(name, '/') != nullptr ||
        std::strchr(name, '\\') != nullptr || std::strstr(name, "..") != nullptr)
        return false;
    const std::vector<std::filesystem::path> folders = FontFolders();
    for (const std::string& fileName : {std::string(name), std::string(name) + ".ttf"})
        for (const std::filesystem::path& folder : folders)
            if (FindIn(folder, fileName, path)) return true;
    return false;
}
