/*
 * Lists a folder's entries and moves one entry down into sub-folders. Listing describes links
 * themselves. Moving checks the name and all parts before it touches the disk, then steps down
 * from one open folder to the next, so the final rename works on descriptors and not on a path
 * that could change underneath.
 */
#include "platform/files/platform_folder.h"

#include "platform/files/platform_native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

PlatformEntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return PlatformEntryKind::Regular;
    if (S_ISDIR(mode)) return PlatformEntryKind::Directory;
    if (S_ISLNK(mode)) return PlatformEntryKind::Link;
    return PlatformEntryKind::Other;
}

// Opens (creating when missing) the folder name below the folder open on parent; a link or a
// non-folder there is refused by O_NOFOLLOW and O_DIRECTORY.
int OpenSubfolder(int parent, const char* name) {
    // An existing entry is no failure here; the open below decides whether it is a usable folder.
    if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return -1;
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool PlatformFiles_ListFolder(const char* folder, std::vector<PlatformFolderEntry>* entries) {
    entries->clear();
    if (folder == nullptr) return false;
    DIR* dir = opendir(NativePath(folder).c_str());
    if (dir == nullptr) return false;
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // must be zero before each call.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat info;
        // An entry that vanished since it was read is skipped, and the listing still succeeds.
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        PlatformFolderEntry item;
        item.name = entry->d_name;
        item.kind = KindOf(info.st_mode);
        item.hidden = entry->d_name[0] == '.';
        item.readOnly = (info.st_mode & S_IWUSR) == 0;
        entries->push_back(std::move(item));
    }
    closedir(dir);
    return ok;
}

bool PlatformFiles_MoveIntoFolders(const char* folder, const char* name,
                                   const std::vector<std::string>& parts) {
    if (folder == nullptr || name == nullptr || parts.empty() || !IsPlainName(name)) return false;
    if (!std::all_of(parts.begin(), parts.end(), IsPlainName)) return false;
    const int top = open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return false;
    int current = top;
    // The last part is the new name, not a folder: {"a", "b", "c.txt"} opens a, then b, and leaves
    // c.txt to the rename. top stays open throughout because the rename still needs it as the
    // source folder.
    for (size_t i = 0; i + 1 < parts.size() && current >= 0; ++i) {
        const int next = OpenSubfolder(current, parts[i].c_str());
        if (current != top) close(current);
        current = next;
    }
    bool moved = false;
    if (current >= 0) {
        // RENAME_NOREPLACE lets the system refuse an existing target within the rename itself,
        // leaving no gap between a check and the move.
        moved = renameat2(top, name, current, parts.back().c_str(), RENAME_NOREPLACE) == 0;
        if (current != top) close(current);
    }
    close(top);
    return moved;
}
