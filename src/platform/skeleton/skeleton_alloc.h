// Memory of the skeleton kit: every block the kit makes comes from the allocation hooks that the
// engine installs (the C library's until then), including the storage of its vectors and texts. A
// refused request leaves the kit call by an exception (std::bad_alloc for a null block, or what the
// hook raises); a call that makes several objects frees those it made on the way out.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct SkAllocatorHooks {
    void* (*malloc)(size_t size) = nullptr;
    void* (*realloc)(void* block, size_t size) = nullptr;
    void (*free)(void* block) = nullptr;
};

// Installs the hooks (null members fall back to the C library); blocks made before stay with the
// hooks that made them only when both sides free alike, so install before the first kit object.
void SkKit_SetAllocator(const SkAllocatorHooks& hooks);
[[nodiscard]] void* SkKit_Malloc(size_t size);
[[nodiscard]] void* SkKit_Realloc(void* block, size_t size);
void SkKit_Free(void* block);

template <typename T> struct SkAllocator {
    using value_type = T;
    SkAllocator() = default;
    template <typename U> SkAllocator(const SkAllocator<U>&) {}
    T* allocate(size_t n) {
        void* block = SkKit_Malloc(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { SkKit_Free(block); }
    template <typename U> bool operator==(const SkAllocator<U>&) const { return true; }
};

template <typename T> using SkVector = std::vector<T, SkAllocator<T>>;
using SkString = std::basic_string<char, std::char_traits<char>, SkAllocator<char>>;

template <typename T, typename... Args> T* SkNew(Args&&... args) {
    void* block = SkKit_Malloc(sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return new (block) T(std::forward<Args>(args)...);
}

template <typename T> void SkDelete(T* object) {
    if (object == nullptr) return;
    object->~T();
    SkKit_Free(object);
}

// Owns a kit object until it is released to its final owner: disposed at the end of the scope otherwise
// (by Dispose; SkDelete for a plain object made by SkNew), also when a refused request's exception
// passes.
template <auto Dispose> struct SkDisposer {
    template <typename T> void operator()(T* object) const { Dispose(object); }
};
template <typename T, auto Dispose = &SkDelete<T>> using SkOwned = std::unique_ptr<T, SkDisposer<Dispose>>;
