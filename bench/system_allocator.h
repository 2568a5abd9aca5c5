// The C library's heap as a standard allocator: the peers of the benchmarks take their memory from it,
// as they would in a program of their own, since the engine replaces the global operator new.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

template <typename T> struct SystemAllocator {
    using value_type = T;
    SystemAllocator() = default;
    template <typename U> SystemAllocator(const SystemAllocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (void* block = std::malloc(count * sizeof(T))) return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, size_t) noexcept { std::free(block); }
    template <typename U> bool operator==(const SystemAllocator<U>&) const noexcept { return true; }
};
