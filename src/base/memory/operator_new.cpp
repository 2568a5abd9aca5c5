// The global allocation functions, so that every new of the engine and of the standard containers goes
// through the memory manager. Blocks are zero-filled. A failed request runs the out-of-memory report and
// throws std::bad_alloc; the nothrow forms print the report's totals without calling its handler (which
// may raise a script error) and answer null. A request of 0 bytes yields a unique block.
// Built into every program itself rather than into the base library, so that these win over the
// sanitizer runtime's own operators in every build.
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

#include <new>

namespace {

void* Allocate(size_t size) {
    return MemoryManager_Alloc(size ? size : 1, __FILE__, __LINE__, true);
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
    const size_t bytes = size ? size : 1;
    void* block = MemoryManager_AllocAligned(bytes, static_cast<size_t>(alignment), __FILE__, __LINE__, true);
    if (!block) MemoryManager_ReportOutOfMemory(bytes);
    return block;
}

void* Checked(void* block) {
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

void* operator new(size_t size) {
    return Checked(Allocate(size));
}
void* operator new[](size_t size) {
    return Checked(Allocate(size));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    const MemoryManagerUnraisedScope unraised;
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    const MemoryManagerUnraisedScope unraised;
    return Allocate(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return Checked(AllocateAligned(size, alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return Checked(AllocateAligned(size, alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    const MemoryManagerUnraisedScope unraised;
    return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    const MemoryManagerUnraisedScope unraised;
    return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept {
    MemoryManager_Free(block);
}
void operator delete[](void* block) noexcept {
    MemoryManager_Free(block);
}
void operator delete(void* block, size_t) noexcept {
    MemoryManager_Free(block);
}
void operator delete[](void* block, size_t) noexcept {
    MemoryManager_Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    MemoryManager_Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    MemoryManager_Free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    MemoryManager_Free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    MemoryManager_Free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    MemoryManager_Free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    MemoryManager_Free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    MemoryManager_Free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    MemoryManager_Free(block);
}
