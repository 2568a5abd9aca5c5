/*
 * Implements the file and folder services directly on POSIX and Linux calls. Paths from the engine
 * pass through NativePath before the system sees them, and failures come back as false, an empty
 * string or Missing. Deleting a tree is a recursion between EmptyFolder and RemoveFolderAt, which
 * works on open folder descriptors and entry names rather than on full paths. The lookups of user
 * and temporary folders read the environment on each call and do not check that the folder exists.
 */
#include "platform/platform_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The path must not be null, since it goes straight into a std::string; callers test for null
// first.
std::string NativePath(const char* path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

// Drops trailing separators but keeps a lone "/" (a trailing slash would make the system
// follow a link in the last component).
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Removing an entry needs both write and search permission on its folder. Read permission is not
// included because the folder is already open for reading by then.
constexpr mode_t kOwnerCanEdit = S_IWUSR | S_IXUSR;

// Gives the folder open on fd the owner permissions needed to remove its entries.
bool MakeFolderEditable(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    if ((info.st_mode & kOwnerCanEdit) == kOwnerCanEdit) return true;
    // The mask drops the file type bits and keeps the other permissions: 0555 becomes 0755.
    return fchmod(fd, (info.st_mode & 07777) | kOwnerCanEdit) == 0;
}

// Declared ahead because it and EmptyFolder call each other, one round for each level of folders.
// Each level keeps its descriptor open until its entries are gone.
bool RemoveFolderAt(int parentFd, const char* name);

// Removes every entry of the folder open on fd; takes ownership of fd.
bool EmptyFolder(int fd) {
    if (!MakeFolderEditable(fd)) {
        close(fd);
        return false;
    }
    // On success the stream owns fd and closedir closes it; on failure fd is still ours and must
    // be closed here.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir answers null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat info;
        // Examines the entry itself, so a link to a folder is not taken for a folder and goes to
        // unlinkat as a link.
        if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        ok = S_ISDIR(info.st_mode) ? RemoveFolderAt(dirfd(dir), name) : unlinkat(dirfd(dir), name, 0) == 0;
        if (!ok) break;
    }
    closedir(dir);
    return ok;
}

bool RemoveFolderAt(int parentFd, const char* name) {
    // Opening relative to the parent keeps the walk inside the folder already open, and O_NOFOLLOW
    // makes the open fail if the name is a link.
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // EmptyFolder closes fd whether it succeeds or not, so nothing is closed here.
    if (!EmptyFolder(fd)) return false;
    return unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

PlatformFileKind PlatformFiles_GetKind(const char* path) {
    if (!path) return PlatformFileKind::Missing;
    struct stat info;
    if (stat(NativePath(path).c_str(), &info) != 0) return PlatformFileKind::Missing;
    if (S_ISDIR(info.st_mode)) return PlatformFileKind::Directory;
    if (S_ISREG(info.st_mode)) return PlatformFileKind::Regular;
    return PlatformFileKind::Other;
}

bool PlatformFiles_MakeDirectory(const char* path) {
    return path && mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool PlatformFiles_RemoveTree(const char* path) {
    if (!path) return false;
    const std::string native = WithoutTrailingSlashes(NativePath(path));
    // Checked after translation and trimming, so "\" and "///" are refused as the root too.
    if (native.empty() || native == "/") return false;
    int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (!EmptyFolder(fd)) return false;
    return rmdir(native.c_str()) == 0;
}

bool PlatformFiles_ReadWhole(const char* path, PlatformFileBuffer allocate, void* context, uint64_t* size) {
    *size = 0;
    if (path == nullptr) return false;
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Only an ordinary file has a size that tells how much to read; for anything else allocate is
    // not called.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    auto* buffer =
        ok ? static_cast<unsigned char*>(allocate(static_cast<uint64_t>(info.st_size), context)) : nullptr;
    uint64_t done = 0;
    // The size is fixed here, so data added to the file later is not read. An empty file still
    // needs a non-null buffer to count as a success.
    const uint64_t wanted = ok ? static_cast<uint64_t>(info.st_size) : 0;
    ok = ok && buffer != nullptr;
    while (ok && done < wanted) {
        const ssize_t got = read(fd, buffer + done, wanted - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            ok = false; // an error, or the file shrank while it was read
        else
            done += static_cast<uint64_t>(got);
    }
    close(fd);
    *size = done;
    return ok;
}

bool PlatformFiles_Rename(const char* from, const char* to) {
    if (!from || !to) return false;
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    // The system makes the check and the rename one step, so an existing target gives an error and
    // is left alone.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors can mean that the flag is not supported, and lead to the fallback. Any
    // other, such as an existing target, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse replacement itself: check first.
    struct stat info;
    // lstat also finds a link whose own target is missing, so such a link counts as existing and
    // is not replaced.
    if (lstat(target.c_str(), &info) == 0) return false;
    return std::rename(source.c_str(), target.c_str()) == 0;
}

bool PlatformFiles_GetCurrentFolder(std::string& folder) {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            folder = buffer.data();
            return true;
        }
        // ERANGE means the buffer is too small; it doubles from 256 to 512 and so on until the
        // path fits.
        if (errno != ERANGE) return false;
        buffer.resize(buffer.size() * 2);
    }
}

std::string PlatformFiles_GetTempFolder() {
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        const std::string value = EnvironmentValue(name);
        if (!value.empty() && value.size() <= 256) return value;
    }
    return "/tmp";
}

std::string PlatformFiles_GetExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        // readlink cuts a long path without an error and adds no terminator. A result that fills
        // the buffer may have been cut, so it is read again with twice the room.
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string PlatformFiles_GetExecutableFolder() {
    const std::string path = PlatformFiles_GetExecutablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// $variable when it holds an absolute path, else <home>/fallback; empty when no home folder is known.
std::string UserFolder(const char* variable, const char* fallback) {
    const std::string chosen = EnvironmentValue(variable);
    if (!chosen.empty() && chosen[0] == '/') return WithoutTrailingSlashes(chosen);
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        // The strings of the password entry live in this buffer, so the home folder is copied out
        // before the buffer goes away.
        std::vector<char> scratch(4096);
        passwd entry;
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return std::string();
    home = WithoutTrailingSlashes(home);
    // With "/" as home the prefix is left out, giving "/.config" rather than "//.config".
    return (home == "/" ? std::string() : home) + fallback;
}

} // namespace

std::string PlatformFiles_GetLocalAppDataFolder() {
    return UserFolder("XDG_DATA_HOME", "/.local/share");
}

std::string PlatformFiles_GetRoamingAppDataFolder() {
    return UserFolder("XDG_CONFIG_HOME", "/.config");
}
