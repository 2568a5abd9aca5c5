#include "script/vm/vm_stack_pool.h"

#include <cstring>

#include "base/memory/memory_manager.h"

namespace {

constexpr int32_t kBlocksPerChunk = 31;
constexpr size_t kChunkHead = 16;
constexpr size_t kChunkBytes = 33 * static_cast<size_t>(VM_STACK_BLOCK_SIZE) + kChunkHead;
constexpr size_t kChunkSpan = 1048576; // the bytes after the head that count as the chunk's

struct Chunk {
    Chunk* next;
};

struct FreeBlock {
    FreeBlock* next;
};

Chunk* g_chunks = nullptr;
FreeBlock* g_free = nullptr;
int32_t g_freeCount = 0;
int32_t g_usedCount = 0;

bool AddChunk() {
    auto* chunk = static_cast<Chunk*>(MemoryManager_Alloc(kChunkBytes, __FILE__, __LINE__, false));
    if (chunk == nullptr) return false;
    auto* bytes = reinterpret_cast<uint8_t*>(chunk);
    std::memset(bytes + kChunkHead, 0x78, kChunkBytes - kChunkHead);
    chunk->next = g_chunks;
    g_chunks = chunk;
    const auto start = reinterpret_cast<uintptr_t>(bytes + kChunkHead);
    const uintptr_t first = (start + VM_STACK_BLOCK_SIZE - 1) & ~uintptr_t{VM_STACK_BLOCK_SIZE - 1};
    for (int32_t i = kBlocksPerChunk - 1; i >= 0; --i) {
        auto* block = reinterpret_cast<FreeBlock*>(first + static_cast<uintptr_t>(i) * VM_STACK_BLOCK_SIZE);
        block->next = g_free;
        g_free = block;
        ++g_freeCount;
    }
    return true;
}

} // namespace

uint8_t* VMStackPool_Take() {
    if (g_free == nullptr && !AddChunk()) return nullptr;
    FreeBlock* block = g_free;
    g_free = block->next;
    --g_freeCount;
    ++g_usedCount;
    return reinterpret_cast<uint8_t*>(block);
}

bool VMStackPool_Owns(const uint8_t* block) {
    for (const Chunk* chunk = g_chunks; chunk != nullptr; chunk = chunk->next) {
        const uint8_t* start = reinterpret_cast<const uint8_t*>(chunk) + kChunkHead;
        if (block >= start && block < start + kChunkSpan) return true;
    }
    return false;
}

void VMStackPool_Give(uint8_t* block) {
    if (block == nullptr) return;
    if (!VMStackPool_Owns(block)) {
        MemoryManager_Free(block);
        return;
    }
    auto* free = reinterpret_cast<FreeBlock*>(block);
    free->next = g_free;
    g_free = free;
    ++g_freeCount;
    --g_usedCount;
}

int32_t VMStackPool_FreeCount() {
    return g_freeCount;
}

int32_t VMStackPool_UsedCount() {
    return g_usedCount;
}
