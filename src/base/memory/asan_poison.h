// Manual AddressSanitizer poisoning for memory that the engine recycles itself (pool elements, block
// headers), so that a use after free or an overflow into such memory is still reported. Without
// AddressSanitizer every helper compiles to nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system/sanitizer.h"

#ifdef HC_ASAN
#include <sanitizer/asan_interface.h>
// For the few functions that must read words the allocator keeps in poisoned memory.
#define HC_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define HC_NO_SANITIZE_ADDRESS
#endif

inline void Asan_Poison(const void* address, size_t size) {
#ifdef HC_ASAN
    ASAN_POISON_MEMORY_REGION(address, size);
#else
    (void)address;
    (void)size;
#endif
}

inline void Asan_Unpoison(const void* address, size_t size) {
#ifdef HC_ASAN
    ASAN_UNPOISON_MEMORY_REGION(address, size);
#else
    (void)address;
    (void)size;
#endif
}

// Raw word access that AddressSanitizer does not check. The caller knows the address is mapped.
HC_NO_SANITIZE_ADDRESS inline uint32_t Asan_PeekU32(const void* address) {
    return *static_cast<const uint32_t*>(address);
}
HC_NO_SANITIZE_ADDRESS inline void* Asan_PeekPointer(const void* address) {
    return *static_cast<void* const*>(address);
}
HC_NO_SANITIZE_ADDRESS inline void Asan_PokePointer(void* address, void* value) {
    *static_cast<void**>(address) = value;
}
