// MemoryManagerPtr: a memory-manager block owned by a std::unique_ptr.
#pragma once

#include "base/memory/memory_manager.h"

#include <memory>

// Owns a memory-manager block: it is freed at the end of the scope, also when an exception passes.
struct MemoryManagerDeleter {
    void operator()(void* block) const { MemoryManager_Free(block); }
};
template <typename T> using MemoryManagerPtr = std::unique_ptr<T, MemoryManagerDeleter>;
