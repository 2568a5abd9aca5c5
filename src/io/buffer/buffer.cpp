/*
 * Holds the storage side of the byte buffer: its aligned block, its position and used size, and
 * the raw and string transfers over them. Growth and resizing both go through Reallocate, which
 * swaps the block whole, so a pointer into the data does not outlive a write that grows or a
 * resize. The raw transfers bring the position into range first, then copy, then move the
 * position; writes also raise the used size. Wrap buffers split a copy at the end through StoreAt
 * and LoadAt, while relative seeks keep the alignment phase in step through WrapPosition.
 */
#include "io/buffer/buffer.h"

#include "base/memory/memory_manager.h"
#include "runtime/values/held_value.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace {

// Doubles from 1, so 5 gives 8, zero or a negative request gives 1, and 5000 stops at 1024.
int32_t PowerOfTwoAlignment(int32_t requested) {
    int32_t alignment = 1;
    while (alignment < requested && alignment < 1024)
        alignment <<= 1;
    return alignment;
}

// The mask arithmetic needs a power of two. With alignment 8, an address ending in 13 moves 3
// bytes to 16; the shift is at most alignment - 1, which the extra alignment bytes of each
// allocation cover.
uint8_t* AlignUp(uint8_t* block, int32_t alignment) {
    const auto address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    return block + (((address + mask) & ~mask) - address);
}

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// Relaxed order is enough because only the uniqueness of the number matters, not its order against
// other memory.
uint64_t IBuffer_NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

IBuffer::IBuffer(int32_t bufferSize, int32_t bufferKind, int32_t requestedAlignment)
    : alignment(PowerOfTwoAlignment(requestedAlignment)), kind(bufferKind), ownsData(true) {
    const int64_t wanted = std::max(bufferSize, 0);
    block = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(wanted + alignment), __FILE__, __LINE__, true));
    // A refused block leaves data null and size 0, but the alignment and kind are set, so a grow
    // buffer can still try again on a later write.
    if (block == nullptr) return;
    blockSize = wanted + alignment;
    data = AlignUp(block, alignment);
    size = static_cast<int32_t>(wanted);
}

IBuffer::IBuffer(void* memory, int32_t bufferSize, int32_t bufferKind, int32_t requestedAlignment, bool owns)
    : block(static_cast<uint8_t*>(memory)), blockSize(std::max(bufferSize, 0)),
      data(static_cast<uint8_t*>(memory)), size(memory != nullptr ? std::max(bufferSize, 0) : 0),
      alignment(PowerOfTwoAlignment(requestedAlignment)), kind(bufferKind), ownsData(owns) {}

IBuffer::IBuffer() : kind(buffer_grow), ownsData(true) {}

IBuffer::~IBuffer() {
    ReleaseData();
}

void IBuffer::ReleaseData() {
    // Frees block rather than data, since data may lie some bytes inside the allocation.
    if (ownsData) MemoryManager_Free(block);
    block = nullptr;
    blockSize = 0;
    data = nullptr;
    size = 0;
    usedSize = 0;
}

bool IBuffer::Reallocate(int64_t newSize) {
    // Whoever holds the buffer in use may read its block in place (a sound playing it).
    if (newSize < 0 || newSize > INT32_MAX || users > 0) return false;
    // The new block is obtained before anything is touched, so a refusal leaves the old contents
    // and fields intact.
    auto* newBlock = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(newSize + alignment), __FILE__, __LINE__, true));
    if (newBlock == nullptr) return false;
    uint8_t* newData = AlignUp(newBlock, alignment);
    // Copies from data to newData, not block to block: the two allocations may need different
    // shifts to reach alignment.
    if (data != nullptr) std::memcpy(newData, data, static_cast<size_t>(std::min<int64_t>(size, newSize)));
    // Memory lent from outside is left to its lender; the replacement is the buffer's own, hence
    // ownsData set below.
    if (ownsData) MemoryManager_Free(block);
    block = newBlock;
    blockSize = newSize + alignment;
    data = newData;
    size = static_cast<int32_t>(newSize);
    ownsData = true;
    return true;
}

int64_t IBuffer::WrapPosition(int64_t at) {
    if (at >= 0 && at < size) return at;
    // Division rounds down for negative positions too. With size 10 and alignment 4, position -3
    // gives -1 laps, phase 2 and result 7; 7 + 2 and -3 leave the same remainder by 4, so
    // alignment carries on unbroken.
    const int64_t laps = at >= 0 ? at / size : -((-at + size - 1) / size);
    const int64_t moved = (laps % alignment) * size % alignment;
    alignPhase = static_cast<int32_t>(((alignPhase + moved) % alignment + alignment) % alignment);
    return at - laps * size;
}

