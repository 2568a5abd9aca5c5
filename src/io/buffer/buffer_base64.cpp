// Base64 text of a range of a buffer, and bytes of a base64 text into a buffer.
#include "builtins/digests/base64.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_copy.h"
#include "io/buffer/buffer_range.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/values/rvalue.h"

#include <climits>
#include <string>

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t count) {
    const BufferRange range = Buffer_UsedRange(*this, offset, count);
    // Each started group of 3 bytes takes 4 characters, plus one for the terminator: 5 bytes need
    // 8 + 1 = 9. An empty range skips the encoding and yields an empty string.
    std::string text(static_cast<size_t>((range.size + 2) / 3 * 4) + 1, '\0');
    if (range.size > 0)
        Base64_Encode(data + range.offset, range.size, text.data(), static_cast<int64_t>(text.size()));
    RValue_SetString(out, text.c_str());
}

// Decodes into a temporary block first, then copies it under the rules of the buffer's kind. Text
// that decodes to nothing, or memory that is refused, answers false.
bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t count) {
    const int64_t length = Base64_DecodedLength(text);
    if (length <= 0 || length > INT32_MAX) return false;
    MemoryManagerPtr<uint8_t> bytes(
        static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length), __FILE__, __LINE__, true)));
    if (bytes == nullptr) return false;
    Base64_Decode(text, length, bytes.get(), false);
    const int64_t end = IBuffer_CopyBlock(this, bytes.get(), length, 0, count, offset,
                                          kind == buffer_grow || size == 0, kind == buffer_wrap, false);
    // Only a grow buffer turns a refused copy into false; a fixed buffer with the offset past its
    // end still answers true.
    return !IBuffer_CopyFoundNoRoom(*this, end);
}
