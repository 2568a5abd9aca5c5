// The opcode stream decoder. The current pixel starts as (0, 0, 0, 255) and the 64-entry table as zeros;
// every opcode that changes the pixel stores it in the table at (c0 ^ c1 ^ c2 ^ c3) & 63.
#include "gfx/image/qoi_decode.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/image_limits.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 12;
// The most pixels one byte of the stream can give: a long run of 8224 in two bytes.
constexpr uint64_t kMaxPixelsPerByte = 4112;
// The first block a wrapped stream is unwrapped into; it doubles as the output needs, up to the size
// the header states.
constexpr unsigned int kFirstUnwrapBlock = 64 * 1024;

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsMagic(const uint8_t* data, const char* magic) {
    return std::memcmp(data, magic, 4) == 0;
}

// A two's-complement field of `bits` bits.
int Signed(uint32_t value, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return static_cast<int>(value ^ sign) - static_cast<int>(sign);
}

// Runs the opcode stream into pixels (count x 4 bytes); false when the stream ends first.
bool DecodeStream(const uint8_t* stream, size_t length, uint8_t* pixels, size_t count) {
    uint8_t table[64][4] = {};
    uint8_t pixel[4] = {0, 0, 0, 255};
    size_t at = 0, written = 0;
    auto put = [&](size_t times) {
        if (times > count - written) times = count - written;
        uint8_t* out = pixels + written * 4;
        for (size_t i = 0; i < times; ++i, out += 4)
            std::memcpy(out, pixel, 4);
        written += times;
    };
    auto remember = [&]() { std::memcpy(table[(pixel[0] ^ pixel[1] ^ pixel[2] ^ pixel[3]) & 63], pixel, 4); };
    auto add = [&](int channel, int delta) { pixel[channel] = static_cast<uint8_t>(pixel[channel] + delta); };

    while (written < count) {
        if (at >= length) return false;
        const uint8_t b0 = stream[at];
        if ((b0 & 0xc0) == 0x00) { // index
            std::memcpy(pixel, table[b0 & 63], 4);
            ++at;
            put(1);
        } else if ((b0 & 0xe0) == 0x40) { // short run
            ++at;
            put((b0 & 0x1f) + 1u);
        } else if ((b0 & 0xe0) == 0x60) { // long run
            if (length - at < 2) return false;
            put((((b0 & 0x1fu) << 8) | stream[at + 1]) + 33u);
            at += 2;
        } else if ((b0 & 0xc0) == 0x80) { // one-byte difference
            add(0, Signed(b0 >> 4, 2));
            add(1, Signed(b0 >> 2, 2));
            add(2, Signed(b0, 2));
            ++at;
            remember();
            put(1);
        } else if ((b0 & 0xe0) == 0xc0) { // two-byte difference
            if (length - at < 2) return false;
            const uint8_t b1 = stream[at + 1];
            add(0, Signed(b0, 5));
            add(1, Signed(b1 >> 4, 4));
            add(2, Signed(b1, 4));
            at += 2;
            remember();
            put(1);
        } else if ((b0 & 0xf0) == 0xe0) { // three-byte difference, alpha included
            if (length - at < 3) return false;
            const uint32_t v =
                ((b0 & 0x0fu) << 16) | (static_cast<uint32_t>(stream[at + 1]) << 8) | stream[at + 2];
            add(0, Signed(v >> 15, 5));
            add(1, Signed(v >> 10, 5));
            add(2, Signed(v >> 5, 5));
            add(3, Signed(v, 5));
            at += 3;
            remember();
            put(1);
        } else { // 1111abcd: replace the flagged channels
            size_t need = 1;
            for (int bit = 3; bit >= 0; --bit)
                need += (b0 >> bit) & 1;
            if (length - at < need) return false;
            size_t next = at + 1;
            for (int channel = 0; channel < 4; ++channel)
                if (b0 & (0x08 >> channel)) pixel[channel] = stream[next++];
            at = next;
            remember();
            put(1);
        }
    }
    return true;
}

