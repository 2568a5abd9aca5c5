// The base block serves requests until it runs out; then overflow chunks, each 3/2 the size of the
// current chunk or of the request, are chained in front of one another (each begins with the link to
// the previous one) and freed together at reset.
#include "base/memory/scratch.h"

#include <algorithm>
#include <cstdint>

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kInitialSize = 32 * 1024;
// An overflow chunk's header: the link to the previous overflow chunk, padded to the alignment.
constexpr size_t kChunkHeader = kAlign;

struct ScratchArea {
    char* base = nullptr;
    size_t baseSize = 0;
    char* cursor = nullptr;
    size_t left = 0;
    size_t chunkSize = 0;
    void* overflow = nullptr; // newest overflow chunk
};
ScratchArea s_scratch;

size_t RoundUp(size_t size) {
    return (size + kAlign - 1) & ~(kAlign - 1);
}

bool EnsureBase() {
    if (s_scratch.base != nullptr) return true;
    s_scratch.base = static_cast<char*>(MemoryManager_Alloc(kInitialSize, __FILE__, __LINE__, false));
    if (s_scratch.base == nullptr) return false;
    s_scratch.baseSize = kInitialSize;
    s_scratch.chunkSize = kInitialSize;
    s_scratch.cursor = s_scratch.base;
    s_scratch.left = kInitialSize;
    return true;
}

} // namespace

void* Scratch_Alloc(size_t size) {
    if (!EnsureBase()) return nullptr;
    size = RoundUp(size == 0 ? 1 : size);
    if (s_scratch.left < size) {
        const size_t chunkSize = RoundUp(std::max(s_scratch.chunkSize / 2 * 3, size / 2 * 3));
        char* chunk =
            static_cast<char*>(MemoryManager_Alloc(chunkSize + kChunkHeader, __FILE__, __LINE__, false));
        if (chunk == nullptr) return nullptr;
        *reinterpret_cast<void**>(chunk) = s_scratch.overflow;
        s_scratch.overflow = chunk;
        s_scratch.chunkSize = chunkSize;
        s_scratch.cursor = chunk + kChunkHeader;
        s_scratch.left = chunkSize;
    }
    void* block = s_scratch.cursor;
    s_scratch.cursor += size;
    s_scratch.left -= size;
    return block;
}

void Scratch_Reset() {
    while (s_scratch.overflow != nullptr) {
        void* previous = *static_cast<void**>(s_scratch.overflow);
        MemoryManager_Free(s_scratch.overflow);
        s_scratch.overflow = previous;
    }
    if (s_scratch.base == nullptr) return;
    if (s_scratch.chunkSize > s_scratch.baseSize) {
        // The old contents are dead, so a fresh block serves as well as a copy. A refusal is no failure
        // and is not raised: the overflow chunks are gone already, and the old base serves.
        const MemoryManagerUnraisedScope unraised;
        void* grown = MemoryManager_Alloc(s_scratch.chunkSize, __FILE__, __LINE__, false);
        if (grown != nullptr) {
            MemoryManager_Free(s_scratch.base);
            s_scratch.base = static_cast<char*>(grown);
            s_scratch.baseSize = s_scratch.chunkSize;
        }
    }
    s_scratch.chunkSize = s_scratch.baseSize;
    s_scratch.cursor = s_scratch.base;
    s_scratch.left = s_scratch.baseSize;
}
