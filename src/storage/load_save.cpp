/*
 * Reads, writes, deletes and tests files by the name a game gives them, in the save area or in the
 * game's own folder. A name is first turned into a full path, and in most functions an empty path
 * ends the work as a failure. LoadSave_SaveAreaPathOf then decides the route: with a root the file
 * is reached through a PlatformPlace, without one directly by its path. Saving goes through
 * LoadSaveWriter, where Write has to succeed before Commit. The asynchronous read settles path and
 * route on the calling thread and leaves only the reading to a pool job.
 */
#include "storage/load_save.h"

#include "base/jobs/job_worker_pool.h"
#include "base/memory/memory_manager.h"
#include "platform/files/platform_files.h"
#include "platform/files/platform_place.h"
#include "storage/file_system.h"
#include "storage/save_path.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kPathSize = 2048;

// A block of size + 1 bytes (the last one zero) for a file that a memory-manager block holds so. A
// larger one is refused for its size before a block is asked for: it is no exhausted heap, and nothing
// of it is read.
void* AllocateForFile(uint64_t size, void* block) {
    // The test is >= because one byte is added below: a file one byte under the limit takes a
    // block of exactly the limit.
    if (size >= kMemoryManagerLargestBlock) return nullptr;
    *static_cast<void**>(block) =
        MemoryManager_Alloc(static_cast<size_t>(size) + 1, __FILE__, __LINE__, true);
    return *static_cast<void**>(block);
}

std::string BundlePath(const char* name) {
    char path[kPathSize];
    LoadSave_MakeBundlePath(path, sizeof path, name);
    return path;
}

// Reads path whole, through the save area's place when inside names one (decided beforehand, so that
// a worker thread never reads the main thread's folders).
uint8_t* ReadWhole(const SaveAreaPath& inside, const char* path, uint32_t* size) {
    if (path == nullptr) return nullptr;
    void* block = nullptr;
    uint64_t length = 0;
    const bool read = inside.root.empty()
                          ? PlatformFiles_ReadWhole(path, AllocateForFile, &block, &length)
                          : PlatformPlace_ReadWhole(LoadSave_PlaceOf(inside, path, false), AllocateForFile, &block,
                                                    &length);
    // The read can fail after AllocateForFile has already made the block, so it is released here.
    // The caller's size is left untouched on failure.
    if (!read) {
        MemoryManager_Free(block);
        return nullptr;
    }
    if (size != nullptr) *size = static_cast<uint32_t>(length);
    return static_cast<uint8_t*>(block);
}

// Everything a queued read needs, with its own copy of the path because the caller's name may be
// gone by then. The job deletes it; user is only handed back to done.
struct ReadRequest {
    std::string path;
    SaveAreaPath inside;
    LoadSaveReadDone done;
    void* user;
};

void ReadBundleFileJob(void* context) {
    auto* request = static_cast<ReadRequest*>(context);
    uint32_t size = 0;
    uint8_t* block = ReadWhole(request->inside, request->path.c_str(), &size);
    // done gets a null block and size 0 on failure. Nothing here frees the block afterwards, so
    // done has to take it over.
    request->done(block, block != nullptr ? size : 0, request->user);
    delete request;
}

} // namespace

uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size) {
    return ReadWhole(LoadSave_SaveAreaPathOf(path), path, size);
}

std::FILE* LoadSave_fopenUTF8(const char* path, const char* mode) {
    return LoadSave_OpenStreamAt(LoadSave_SaveAreaPathOf(path), path, mode);
}

std::FILE* LoadSave_OpenStreamAt(const SaveAreaPath& inside, const char* path, const char* mode) {
    if (inside.root.empty()) return PlatformFiles_OpenStream(path, mode);
    return PlatformPlace_OpenStream(LoadSave_PlaceOf(inside, path, false), mode);
}

bool LoadSave_FileExistsUTF8(const char* path) {
    // A folder opens for reading too; only an ordinary file counts.
    if (PlatformFiles_GetKind(path) != PlatformFileKind::Regular) return false;
    // Opened only as a test: a file that is there but cannot be opened for reading counts as
    // missing.
    std::FILE* file = PlatformFiles_OpenStream(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

bool LoadSave_SaveFileExists(const char* name) {
    const std::string path = LoadSave_MapSaveForReading(name);
    return !path.empty() && LoadSave_FileExistsUTF8(path.c_str());
}

bool LoadSave_BundleFileExists(const char* name) {
    const std::string path = BundlePath(name);
    return !path.empty() && LoadSave_FileExistsUTF8(path.c_str());
}

uint8_t* LoadSave_ReadSaveFile(const char* name, uint32_t* size) {
    const std::string path = LoadSave_MapSaveForReading(name);
    return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, uint32_t* size) {
    const std::string path = BundlePath(name);
    return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

bool LoadSave_ReadBundleFileAsync(JobWorkerPool& pool, const char* name, LoadSaveReadDone done, void* user) {
    if (name == nullptr || done == nullptr) return false;
    const std::string path = BundlePath(name);
    auto* request = new ReadRequest{path, LoadSave_SaveAreaPathOf(path.c_str()), done, user};
    // True means only that the job was accepted. From then on the request belongs to the job and
    // may already be deleted, so it must not be touched here; when the job is refused it is freed
    // and done is not called.
    if (pool.AddJob(ReadBundleFileJob, request) >= 0) return true;
    delete request;
    return false;
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, uint32_t length) {
    char path[kPathSize];
    LoadSave_MakeSavePath(path, sizeof path, name);
    // Null bytes are accepted only with a length of 0, which writes an empty file.
    if (path[0] == '\0' || (bytes == nullptr && length > 0)) return false;
    LoadSaveWriter writer(path);
    // Commit is skipped when Write fails, so a partly written text does not replace the old file.
    return writer.Write(bytes, length) && writer.Commit();
}

bool LoadSave_DeleteSaveFile(const char* name) {
    char path[kPathSize];
    LoadSave_MakeSavePath(path, sizeof path, name);
    if (path[0] == '\0') return false;
    const SaveAreaPath inside = LoadSave_SaveAreaPathOf(path);
    if (inside.root.empty()) return PlatformFiles_DeleteFile(path);
    return PlatformPlace_Delete(LoadSave_PlaceOf(inside, path, false));
}

// Unlike the reads, writing has no direct route: a path outside the save area also goes through a
// place.
LoadSaveWriter::LoadSaveWriter(const char* path)
    : m_replacement(LoadSave_PlaceOf(LoadSave_SaveAreaPathOf(path), path, true)) {}

bool LoadSaveWriter::Write(const void* bytes, uint64_t length) {
    return m_replacement.Write(bytes, length);
}

bool LoadSaveWriter::Commit() {
    return m_replacement.Commit();
}

void LoadSaveWriter::Abandon() {
    m_replacement.Abandon();
}

void LoadSave_CreateParentFolder(const char* path) {
    if (path == nullptr) return;
    const char* cut = std::strrchr(path, '\\');
    if (cut == nullptr) cut = std::strrchr(path, '/');
    if (cut == nullptr) return;
    // A writable copy, since Platform_CreateDirectoryTree may cut a trailing separator in place.
    // For "/x" it is empty, and the root needs no making.
    std::string folder(path, static_cast<size_t>(cut - path));
    if (folder.empty()) return;
    // A folder that cannot be made fails the open of the file in it, which its caller answers.
    (void)Platform_CreateDirectoryTree(folder.data());
}
