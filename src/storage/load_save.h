// Whole-file operations of the save area: existence tests, reads, writes and deletion through the
// save and bundle mappings (save_path.h), and the whole-file read on a job-worker thread.
//
// Writes replace the file whole: a failed or interrupted write leaves the old file as it was.
#pragma once

#include "platform/files/platform_place.h"
#include "storage/save_path.h"

#include <cstdint>
#include <cstdio>

class JobWorkerPool;

// Reads the file at path (UTF-8; '\' also separates folders) whole into a new memory-manager block
// with a zero byte after the data, and stores its size in *size when size is not null. Null, with
// *size untouched, when the file does not open or cannot be read whole, and at once, before anything
// is read or the out-of-memory report runs, when a block cannot hold it (kMemoryManagerLargestBlock).
[[nodiscard]] uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size);

// Opens a C stream on path with an fopen mode; null when it fails. Inside the save area the file
// opened is the one inside (save_path.h).
[[nodiscard]] std::FILE* LoadSave_fopenUTF8(const char* path, const char* mode);
// LoadSave_fopenUTF8 with where the path lies decided beforehand (LoadSave_SaveAreaPathOf, on the main
// thread): reads nothing of the main thread's, so it may run on any thread.
[[nodiscard]] std::FILE* LoadSave_OpenStreamAt(const SaveAreaPath& inside, const char* path, const char* mode);
// Whether path names an ordinary file (not a folder or device) that opens for reading.
bool LoadSave_FileExistsUTF8(const char* path);

// Whether the name, through the save (reading) or bundle mapping, is an ordinary file that opens for
// reading.
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);

// The whole file of the name through the save (reading) or bundle mapping; as LoadSave_ReadWholeFile.
[[nodiscard]] uint8_t* LoadSave_ReadSaveFile(const char* name, uint32_t* size);
[[nodiscard]] uint8_t* LoadSave_ReadBundleFile(const char* name, uint32_t* size);

// Called on a job-worker thread with the block (null when the file did not read), its size and the
// user value; the block is the function's to free.
using LoadSaveReadDone = void (*)(uint8_t* block, uint32_t size, void* user);
// Maps the name into the game's folder now and queues its whole-file read on the pool; false for a
// missing name or function, or when the pool does not take the job.
[[nodiscard]] bool LoadSave_ReadBundleFileAsync(JobWorkerPool& pool, const char* name, LoadSaveReadDone done, void* user);

// Writes length bytes as the whole save-area file of the name, creating its folder first; false when
// the name is refused or the file cannot be written (the old file, if any, then stays as it was).
[[nodiscard]] bool LoadSave_WriteSaveFile(const char* name, const void* bytes, uint32_t length);

// A file written in pieces and put in place whole by Commit; anything not committed is removed when
// the writer ends, and the old file stays as it was. Inside the save area the file and the folders
// made for it stay inside (save_path.h); writing onto a link replaces the link.
class LoadSaveWriter {
  public:
    explicit LoadSaveWriter(const char* path);
    bool Good() const { return m_replacement.Good(); }
    // Appends the bytes; false, abandoning the file, when they cannot all be written.
    [[nodiscard]] bool Write(const void* bytes, uint64_t length);
    [[nodiscard]] bool Commit();
    void Abandon();

  private:
    PlatformReplacement m_replacement;
};

// Deletes the save-area file of the name (a link is removed, never followed); true when it was deleted.
bool LoadSave_DeleteSaveFile(const char* name);

// Creates, with all missing parents, the folder part of path (up to its last '\', or when it has none
// its last '/'); nothing for a path without either.
void LoadSave_CreateParentFolder(const char* path);
