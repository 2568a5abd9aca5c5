/*
 * Collects the text forms of values in one growing block. AppendValue renders into a scratch
 * block, asks Reserve for room and copies; if either step fails, the text stays as it was.
 */
#include "script/calls/value_text_buffer.h"

#include <cstring>

#include "base/memory/memory_manager.h"
#include "runtime/semantics/value_text.h"

char* ValueTextBuffer::Reserve(int32_t n) {
    if (capacity - used - 1 < n) {
        // Growth is by half, or by half over the need: capacity 100, used 90 and n 100 need 190,
        // more than 150, so 285 are taken.
        int64_t grown = (capacity == 0 ? static_cast<int64_t>(n) : capacity) * 3 / 2;
        const int64_t needed = static_cast<int64_t>(used) + n;
        if (grown < needed) grown = needed * 3 / 2;
        if (grown > INT32_MAX) return nullptr;
        char* block =
            static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(grown), __FILE__, __LINE__, true));
        if (block == nullptr) return nullptr;
        if (text != nullptr) std::memcpy(block, text, static_cast<size_t>(capacity));
        MemoryManager_Free(text);
        text = block;
        capacity = static_cast<int32_t>(grown);
    }
    return text + used;
}

ValueTextBuffer& ValueTextBuffer::AppendValue(const RValue* value) {
    size_t length = 0;
    size_t scratchCapacity = 256;
    char* scratch = static_cast<char*>(MemoryManager_Alloc(scratchCapacity, __FILE__, __LINE__, false));
    if (scratch == nullptr) return *this;
    scratch[0] = '\0';
    // Holds the address of scratch, not its value, so the block current at scope exit is freed
    // even if RValue_ToString replaced it.
    struct FreeScratch {
        char** block;
        ~FreeScratch() { MemoryManager_Free(*block); }
    } freeScratch{&scratch};
    RValue_ToString(&length, &scratch, &scratchCapacity, value);
    if (scratch == nullptr) return *this;
    if (length + 1 > static_cast<size_t>(INT32_MAX)) return *this;
    char* at = Reserve(static_cast<int32_t>(length + 1));
    if (at == nullptr) return *this;
    std::memcpy(at, scratch, length + 1);
    // The NUL is left out of used, so the next append overwrites it.
    used += static_cast<int32_t>(length);
    return *this;
}

void ValueTextBuffer::Free() {
    MemoryManager_Free(text);
    text = nullptr;
    capacity = 0;
    used = 0;
}
