#include "io/load_save.h"

#include "base/memory_manager.h"
#include "platform/platform_files.h"

namespace {

// A block of size + 1 bytes (the last one zero) for a file below 4 GiB.
void* AllocateForFile(uint64_t size, void* block) {
    if (size >= UINT32_MAX) return nullptr;
    *static_cast<void**>(block) =
        MemoryManager_Alloc(static_cast<size_t>(size) + 1, __FILE__, __LINE__, true);
    return *static_cast<void**>(block);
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
