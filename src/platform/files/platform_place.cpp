/*
 * Opens a folder once, keeps its descriptor together with one entry name, and does reads, streams,
 * renames and deletes relative to that descriptor. PlatformPlace::Open splits the path and, when a
 * root is given, steps down through OpenInside, which compares the real location of each opened
 * folder with the real root. Tree removal alternates between PlatformFd_RemoveFolderAt and
 * EmptyFolder, one level at a time. PlatformReplacement works on its own copy of the descriptor:
 * construct, Write as often as needed, then Commit; without a Commit its destructor removes the
 * temporary file.
 */
#include "platform/files/platform_place.h"

#include "platform/files/platform_fd.h"
#include "platform/files/platform_files.h"
#include "platform/files/platform_native_path.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether path is folder or lies in it.
bool InFolder(const std::string& path, const std::string& folder) {
    // The root folder needs its own case: the test below would look for a slash at index 1, and
    // "/usr" has 'u' there.
    if (folder == "/") return !path.empty() && path[0] == '/';
    // The character after the prefix must end the path or be a slash, so "/data/ab" does not count
    // as lying in "/data/a".
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Where the folder open on fd really is, read back from the system; empty when unknown.
std::string RealPathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX + 1];
    const ssize_t length = readlink(link, target, PATH_MAX);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// Makes folder and its missing parents, following links: used for the root only, which the caller trusts.
void MakeTrustedTree(const std::string& folder) {
    // Starting at index 1 skips the leading slash: "/a/b" makes "/a" and then, with no slash left,
    // "/a/b". Results are ignored because existing folders fail too; the open that follows shows
    // whether the tree is there.
    for (size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
        mkdir(folder.substr(0, at).c_str(), 0777);
        if (at == std::string::npos) return;
    }
}

