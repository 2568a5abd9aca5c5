// The RIFF/WAVE reader of alCreateBufferFromWAVImage. Every field is little-endian and every read is
// checked against the image: a read or a chunk that would pass its end ends the parse with 0.
#include "audio/device/al.h"
#include "base/data/data_image.h"

#include <cstring>

namespace {

constexpr uint32_t kPCMFormatTag = 1;

// One cursor walks the image and moves only past bytes found inside it, so a failed bounds check
// leaves it in place.
class WavReader {
  public:
    // A negative length becomes 0, since casting it straight to size_t would give a huge size and
    // let reads pass the image's end.
    WavReader(const void* bytes, int32_t length)
        : m_image{static_cast<const uint8_t*>(bytes), length > 0 ? static_cast<size_t>(length) : 0} {}

    // The cursor passes the four bytes even when they differ, so a mismatch cannot be retried with
    // another tag.
    bool Tag(const char* expected) {
        if (!m_image.Contains(m_cursor, 4)) return false;
        const bool same = std::memcmp(m_image.data + m_cursor, expected, 4) == 0;
        m_cursor += 4;
        return same;
    }
    bool ReadTag(char* out) {
        if (!m_image.Contains(m_cursor, 4)) return false;
        std::memcpy(out, m_image.data + m_cursor, 4);
        m_cursor += 4;
        return true;
    }
    bool U32(uint32_t* out) {
        if (!m_image.ReadU32(m_cursor, out)) return false;
        m_cursor += 4;
        return true;
    }
    bool U16(uint32_t* out) {
        if (!m_image.Contains(m_cursor, 2)) return false;
        *out = m_image.data[m_cursor] | static_cast<uint32_t>(m_image.data[m_cursor + 1]) << 8;
        m_cursor += 2;
        return true;
    }
    bool Skip(uint64_t bytes) {
        if (!m_image.Contains(m_cursor, bytes)) return false;
        m_cursor += bytes;
        return true;
    }
    // The next bytes of the image, or null when they pass its end.
    const uint8_t* Take(uint32_t bytes) {
        if (!m_image.Contains(m_cursor, bytes)) return nullptr;
        const uint8_t* at = m_image.data + m_cursor;
        m_cursor += bytes;
        return at;
    }

  private:
    DataImage m_image;
    uint64_t m_cursor = 0;
};

struct WavFormat {
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
};

// The "fmt " chunk body of size bytes; false when it is short or not PCM.
bool ReadFormat(WavReader& reader, uint32_t size, WavFormat* format) {
    uint32_t tag = 0, ignored = 0;
    // The size is tested first because size - 16 is unsigned and would wrap for a shorter body.
    // The fields take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes; a size of 18 then skips 2 more.
    if (size < 16 || !reader.U16(&tag) || !reader.U16(&format->channels) || !reader.U32(&format->rate) ||
        !reader.U32(&ignored) || !reader.U16(&ignored) || !reader.U16(&format->bits) ||
        !reader.Skip(size - 16))
        return false;
    return tag == kPCMFormatTag;
}

} // namespace

uint32_t alCreateBufferFromWAVImage(const void* image, int32_t length) {
    if (image == nullptr) return 0;
    WavReader reader(image, length);
    // Read only to step over it: the image's length, not this field, bounds the parse.
    uint32_t riffSize = 0;
    if (!reader.Tag("RIFF") || !reader.U32(&riffSize) || !reader.Tag("WAVE")) return 0;
    WavFormat format;
    bool formatSeen = false;
    // Each pass consumes at least an 8-byte chunk header, so the loop must end, at the data chunk
    // or at a failed read.
    for (;;) {
        char tag[4];
        uint32_t size = 0;
        if (!reader.ReadTag(tag) || !reader.U32(&size)) return 0;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            if (!ReadFormat(reader, size, &format)) return 0;
            formatSeen = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            // Samples ahead of their format are refused, and the size limit keeps the cast to
            // int32_t below from turning negative.
            const uint8_t* samples = formatSeen && size <= INT32_MAX ? reader.Take(size) : nullptr;
            if (samples == nullptr) return 0;
            return alCreateBufferFromPCM(samples, static_cast<int32_t>(size),
                                         static_cast<int32_t>(format.channels),
                                         static_cast<int32_t>(format.bits), static_cast<float>(format.rate));
        } else if (!reader.Skip(size)) {
            return 0;
        }
        // Chunks are padded to even lengths: a body of 5 bytes is followed by one byte that its
        // size does not count.
        if ((size & 1) != 0 && !reader.Skip(1)) return 0;
    }
}
