#include "storage/load_save.h"

#include "base/jobs/job_worker_pool.h"
#include "base/memory/memory_manager.h"
#include "platform/files/platform_files.h"
#include "storage/file_system.h"
#include "storage/save_path.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kPathSize = 2048;

// A block of size + 1 bytes (the last one zero) for a file below 4 GiB.
void* AllocateForFile(uint64_t size, void* block) {
    if (size >= UINT32_MAX) return nullptr;
    *static_cast<void**>(block) =
        MemoryManager_Alloc(static_cast<size_t>(size) + 1, __FILE__, __LINE__, true);
    return *static_cast<void**>(block);
}

std::string BundlePath(const char* name) {
    char path[kPathSize];
    LoadSave_MakeBundlePath(path, sizeof path, name);
    return path;
}

struct ReadRequest {
    std::string path;
    LoadSaveReadDone done;
    void* user;
};

void ReadBundleFileJob(void* context) {
    auto* request = static_cast<ReadRequest*>(context);
    uint32_t size = 0;
    uint8_t* block = LoadSave_ReadWholeFile(request->path.c_str(), &size);
    request->done(block, block != nullptr ? size : 0, request->user);
    delete request;
}

} // namespace

uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size) {
    void* block = nullptr;
    uint64_t length = 0;
    if (!PlatformFiles_ReadWhole(path, AllocateForFile, &block, &length)) {
        MemoryManager_Free(block);
        return nullptr;
    }
    if (size != nullptr) *size = static_cast<uint32_t>(length);
    return static_cast<uint8_t*>(block);
}

std::FILE* LoadSave_fopenUTF8(const char* path, const char* mode) {
    return PlatformFiles_OpenStream(path, mode);
}

bool LoadSave_FileExistsUTF8(const char* path) {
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
    auto* request = new ReadRequest{BundlePath(name), done, user};
    if (pool.AddJob(ReadBundleFileJob, request) >= 0) return true;
    delete request;
    return false;
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, uint32_t length) {
    char path[kPathSize];
    LoadSave_MakeSavePath(path, sizeof path, name);
    if (path[0] == '\0') return false;
    LoadSave_CreateParentFolder(path);
    return PlatformFiles_ReplaceWhole(path, bytes, length);
}

bool LoadSave_DeleteSaveFile(const char* name) {
    char path[kPathSize];
    LoadSave_MakeSavePath(path, sizeof path, name);
    return path[0] != '\0' && PlatformFiles_DeleteFile(path);
}

void LoadSave_CreateParentFolder(const char* path) {
    if (path == nullptr) return;
    const char* cut = std::strrchr(path, '\\');
    if (cut == nullptr) cut = std::strrchr(path, '/');
    if (cut == nullptr) return;
    std::string folder(path, static_cast<size_t>(cut - path));
    if (folder.empty()) return;
    IO_CreateDirectoryTree(folder.data());
}