int OpenFolder(int at, const char* name) {
    return openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The folder of the relative path parts under the root, each step opened and checked to resolve
// inside realRoot (made first with create); -1 when a step fails.
int OpenInside(const std::string& root, const std::string& realRoot, const std::string& rest, bool create) {
    int fd = OpenFolder(AT_FDCWD, root.c_str());
    // The root is checked like the steps below it, since it is opened by path after realRoot was
    // worked out.
    if (fd < 0 || !InFolder(RealPathOf(fd), realRoot)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(at, end - at);
        at = end + 1;
        // Empty parts come from a leading or doubled slash and, like ".", stay in the current
        // folder.
        if (part.empty() || part == ".") continue;
        // ".." is refused outright, even where it would still end inside the root.
        if (part == "..") {
            close(fd);
            return -1;
        }
        // fd has already been checked to lie inside the root, so nothing is made outside it. A
        // failure is ignored because the folder may exist; the open below decides.
        if (create) mkdirat(fd, part.c_str(), 0777);
        const int next = OpenFolder(fd, part.c_str());
        close(fd);
        fd = next;
        if (fd < 0) return -1;
        // The test follows the open because the part may be a link. It looks at the folder
        // actually reached, before the next part is made or opened in it.
        if (!InFolder(RealPathOf(fd), realRoot)) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

// Removing an entry takes write and search permission on the folder that holds it.
constexpr mode_t kOwnerCanEdit = S_IWUSR | S_IXUSR;

// Gives the folder open on fd the owner permissions needed to remove its entries.
bool MakeFolderEditable(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    if ((info.st_mode & kOwnerCanEdit) == kOwnerCanEdit) return true;
    // The other permission bits are kept: 0555 becomes 0755.
    return fchmod(fd, (info.st_mode & 07777) | kOwnerCanEdit) == 0;
}

// Removes every entry of the folder open on fd; takes ownership of fd.
bool EmptyFolder(int fd) {
    // This must come before the entries are removed, or a read-only folder in the tree would stop
    // the removal.
    if (!MakeFolderEditable(fd)) {
        close(fd);
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // Cleared so that a null from readdir can be told apart as end (zero) or error.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat info;
        if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        // A sub-folder goes back through PlatformFd_RemoveFolderAt, so each level of depth holds a
        // folder open. Anything else, links included, is unlinked as itself. The first failure
        // stops the work, and what was removed before it stays removed.
        ok = S_ISDIR(info.st_mode) ? PlatformFd_RemoveFolderAt(dirfd(dir), name)
                                   : unlinkat(dirfd(dir), name, 0) == 0;
        if (!ok) break;
    }
    closedir(dir);
    return ok;
}

// write may take fewer bytes than asked, so the loop continues from done; an interrupted call is
// repeated. A length of zero succeeds without a call.
bool WriteAll(int fd, const unsigned char* bytes, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        const ssize_t wrote = write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<uint64_t>(wrote);
    }
    return true;
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    // This value stands when the status file does not open or has no such line.
    unsigned mask = 022;
    if (status == nullptr) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
    return static_cast<mode_t>(mask);
}

// A new file named ".<name>.<six random letters>" in the folder, made exclusively; -1 when none can be.
int MakeTemporary(int folder, const std::string& name, std::string* made) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A new name is tried only when the last one was taken; any other error ends the search at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        std::string candidate = "." + name + ".";
        // sizeof counts the terminating zero, so one is subtracted to keep the index on the 62
        // letters and digits.
        for (unsigned char byte : random)
            candidate += kLetters[byte % (sizeof kLetters - 1)];
        // O_EXCL guarantees a file made by this call. It opens to the owner alone until
        // PlatformReplacement sets the final permissions.
        const int fd =
            openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *made = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

} // namespace

// Takes over fd and closes it on success and failure alike. allocate is asked once for the size
// seen at the start, 0 for an empty file, and a null answer fails the read. After a short read
// *size holds the bytes that did arrive.
bool PlatformFd_ReadWhole(int fd, PlatformFileBuffer allocate, void* context, uint64_t* size) {
    *size = 0;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(allocate(static_cast<uint64_t>(info.st_size), context));
    // The buffer has room for this many bytes, so anything appended to the file during the read is
    // left out.
    const uint64_t wanted = static_cast<uint64_t>(info.st_size);
    uint64_t done = 0;
    bool ok = buffer != nullptr;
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

// An empty realRoot follows links without limit. Otherwise info first describes the entry itself
// and is overwritten only when a link's target proves to be inside the root; a dangling link
// therefore still succeeds, described as a link.
bool PlatformFd_StatInside(int folder, const char* name, const std::string& realRoot, struct stat* info) {
    if (realRoot.empty()) return fstatat(folder, name, info, 0) == 0;
    if (fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(info->st_mode)) return true;
    // O_PATH gives a handle to the target without opening its content, so no read permission on it
    // is needed and a pipe does not block.
    const int target = openat(folder, name, O_PATH | O_CLOEXEC);
    if (target < 0) return true;
    struct stat followed;
    // Location and attributes are both taken from the same handle, so a link changed in between
    // cannot mix two targets.
    if (InFolder(RealPathOf(target), realRoot) && fstat(target, &followed) == 0) *info = followed;
    close(target);
    return true;
}

// O_NOFOLLOW keeps a link from leading the removal into another tree. The folder must be emptied
// first, as AT_REMOVEDIR refuses one with entries; EmptyFolder closes fd either way.
bool PlatformFd_RemoveFolderAt(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (!EmptyFolder(fd)) return false;
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

PlatformPlace::~PlatformPlace() {
    if (m_folder >= 0) close(m_folder);
}

PlatformPlace::PlatformPlace(PlatformPlace&& other) noexcept
    : m_folder(other.m_folder), m_name(std::move(other.m_name)), m_root(std::move(other.m_root)) {
    // Without this both objects would close the same descriptor.
    other.m_folder = -1;
}

PlatformPlace& PlatformPlace::operator=(PlatformPlace&& other) noexcept {
    // Moving a place onto itself must not close the folder it is about to keep.
    if (this != &other) {
        if (m_folder >= 0) close(m_folder);
        m_folder = other.m_folder;
        m_name = std::move(other.m_name);
        m_root = std::move(other.m_root);
        other.m_folder = -1;
    }
    return *this;
}

PlatformPlace PlatformPlace::Open(const char* root, const char* path, bool create) {
    PlatformPlace place;
    if (path == nullptr) return place;
    // Trailing slashes go first, so that "/a/b/" names "b" in "/a" and not an empty entry.
    const std::string native = WithoutTrailingSlashes(NativePath(path));
    const size_t slash = native.rfind('/');
    const std::string name = native.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == "..") return place;
    const std::string folder =
        slash == std::string::npos ? std::string(".") : native.substr(0, slash == 0 ? 1 : slash);
    if (root == nullptr || *root == '\0') {
        // Without a root, missing folders are made for an absolute path only.
        if (create && folder[0] == '/') MakeTrustedTree(folder);
        place.m_folder = OpenFolder(AT_FDCWD, folder.c_str());
    } else {
        const std::string top = WithoutTrailingSlashes(NativePath(root));
        // A first check on the text alone: path must lie below root as written. With root "/r",
        // "/r/a" passes, while "/r" itself and "/rx/a" are refused. Links are dealt with later by
        // OpenInside.
        if (top.empty() || top[0] != '/' || native[0] != '/' || native == top || !InFolder(folder, top))
            return place;
        // The root has to exist before its real path can be asked for.
        if (create) MakeTrustedTree(top);
        std::string realRoot;
        if (!PlatformFiles_SystemRealPath(top.c_str(), realRoot)) return place;
        // Cutting off the root's length leaves the part to walk: folder "/r/a/b" under "/r" gives
        // "/a/b", whose leading slash is skipped as an empty part.
        place.m_folder = OpenInside(top, realRoot, folder.substr(std::min(folder.size(), top.size())), create);
        place.m_root = realRoot;
    }
    if (place.m_folder >= 0) place.m_name = name;
    return place;
}

PlatformFileKind PlatformPlace_GetKind(const PlatformPlace& place) {
    struct stat info;
    if (!place.Valid() || fstatat(place.Folder(), place.Name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return PlatformFileKind::Missing;
    if (S_ISDIR(info.st_mode)) return PlatformFileKind::Directory;
    if (S_ISREG(info.st_mode)) return PlatformFileKind::Regular;
    return PlatformFileKind::Other;
}

bool PlatformPlace_ReadWhole(const PlatformPlace& place, PlatformFileBuffer allocate, void* context,
                             uint64_t* size) {
    *size = 0;
    if (!place.Valid()) return false;
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; PlatformFd_ReadWhole then
    // refuses whatever is not an ordinary file.
    const int fd = openat(place.Folder(), place.Name().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 && PlatformFd_ReadWhole(fd, allocate, context, size);
}

std::FILE* PlatformPlace_OpenStream(const PlatformPlace& place, const char* mode) {
    if (!place.Valid() || mode == nullptr) return nullptr;
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = O_NOFOLLOW | O_CLOEXEC;
    if (mode[0] == 'r') {
        flags |= plus ? O_RDWR : O_RDONLY;
    } else if (mode[0] == 'w') {
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        // Writing a new file replaces a link, as a whole-file write does.
        struct stat info;
        if (fstatat(place.Folder(), place.Name().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
            unlinkat(place.Folder(), place.Name().c_str(), 0);
    } else if (mode[0] == 'a') {
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    } else {
        return nullptr;
    }
    // O_NOFOLLOW makes the open fail on a link. Permissions 0666 matter only for a created file
    // and are reduced by the process's mask.
    const int fd = openat(place.Folder(), place.Name().c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    // A folder can be opened for reading, so it is turned away here. After a successful fdopen the
    // stream owns fd; otherwise it is closed below.
    std::FILE* stream = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode) ? fdopen(fd, mode) : nullptr;
    if (stream == nullptr) close(fd);
    return stream;
}

bool PlatformPlace_Delete(const PlatformPlace& place) {
    return place.Valid() && unlinkat(place.Folder(), place.Name().c_str(), 0) == 0;
}

bool PlatformPlace_Rename(const PlatformPlace& from, const PlatformPlace& to) {
    if (!from.Valid() || !to.Valid()) return false;
    const char* source = from.Name().c_str();
    const char* target = to.Name().c_str();
    if (renameat2(from.Folder(), source, to.Folder(), target, RENAME_NOREPLACE) == 0) return true;
    // These two errors can mean that the flag or the call is not supported. Any other, such as
    // EEXIST for a taken name, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse replacement itself: check first.
    struct stat info;
    if (fstatat(to.Folder(), target, &info, AT_SYMLINK_NOFOLLOW) == 0) return false;
    return renameat(from.Folder(), source, to.Folder(), target) == 0;
}

bool PlatformPlace_MakeFolder(const PlatformPlace& place) {
    if (!place.Valid()) return false;
    // The result is ignored because an existing folder counts as success; the kind found
    // afterwards decides.
    mkdirat(place.Folder(), place.Name().c_str(), 0777);
    return PlatformPlace_GetKind(place) == PlatformFileKind::Directory;
}

bool PlatformPlace_RemoveTree(const PlatformPlace& place) {
    return place.Valid() && PlatformFd_RemoveFolderAt(place.Folder(), place.Name().c_str());
}

// The duplicated descriptor lets the replacement outlive the place. An invalid place or a failed
// step leaves m_fd at -1, which Good reports.
PlatformReplacement::PlatformReplacement(const PlatformPlace& place)
    : m_folder(place.Valid() ? fcntl(place.Folder(), F_DUPFD_CLOEXEC, 0) : -1), m_name(place.Name()) {
    if (m_folder < 0) return;
    m_fd = MakeTemporary(m_folder, m_name, &m_temporary);
    if (m_fd < 0) return;
    // The new file keeps the permissions of the file it replaces, or those an ordinary create gives.
    struct stat old {};
    // fchmod does not apply the process's mask, so it is taken off by hand: 0666 with mask 022
    // gives 0644. An existing file with 0640 keeps 0640.
    const mode_t mode = fstatat(m_folder, m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : (0666 & ~CurrentUmask());
    if (fchmod(m_fd, mode) != 0) Abandon();
}

PlatformReplacement::~PlatformReplacement() {
    // After a Commit the descriptor is -1 and the temporary name empty, so this does nothing.
    Abandon();
    if (m_folder >= 0) close(m_folder);
}

bool PlatformReplacement::Write(const void* bytes, uint64_t length) {
    if (m_fd < 0) return false;
    if (WriteAll(m_fd, static_cast<const unsigned char*>(bytes), length)) return true;
    // This sets m_fd to -1, so later Write and Commit calls fail too and a partly written file
    // cannot reach the entry.
    Abandon();
    return false;
}

bool PlatformReplacement::Commit() {
    if (m_fd < 0) return false;
    // The content is flushed before the rename; otherwise a crash could leave the new name on a
    // file whose bytes never reached the disk.
    const bool flushed = fsync(m_fd) == 0;
    const bool closed = close(m_fd) == 0;
    // Reset whatever close returned, so that Abandon does not close the same number again.
    m_fd = -1;
    if (!flushed || !closed || renameat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str()) != 0) {
        unlinkat(m_folder, m_temporary.c_str(), 0);
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    fsync(m_folder); // the rename reaches the disk; failure only weakens durability
    return true;
}

// Can be called repeatedly: the descriptor and the name are cleared once used, so a second call
// finds nothing to do.
void PlatformReplacement::Abandon() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty() && m_folder >= 0) unlinkat(m_folder, m_temporary.c_str(), 0);
    m_temporary.clear();
}
