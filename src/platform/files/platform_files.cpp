/*
 * Carries out file and folder operations through POSIX calls, with engine paths first translated
 * by NativePath. Work on a single name goes straight to the system, while whole reads, tree
 * removal and replacement are handed on as an open descriptor or place. Path resolution walks a
 * name part by part and calls itself for dangling links. The user and temporary folders come from
 * environment variables, with fallbacks when these are unusable. Nothing is remembered between
 * calls except the process-wide signal setting.
 */
#include "platform/files/platform_files.h"

#include "platform/files/platform_fd.h"
#include "platform/files/platform_place.h"
#include "platform/files/platform_native_path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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
    // With a trailing slash the system would look through a link to the folder behind it, so the
    // slashes are cut before the place is opened.
    const std::string native = WithoutTrailingSlashes(NativePath(path));
    if (native.empty() || native == "/") return false;
    return PlatformPlace_RemoveTree(PlatformPlace::Open(nullptr, native.c_str(), false));
}

namespace {

// Opens an ordinary file for reading; -1 for anything else. Opening does not wait: a pipe without a
// writer would otherwise block the open for ever.
int OpenRegular(const char* path, struct stat* info) {
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    // The check is made on the open descriptor, not on the path, so the file examined is the very
    // one that will be read.
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool PlatformFiles_ReadHead(const char* path, void* buffer, size_t count, size_t* got, uint64_t* fileSize) {
    *got = 0;
    *fileSize = 0;
    if (path == nullptr) return false;
    struct stat info {};
    const int fd = OpenRegular(path, &info);
    if (fd < 0) return false;
    *fileSize = static_cast<uint64_t>(info.st_size);
    bool ok = true;
    // A read may deliver less than asked, so this goes on until count is reached or a read returns
    // 0 at the end of the file. With count 16 and a 10-byte file, the reads give 10 and then 0,
    // and the result is true with *got 10.
    while (ok && *got < count) {
        const ssize_t n = read(fd, static_cast<unsigned char*>(buffer) + *got, count - *got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        *got += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

bool PlatformFiles_ReadWhole(const char* path, PlatformFileBuffer allocate, void* context, uint64_t* size) {
    *size = 0;
    if (path == nullptr) return false;
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // PlatformFd_ReadWhole owns the descriptor from here on and closes it, so it must not be
    // closed here as well.
    return fd >= 0 && PlatformFd_ReadWhole(fd, allocate, context, size);
}

bool PlatformFiles_Rename(const char* from, const char* to) {
    if (!from || !to) return false;
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors can mean that the no-replace flag itself is unsupported; another one, such
    // as EEXIST for a taken target, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse replacement itself: check first.
    struct stat info;
    // lstat looks at the name itself, so even a dangling link there counts as a taken target.
    if (lstat(target.c_str(), &info) == 0) return false;
    return std::rename(source.c_str(), target.c_str()) == 0;
}

std::FILE* PlatformFiles_OpenStream(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    // A path whose native form the heap refuses opens nothing, as a file that cannot be opened.
    std::string native;
    try {
        native = NativePath(path);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return std::fopen(native.c_str(), mode);
}

bool PlatformFiles_ReplaceWhole(const char* path, const void* bytes, uint64_t length) {
    if (path == nullptr || (bytes == nullptr && length > 0)) return false;
    const std::string target = NativePath(path);
    if (target.empty() || target.back() == '/') return false;
    PlatformReplacement replacement(PlatformPlace::Open(nullptr, target.c_str(), false));
    return replacement.Write(bytes, length) && replacement.Commit();
}

void PlatformFiles_KeepWritesFromSignalling() {
    std::signal(SIGXFSZ, SIG_IGN);
}

bool PlatformFiles_DeleteFile(const char* path) {
    return path != nullptr && unlink(NativePath(path).c_str()) == 0;
}

namespace {

constexpr int kMaxLinkDepth = 40;

// Resolves native (absolute) as PlatformFiles_RealPath says; depth counts the dangling links followed.
bool ResolvePath(const std::string& native, std::string& resolved, int depth) {
    // The depth limit ends the recursion when dangling links keep leading to further links.
    if (native.empty() || native[0] != '/' || depth > kMaxLinkDepth) return false;
    std::string current = "/";
    bool exists = true;
    size_t at = 1;
    while (at <= native.size()) {
        size_t end = native.find('/', at);
        if (end == std::string::npos) end = native.size();
        const std::string part = native.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // current is resolved already, so its parent is the real parent.
            const size_t cut = current.rfind('/');
            // Cuts the last part but keeps the root slash: "/a/b" becomes "/a", "/a" becomes "/",
            // and ".." at the root stays there.
            current.resize(cut == 0 ? 1 : cut);
            continue;
        }
        std::string next = current == "/" ? "/" + part : current + "/" + part;
        if (exists) {
            struct stat info;
            if (lstat(next.c_str(), &info) != 0) {
                // Only a missing name lets the walk go on; after it, the remaining parts are
                // appended without asking the system.
                if (errno != ENOENT) return false;
                exists = false;
            } else if (PlatformFiles_SystemRealPath(next.c_str(), next)) {
                // next is the system's resolution now.
            } else if (errno == ENOENT && S_ISLNK(info.st_mode)) {
                // A dangling link: the place it names, resolved in turn.
                std::vector<char> target(PATH_MAX + 1);
                const ssize_t length = readlink(next.c_str(), target.data(), PATH_MAX);
                if (length <= 0) return false;
                std::string named(target.data(), static_cast<size_t>(length));
                // A relative link counts from the folder that holds it. At the root this gives a
                // double slash, whose empty part the walk skips.
                if (named[0] != '/') named = current + "/" + named;
                if (!ResolvePath(named, next, depth + 1)) return false;
                exists = false;
            } else {
                return false;
            }
        }
        current = std::move(next);
    }
    resolved = std::move(current);
    return true;
}

} // namespace

bool PlatformFiles_SystemRealPath(const char* path, std::string& real) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
    if (resolved == nullptr) return false;
    // Written only on success and after realpath has finished, so ResolvePath can pass one string
    // as both path and result and still finds the link's own path in it after a failure.
    real = resolved.get();
    return true;
}

bool PlatformFiles_RealPath(const char* path, std::string& resolved) {
    return path != nullptr && ResolvePath(NativePath(path), resolved, 0);
}

bool PlatformFiles_GetCurrentFolder(std::string& folder) {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            folder = buffer.data();
            return true;
        }
        // ERANGE means that the buffer is too short, so it doubles from 256 to 512 and on; other
        // errors are final.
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
        // readlink cuts a long path silently and writes no terminator. A length equal to the
        // buffer, such as 256 of 256, may be a cut path, so the loop tries again with twice the
        // room.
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
        std::vector<char> scratch(4096);
        passwd entry;
        passwd* found = nullptr;
        // getpwuid_r returns 0 with found left null when the user has no entry, hence both tests.
        // pw_dir points into scratch, so it is copied into home before scratch goes out of scope.
        if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return std::string();
    home = WithoutTrailingSlashes(home);
    // fallback starts with a slash, so a home of "/" is dropped: the result is "/.config", not
    // "//.config".
    return (home == "/" ? std::string() : home) + fallback;
}

} // namespace

std::string PlatformFiles_GetLocalAppDataFolder() {
    return UserFolder("XDG_DATA_HOME", "/.local/share");
}

std::string PlatformFiles_GetRoamingAppDataFolder() {
    return UserFolder("XDG_CONFIG_HOME", "/.config");
}