void IBuffer::StoreAt(int64_t at, const uint8_t* bytes, int64_t count) {
    if (kind != buffer_wrap) {
        std::memmove(data + at, bytes, static_cast<size_t>(count));
        return;
    }
    // Needs a size above 0. When count exceeds the size, later pieces overwrite earlier ones, so
    // the last bytes stay.
    at %= size;
    while (count > 0) {
        const int64_t piece = std::min<int64_t>(count, size - at);
        std::memmove(data + at, bytes, static_cast<size_t>(piece));
        bytes += piece;
        count -= piece;
        at = 0;
    }
}

void IBuffer::LoadAt(int64_t at, uint8_t* bytes, int64_t count) const {
    if (kind != buffer_wrap) {
        std::memcpy(bytes, data + at, static_cast<size_t>(count));
        return;
    }
    at %= size;
    while (count > 0) {
        const int64_t piece = std::min<int64_t>(count, size - at);
        std::memcpy(bytes, data + at, static_cast<size_t>(piece));
        bytes += piece;
        count -= piece;
        at = 0;
    }
}

int32_t IBuffer::Seek(int32_t mode, int32_t offset) {
    if (kind == buffer_wrap && size <= 0) return position;
    switch (mode) {
    case 0:
        // No upper limit: the position may lie past the end, where a grow buffer's next raw write
        // extends it.
        position = std::max(offset, 0);
        alignPhase = 0;
        break;
    case 1:
        if (kind == buffer_wrap)
            position = static_cast<int32_t>(WrapPosition(static_cast<int64_t>(position) + offset));
        else
            position = ClampToInt32(std::max<int64_t>(static_cast<int64_t>(position) + offset, 0));
        break;
    case 2:
        // With size 10, offset 3 gives 7; offsets outside 0..10 are clamped.
        position = size - std::clamp(offset, 0, size);
        alignPhase = 0;
        break;
    default:
        break;
    }
    return position;
}

int32_t IBuffer::Resize(int32_t newSize) {
    if (newSize < 0 || !Reallocate(newSize)) return usedSize;
    // Reset before the used size is worked out, so a position cut off does not count. From used 4
    // and position 12, resizing to 8 gives used 4, while resizing to 14 gives 12.
    if (position >= newSize) {
        position = 0;
        alignPhase = 0;
    }
    usedSize = std::min(std::max(usedSize, position), newSize);
    return usedSize;
}

int32_t IBuffer::WriteBytes(const void* bytes, int32_t elementSize, int32_t count) {
    const int64_t n = static_cast<int64_t>(elementSize) * count;
    if (n <= 0 || n > INT32_MAX) {
        // An empty transfer moves nothing but still counts the bytes up to the position as used.
        RaiseUsed(position);
        return 0;
    }
    const int64_t at = std::max(position, 0);
    if (kind == buffer_grow) {
        if (at + n > size && !Reallocate(at + n)) return 0;
    } else if (size <= 0) {
        return 0;
    }
    const auto* source = static_cast<const uint8_t*>(bytes);
    if (kind == buffer_wrap) {
        const int64_t start = at % size;
        StoreAt(start, source, n);
        position = static_cast<int32_t>((start + n) % size);
        // Takes the unwrapped end, as the wrapped position would be too low: in size 8, 5 bytes
        // from 6 leave position 3 but used size 8.
        RaiseUsed(start + n);
        return static_cast<int32_t>(n);
    }
    if (at >= size) return 0;
    const int64_t written = std::min<int64_t>(n, size - at);
    std::memcpy(data + at, source, static_cast<size_t>(written));
    position = static_cast<int32_t>(at + written);
    RaiseUsed(position);
    return static_cast<int32_t>(written);
}

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (n <= 0 || n > INT32_MAX || size <= 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (kind == buffer_wrap) {
        const int64_t start = std::max(position, 0) % size;
        LoadAt(start, out, n);
        position = static_cast<int32_t>((start + n) % size);
        return static_cast<int32_t>(n);
    }
    if (position < 0 || position >= size) return 0;
    n = std::min<int64_t>(n, size - position);
    std::memcpy(out, data + position, static_cast<size_t>(n));
    position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::WriteString(const char* text) {
    // Held: released also when the write's growth is refused with an error.
    HeldValue value;
    RValue_SetString(&value.value, text != nullptr ? text : "\x04");
    // A copy refused with errors muted has no text: writing nothing is a failure, not an empty text.
    if (value.value.str == nullptr || value.value.str->text == nullptr) return kBufferFailed;
    // hazards: no-script: a string encodes without script code.
    return Write(buffer_string, &value.value);
}

char* IBuffer::ReadString() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    Read(buffer_string, &value);
    char* copy = nullptr;
    // A read that gave no string leaves another kind here, and the answer stays null.
    if (RValue_GetKind(&value) == RVK_STRING) {
        const char* text = RValue_StringOrEmpty(&value);
        const size_t length = std::strlen(text);
        copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
        // The terminator is not copied; it comes from the zero-filled allocation, one byte longer
        // than the text.
        if (copy != nullptr) std::memcpy(copy, text, length);
    }
    RValue_FreeAndSetUndefined(&value);
    return copy;
}
