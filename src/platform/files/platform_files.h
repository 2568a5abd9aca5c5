// File and folder services of the operating system (POSIX).
//
// Paths are UTF-8 text. Engine paths may use '\' as a folder separator: every path is
// translated to '/' before it reaches the system, so a file name holding a literal
// backslash cannot be named through this layer. No call runs a shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class PlatformFileKind {
    Missing,   // nothing there, or it cannot be examined
    Directory, // a folder (links are followed)
    Regular,   // an ordinary file (links are followed)
    Other,     // a device, pipe or socket
};

// What the path names; a null path is Missing.
PlatformFileKind PlatformFiles_GetKind(const char* path);

// Creates one folder; false when it exists already or cannot be made.
bool PlatformFiles_MakeDirectory(const char* path);

// Deletes a folder with everything in it. Links inside are removed as links, never
// followed; a folder without write permission for its owner is made writable so that its
// entries can go. The path itself must name a real folder, not a link. Stops at the first
// entry that cannot be removed (what went before stays deleted) and answers false.
bool PlatformFiles_RemoveTree(const char* path);

// Reads up to count bytes from the start of an ordinary file into buffer (*got: how many arrived,
// fewer for a shorter file) and gives the file's size in *fileSize. False when the path names no
// ordinary file (a pipe, device or folder is refused without waiting on it) or a read fails.
[[nodiscard]] bool PlatformFiles_ReadHead(const char* path, void* buffer, size_t count, size_t* got, uint64_t* fileSize);

// Reads a whole ordinary file: allocate(size, context) is called once with the file's size and answers the
// buffer of at least that many bytes to fill, or null to give up. False when the file cannot be opened
// or read whole, or allocate gave up; a buffer allocate handed out stays the caller's either way.
// *size is the size read.
using PlatformFileBuffer = void* (*)(uint64_t size, void* context);
[[nodiscard]] bool PlatformFiles_ReadWhole(const char* path, PlatformFileBuffer allocate, void* context, uint64_t* size);

// Opens a C stream on the file with an fopen mode; null when it does not open (also when the heap
// refuses the path's native form without raising).
[[nodiscard]] std::FILE* PlatformFiles_OpenStream(const char* path, const char* mode);

// Renames or moves a file or folder; never replaces an existing target (answers false).
[[nodiscard]] bool PlatformFiles_Rename(const char* from, const char* to);

// Replaces the file at path by exactly these bytes, or leaves it as it was: the bytes go to a new
// temporary file beside it (its folder must exist), which is flushed to the disk and then renamed over
// the target in one step, so a reader or a crash sees either the old file whole or the new one. A
// final name that is a link is replaced, never written through. False when any step fails (no space,
// a file-size limit, no permission); the temporary file is then removed.
[[nodiscard]] bool PlatformFiles_ReplaceWhole(const char* path, const void* bytes, uint64_t length);

// Makes a write cut by a file-size limit fail with its error, as a full disk does, instead of ending the
// process by signal; called once at the process's start.
void PlatformFiles_KeepWritesFromSignalling();

// Deletes a file; a link is removed itself, never followed. False when nothing was deleted.
bool PlatformFiles_DeleteFile(const char* path);

// The absolute form of path with every link resolved as far as the path exists: its longest existing
// leading part is resolved by the system, the rest is appended with "." and ".." folded away. An
// absolute path is expected; false when it is relative or cannot be examined.
[[nodiscard]] bool PlatformFiles_RealPath(const char* path, std::string& resolved);
// The system's resolution of an existing path (realpath); false when it has none. The system's block is
// freed also when the copy into real is refused memory.
[[nodiscard]] bool PlatformFiles_SystemRealPath(const char* path, std::string& real);

// The process's current folder, or false when it cannot be read.
[[nodiscard]] bool PlatformFiles_GetCurrentFolder(std::string& folder);

// The folder for temporary files: $TMPDIR, else $TEMP, else $TMP (the first that is set,
// not empty and at most 256 bytes long), else "/tmp".
std::string PlatformFiles_GetTempFolder();

// The running program's full path (from /proc/self/exe), or empty when unknown.
std::string PlatformFiles_GetExecutablePath();

// The folder of the running program with a trailing '/', or empty when unknown.
std::string PlatformFiles_GetExecutableFolder();

// The user's local application data folder: $XDG_DATA_HOME when it is an absolute path,
// else "<home>/.local/share"; empty when no home folder is known. No trailing '/'.
std::string PlatformFiles_GetLocalAppDataFolder();

// The user's application data folder that follows the user between machines: $XDG_CONFIG_HOME when
// it is an absolute path, else "<home>/.config"; empty when no home folder is known. No trailing '/'.
std::string PlatformFiles_GetRoamingAppDataFolder();
