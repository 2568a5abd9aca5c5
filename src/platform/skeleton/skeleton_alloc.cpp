/*
 * Routes each block request to the installed hook, or to the C library where that hook is null.
 */
#include "platform/skeleton/skeleton_alloc.h"

#include <cstdlib>

namespace {

SkAllocatorHooks g_hooks;

} // namespace

void SkKit_SetAllocator(const SkAllocatorHooks& hooks) {
    g_hooks = hooks;
}

void* SkKit_Malloc(size_t size) {
    // malloc(0) may return null, which SkNew and SkAllocator would take for a refused request.
    if (size == 0) size = 1;
    return g_hooks.malloc != nullptr ? g_hooks.malloc(size) : std::malloc(size);
}

void* SkKit_Realloc(void* block, size_t size) {
    if (size == 0) size = 1;
    return g_hooks.realloc != nullptr ? g_hooks.realloc(block, size) : std::realloc(block, size);
}

void SkKit_Free(void* block) {
    if (block == nullptr) return;
    if (g_hooks.free != nullptr)
        g_hooks.free(block);
    else
        std::free(block);
}
