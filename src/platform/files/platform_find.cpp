/*
 * Turns stat results into attribute bits, for one path or for the entries of a folder that fit a
 * wildcard. Both lookups and both searches end in AttributesOf, which needs the stat result and
 * the bare name. The path functions convert and split the text themselves and follow links freely;
 * the place functions start from an already open folder and hand on its root to limit where links
 * lead. Both searches share ListMatches, which calls visit while the folder is still open.
 */
#include "platform/files/platform_find.h"

#include "platform/files/platform_fd.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int32_t AttributesOf(const struct stat& info, const char* name) {
    int32_t attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= 0x10;
    else if (S_ISREG(info.st_mode))
        attributes |= 0x20;
    else
        attributes |= 0x04;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= 0x01;
    // "." and ".." are not hidden although they begin with a dot. A writable ordinary file
    // ".profile" gives 0x20 | 0x02 = 0x22.
    if (name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0')) attributes |= 0x02;
    return attributes;
}

// Whether name matches the wildcard pattern ('*' any run, '?' any one character).
bool Matches(const char* pattern, const char* name) {
    // Each '*' first stands for an empty run; on a mismatch the latest one takes one character
    // more and matching restarts behind it. With "*ab" on "aab", 'b' fails against the second 'a',
    // resume moves to index 1 and "ab" then fits.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// Visits the matches of namePattern in the folder open on fd (taken over), links followed as
// PlatformFd_StatInside follows them under realRoot.
bool ListMatches(int fd, const std::string& namePattern, const std::string& realRoot, PlatformFindVisit visit,
                 void* user) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        // A failed fdopendir leaves fd with this function; after a success closedir closes it.
        close(fd);
        return false;
    }
    const bool everything = namePattern == "*.*";
    while (const dirent* entry = readdir(dir)) {
        if (!everything && !Matches(namePattern.c_str(), entry->d_name)) continue;
        struct stat info;
        // An entry that cannot be examined, for instance because it was deleted meanwhile, is left
        // out without failing the search.
        if (!PlatformFd_StatInside(dirfd(dir), entry->d_name, realRoot, &info)) continue;
        visit(entry->d_name, AttributesOf(info, entry->d_name), user);
    }
    closedir(dir);
    return true;
}

} // namespace

int32_t PlatformFiles_GetAttributes(const char* path) {
    if (path == nullptr || *path == '\0') return -1;
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    struct stat info;
    if (stat(native.c_str(), &info) != 0) return -1;
    // The search starts before a trailing slash: "a/b/" is searched from index 2, finds the slash
    // at 1 and yields "b/".
    const size_t slash = native.find_last_of('/', native.size() > 1 ? native.size() - 2 : 0);
    return AttributesOf(info, native.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

bool PlatformFiles_FindMatches(const char* pattern, PlatformFindVisit visit, void* user) {
    if (pattern == nullptr || *pattern == '\0') return false;
    std::string native(pattern);
    std::replace(native.begin(), native.end(), '\\', '/');
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const std::string namePattern = slash == std::string::npos ? native : native.substr(slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 && ListMatches(fd, namePattern, std::string(), visit, user);
}

int32_t PlatformPlace_GetAttributes(const PlatformPlace& place) {
    struct stat info;
    if (!place.Valid() || !PlatformFd_StatInside(place.Folder(), place.Name().c_str(), place.Root(), &info))
        return -1;
    return AttributesOf(info, place.Name().c_str());
}

bool PlatformPlace_FindMatches(const PlatformPlace& place, PlatformFindVisit visit, void* user) {
    if (!place.Valid()) return false;
    // Opening "." gives a descriptor with its own read position, which ListMatches may close while
    // the place keeps its folder.
    const int fd = openat(place.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 && ListMatches(fd, place.Name(), place.Root(), visit, user);
}
