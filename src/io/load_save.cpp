#include "io/load_save.h"

#include "base/memory_manager.h"

#include <cstdio>
#include <string>

namespace {

constexpr size_t kStreamBuffer = 32 * 1024;

} // namespace

uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size) {
    if (path == nullptr) return nullptr;
    std::string name = path;
    for (char& c : name)
        if (c == '\\') c = '/';
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return nullptr;
    std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
    uint8_t* block = nullptr;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length >= 0 && static_cast<uint64_t>(length) < UINT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
        block = static_cast<uint8_t*>(
            MemoryManager_Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, true));
        if (block != nullptr &&
            std::fread(block, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
            MemoryManager_Free(block);
            block = nullptr;
        }
    }
    std::fclose(file);
    if (block != nullptr && size != nullptr) *size = static_cast<uint32_t>(length);
    return block;
}
