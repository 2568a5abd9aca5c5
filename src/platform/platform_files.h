// File and folder services of the operating system (POSIX).
//
// Paths are UTF-8 text. Engine paths may use '\' as a folder separator: every path is
// translated to '/' before it reaches the system, so a file name holding a literal
// backslash cannot be named through this layer. No call runs a shell.
#pragma once

#include <cstdint>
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

// Reads a whole file: allocate(size, context) is called once with the file's size and answers the
// buffer of at least that many bytes to fill, or null to give up. False when the file cannot be opened
// or read whole, or allocate gave up; a buffer allocate handed out stays the caller's either way.
// *size is the size read.
using PlatformFileBuffer = void* (*)(uint64_t size, void* context);
bool PlatformFiles_ReadWhole(const char* path, PlatformFileBuffer allocate, void* context, uint64_t* size);

// Renames or moves a file or folder; never replaces an existing target (answers false).
bool PlatformFiles_Rename(const char* from, const char* to);

// The process's current folder, or false when it cannot be read.
bool PlatformFiles_GetCurrentFolder(std::string& folder);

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
