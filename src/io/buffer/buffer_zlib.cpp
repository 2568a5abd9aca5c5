// zlib compression of a range of a buffer and inflation of its used bytes.
#include "io/buffer/buffer_zlib.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_range.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

// The new block comes from the memory manager and belongs to the caller. *length is written only
// on success.
uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* length) {
    const BufferRange range = Buffer_UsedRange(*this, offset, count);
    if (range.size <= 0) return nullptr;
    // A range of 1000 bytes gets 10 + 1000 + 12 = 1022. Output that does not fit makes compress2
    // fail, and the result is null.
    const int64_t room = range.size / 100 + range.size + 12;
    auto* out =
        static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(room), __FILE__, __LINE__, false));
    if (out == nullptr) return nullptr;
    // Goes in as the room available and comes back as the compressed length.
    uLongf written = static_cast<uLongf>(room);
    if (compress2(out, &written, data + range.offset, static_cast<uLong>(range.size),
                  Z_DEFAULT_COMPRESSION) != Z_OK ||
        written > INT32_MAX) {
        MemoryManager_Free(out);
        return nullptr;
    }
    try {
        // A null answer keeps the larger block, which already holds the whole result.
        if (void* shrunk = MemoryManager_Realloc(out, written, __FILE__, __LINE__))
            out = static_cast<uint8_t*>(shrunk);
    } catch (...) {
        MemoryManager_Free(out);
        throw;
    }
    *length = static_cast<int32_t>(written);
    return out;
}

namespace {

// zlib may leave its message null, which must not reach %s.
void InflateFailed(int code, const char* message) {
    DebugConsole().Output("inflate failed with error:%d %s\n", code, message != nullptr ? message : "");
}

} // namespace

uint8_t* IBuffer::Decompress(int32_t* length) {
    *length = 0;
    if (data == nullptr || usedSize <= 0) return nullptr;
    // Takes the used bytes from the start, whatever the position. The limit is the largest length
    // that *length can report.
    return Buffer_Inflate(data, usedSize, INT32_MAX, length);
}

uint8_t* Buffer_Inflate(const uint8_t* bytes, int32_t count, int64_t limit, int32_t* length) {
    *length = 0;
    // The zeroed fields make zlib use its own allocator and tell inflateInit that no input is
    // there yet.
    z_stream stream{};
    const int started = inflateInit(&stream);
    if (started != Z_OK) {
        DebugConsole().Output("inflateInit failed with error:%d\n", started);
        return nullptr;
    }
    // The output doubles whenever it is full, up to the limit: a fixed step would copy what was inflated
    // so far once per step, a cost quadratic in the output.
    int64_t capacity = std::min(std::max<int64_t>(8192, 2 * static_cast<int64_t>(count)), limit);
    uint8_t* out = nullptr;
    // Anything but Z_STREAM_END counts as failure after the loop, so a refused first allocation,
    // which skips the loop, also returns null.
    int result = Z_OK;
    // Memory refused with a raising answer ends the stream and frees the output on its way out.
    try {
        out = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
        stream.next_in = const_cast<uint8_t*>(bytes);
        stream.avail_in = static_cast<uInt>(count);
        while (out != nullptr) {
            // Worked out afresh each round from total_out, because growing may have moved the
            // block.
            stream.next_out = out + stream.total_out;
            stream.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(stream.total_out));
            result = inflate(&stream, Z_NO_FLUSH);
            // Bytes that follow the end of the stream are ignored.
            if (result == Z_STREAM_END) break;
            // Z_BUF_ERROR only says that no progress was possible; the checks below find out
            // whether input or output ran short.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                InflateFailed(result, stream.msg);
                break;
            }
            if (stream.avail_out > 0) {
                // Every input byte was taken and the stream has not ended.
                InflateFailed(Z_BUF_ERROR, stream.msg);
                result = Z_BUF_ERROR;
                break;
            }
            if (capacity >= limit) {
                InflateFailed(Z_BUF_ERROR, "inflated data larger than a buffer can hold");
                result = Z_BUF_ERROR;
                break;
            }
            // Compared by subtraction so the last step lands on the limit: with limit 20000,
            // capacity 16384 goes to 20000, not 32768.
            capacity = capacity > limit - capacity ? limit : 2 * capacity;
            auto* grown = static_cast<uint8_t*>(
                MemoryManager_Realloc(out, static_cast<size_t>(capacity), __FILE__, __LINE__));
            // out still names the old block here, and the failure path below frees it.
            if (grown == nullptr) {
                InflateFailed(Z_MEM_ERROR, "out of memory");
                result = Z_MEM_ERROR;
                break;
            }
            out = grown;
        }
    } catch (...) {
        // Both must be released here, since the raise skips the cleanup after the loop.
        inflateEnd(&stream);
        MemoryManager_Free(out);
        throw;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        MemoryManager_Free(out);
        return nullptr;
    }
    *length = static_cast<int32_t>(stream.total_out);
    return out;
}
