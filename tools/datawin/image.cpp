#include "datawin/image.h"

#include "base/memory/memory_manager.h"

#include <cstring>

std::unique_ptr<CDataImage> DataWin_ToImage(const std::vector<uint8_t>& bytes) {
    // One spare byte keeps the block non-empty for an empty file.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return std::make_unique<CDataImage>(block, static_cast<uint32_t>(bytes.size()));
}