// Unwraps the bzip2 stream into a block that grows with what comes out, never past the stated size; null
// when the stream is damaged, ends early or would pass that size.
uint8_t* Unwrap(const uint8_t* data, size_t size, unsigned int stated, unsigned int* made) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 1) != BZ_OK) return nullptr;
    unsigned int capacity = std::min(stated, kFirstUnwrapBlock);
    MemoryManagerPtr<uint8_t> block(
        static_cast<uint8_t*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, false)));
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    stream.avail_in = static_cast<unsigned int>(size);
    int result = BZ_OK;
    while (block != nullptr) {
        stream.next_out = reinterpret_cast<char*>(block.get()) + stream.total_out_lo32;
        stream.avail_out = capacity - stream.total_out_lo32;
        result = BZ2_bzDecompress(&stream);
        if (result != BZ_OK) break;
        if (stream.avail_out > 0) {
            result = BZ_UNEXPECTED_EOF; // every byte was taken and the stream has not ended
            break;
        }
        if (capacity == stated) {
            result = BZ_OUTBUFF_FULL;
            break;
        }
        capacity = stated - capacity < capacity ? stated : capacity * 2;
        auto* grown = static_cast<uint8_t*>(MemoryManager_Realloc(block.get(), capacity, __FILE__, __LINE__));
        if (grown == nullptr) break;
        block.release();
        block.reset(grown);
    }
    BZ2_bzDecompressEnd(&stream);
    if (block == nullptr || result != BZ_STREAM_END) return nullptr;
    *made = stream.total_out_lo32;
    return block.release();
}

} // namespace

bool QOI_HasMagic(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 4 && (IsMagic(data, "fioq") || IsMagic(data, "2zoq"));
}

bool QOI_GetSize(const uint8_t* data, size_t size, int* width, int* height) {
    if (data == nullptr || size < 8) return false;
    *width = ReadU16(data + 4);
    *height = ReadU16(data + 6);
    return true;
}

uint8_t* QOI_Decode(const uint8_t* data, size_t size, int* width, int* height) {
    if (data == nullptr || size < kHeaderSize || !QOI_HasMagic(data, size)) return nullptr;
    const int outerWidth = ReadU16(data + 4), outerHeight = ReadU16(data + 6);
    if (!Image_SizeAllowed(outerWidth, outerHeight)) return nullptr;

    const uint8_t* image = data;
    size_t imageSize = size;
    const size_t count = static_cast<size_t>(outerWidth) * static_cast<size_t>(outerHeight);
    MemoryManagerPtr<uint8_t> unwrapped;
    if (IsMagic(data, "2zoq")) {
        // No stream needs more than five bytes a pixel: a larger stated size is damage.
        unsigned int unwrappedSize = ReadU32(data + 8);
        if (unwrappedSize < kHeaderSize || unwrappedSize - kHeaderSize > count * 5) return nullptr;
        unwrapped.reset(Unwrap(data + kHeaderSize, size - kHeaderSize, unwrappedSize, &unwrappedSize));
        if (unwrapped == nullptr || unwrappedSize < kHeaderSize) return nullptr;
        image = unwrapped.get();
        imageSize = unwrappedSize;
        if (!IsMagic(image, "fioq") || ReadU16(image + 4) != outerWidth || ReadU16(image + 6) != outerHeight)
            return nullptr;
    }

    // A stream too short to give every pixel is refused before the pixels are allocated.
    if (count > (imageSize - kHeaderSize) * kMaxPixelsPerByte) return nullptr;
    auto* pixels = static_cast<uint8_t*>(MemoryManager_Alloc(count * 4, __FILE__, __LINE__, true));
    if (pixels == nullptr) return nullptr;
    if (!DecodeStream(image + kHeaderSize, imageSize - kHeaderSize, pixels, count)) {
        MemoryManager_Free(pixels);
        return nullptr;
    }
    *width = outerWidth;
    *height = outerHeight;
    return pixels;
}
