// Listing a folder and moving a file of it down into sub-folders, without following links.
//
// Paths and names are UTF-8; a folder path may use '\' as a separator like every path of the
// files layer. Names inside a folder are single entries: they never hold a separator.
#pragma once

#include <string>
#include <vector>

enum class PlatformEntryKind {
    Regular,   // an ordinary file
    Directory, // a folder
    Link,      // a symbolic link (not followed)
    Other,     // a device, pipe or socket
};

struct PlatformFolderEntry {
    std::string name;
    PlatformEntryKind kind = PlatformEntryKind::Other;
    bool hidden = false;   // the name starts with '.'
    bool readOnly = false; // the owner may not write it
};

// The entries of the folder, without "." and "..". False when the folder cannot be read.
[[nodiscard]] bool PlatformFiles_ListFolder(const char* folder, std::vector<PlatformFolderEntry>* entries);

// Moves the entry name of folder to folder/parts[0]/.../parts[n-1], creating the missing folders
// along the way. Every part must be a plain name (not empty, ".", ".." or holding '/'). A part that
// exists as a link or as anything but a folder stops the move, as does an existing target: nothing is
// replaced and nothing outside the folder is reached. Folders created before a failure stay.
[[nodiscard]] bool PlatformFiles_MoveIntoFolders(const char* folder, const char* name,
                                   const std::vector<std::string>& parts);
