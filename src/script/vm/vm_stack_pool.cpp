/*
 * Hands out and takes back interpreter stack blocks through one shared pool; a returned block is
 * offered to the pool first, and only one that the pool refuses goes to the memory manager.
 */
#include "script/vm/vm_stack_pool.h"

#include "base/memory/bucket.h"
#include "base/memory/memory_manager.h"

static_assert(decltype(g_InterpreterStackPool)::kElementsPerBlock == 31, "a chunk carves 31 blocks");

uint8_t* VMStackPool_Take() {
    return static_cast<uint8_t*>(g_InterpreterStackPool.Alloc());
}

bool VMStackPool_Owns(const uint8_t* block) {
    return g_InterpreterStackPool.Holds(block);
}

void VMStackPool_Give(uint8_t* block) {
    if (block == nullptr) return;
    // Blocks of grown stacks are the memory manager's.
    if (!g_InterpreterStackPool.Free(block)) MemoryManager_Free(block);
}

int32_t VMStackPool_FreeCount() {
    return g_InterpreterStackPool.FreeCount();
}

int32_t VMStackPool_UsedCount() {
    return g_InterpreterStackPool.UsedCount();
}
