// File operations on a place: an opened folder and one name in it.
//
// A place is opened once and every operation then works relative to the open folder, so a link
// changed after the open cannot send the operation elsewhere. With a root, the folder must resolve
// inside the root (the root itself included), checked on the opened folder itself; the name's own
// entry is never followed when it is a link: reads and appends refuse a link, whole-file writes and
// "w" streams replace the link itself, deletes and renames remove or move the link. Paths are
// absolute UTF-8 text; '\' is read as '/'.
#pragma once

#include "platform/files/platform_files.h"

#include <cstdint>
#include <cstdio>
#include <string>

class PlatformPlace {
  public:
    PlatformPlace() = default;
    ~PlatformPlace();
    PlatformPlace(PlatformPlace&& other) noexcept;
    PlatformPlace& operator=(PlatformPlace&& other) noexcept;
    PlatformPlace(const PlatformPlace&) = delete;
    PlatformPlace& operator=(const PlatformPlace&) = delete;

    // The place of path: its folder opened (following links on the way) and, when root is neither
    // null nor empty, checked to resolve inside root; with create, the missing folders from the root
    // to it are made first, each one checked before anything is made in it. Invalid when the folder
    // does not open or resolves outside, or path is the root itself or has no last part.
    static PlatformPlace Open(const char* root, const char* path, bool create);

    bool Valid() const { return m_folder >= 0; }
    int Folder() const { return m_folder; }
    const std::string& Name() const { return m_name; }
    // The root with every link resolved; empty for a place opened without one.
    const std::string& Root() const { return m_root; }

  private:
    int m_folder = -1;
    std::string m_name;
    std::string m_root;
};

// What the entry names, a link being Other (never followed); Missing for an invalid place.
PlatformFileKind PlatformPlace_GetKind(const PlatformPlace& place);

// PlatformFiles_ReadWhole for the entry; a link is refused.
[[nodiscard]] bool PlatformPlace_ReadWhole(const PlatformPlace& place, PlatformFileBuffer allocate, void* context,
                             uint64_t* size);

// A C stream on the entry with an fopen mode ('r', 'w', 'a', '+', 'b' and 't' letters). "w" modes
// replace a link with a new file; other modes refuse a link. Null when it does not open.
[[nodiscard]] std::FILE* PlatformPlace_OpenStream(const PlatformPlace& place, const char* mode);

// Deletes the entry (a file or a link, never a folder); false when nothing was deleted.
bool PlatformPlace_Delete(const PlatformPlace& place);

// Moves the entry of from to the name of to; never replaces an existing entry.
[[nodiscard]] bool PlatformPlace_Rename(const PlatformPlace& from, const PlatformPlace& to);

// Makes the entry a folder; true when it is one afterwards (a link to a folder is not one).
bool PlatformPlace_MakeFolder(const PlatformPlace& place);

// Deletes the folder of the entry with everything in it (PlatformFiles_RemoveTree); a link is refused.
bool PlatformPlace_RemoveTree(const PlatformPlace& place);

// A new content for the entry, written to a temporary file beside it and put in its place in one step
// by Commit (flushed to the disk first), so a reader or a crash sees the old file whole or the new one
// whole. The new file keeps the permissions of the file it replaces. Anything not committed is removed
// when the replacement ends.
class PlatformReplacement {
  public:
    explicit PlatformReplacement(const PlatformPlace& place);
    ~PlatformReplacement();
    PlatformReplacement(const PlatformReplacement&) = delete;
    PlatformReplacement& operator=(const PlatformReplacement&) = delete;

    // Whether the temporary file is open and every write so far went whole.
    bool Good() const { return m_fd >= 0; }
    // Appends the bytes; false (and the replacement is abandoned) when they cannot all be written:
    // no space, a file-size limit, an error.
    [[nodiscard]] bool Write(const void* bytes, uint64_t length);
    // Flushes and moves the temporary file onto the entry; false when any step fails (the temporary
    // file is then removed and the old entry stays).
    [[nodiscard]] bool Commit();
    // Removes the temporary file; the old entry stays.
    void Abandon();

  private:
    int m_folder;
    std::string m_name;
    std::string m_temporary;
    int m_fd = -1;
};
