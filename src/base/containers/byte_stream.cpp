/*
 * Implements a growable byte buffer whose reads and writes share one position, and zlib inflation
 * from one such stream into another. Writes go through MakeRoom, which moves a view into a block
 * of its own and grows the buffer; reads stop at m_size. m_size is the capacity, not a count of
 * bytes written, so after growth it can lie past the last written byte. ZDecompressStream views
 * the compressed bytes, has ZInflateStream fill a new stream and gives that to the caller.
 */
#include "base/containers/byte_stream.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <zlib.h>

namespace {

constexpr int64_t kInflateChunk = 16384;

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// zlib answers Z_MEM_ERROR for a null block. The allocation runs no out-of-memory report: the report's
// handler raises a script error, which must not unwind through zlib's frames.
voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    // The product is taken in 64 bits, since two 32-bit factors can overflow 32.
    return MemoryManager_AllocAligned(static_cast<uint64_t>(items) * size, alignof(std::max_align_t), __FILE__,
                                      __LINE__, true);
}

void ZlibFree(voidpf, voidpf block) {
    MemoryManager_Free(block);
}

} // namespace

CByteStream::CByteStream(int64_t initialSize) {
    if (initialSize < 1) return;
    m_data = static_cast<uint8_t*>(MemoryManager_Alloc(initialSize, __FILE__, __LINE__, true));
    if (m_data) m_size = initialSize;
}

CByteStream::~CByteStream() {
    // A view's memory belongs to someone else and is not freed here.
    if (m_view) return;
    MemoryManager_Free(m_data);
    m_size = 0;
}

void CByteStream::AttachView(const void* data, int64_t size) {
    if (!m_view) MemoryManager_Free(m_data);
    m_view = 1;
    m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_size = data ? std::max<int64_t>(size, 0) : 0;
    m_position = 0;
}

// Sets the capacity to size; bytes beyond the old size read as 0. A view first moves to a
// block of its own. On failure nothing changes.
bool CByteStream::Resize(int64_t size) {
    if (size < 0) return false;
    if (m_view) {
        uint8_t* own = nullptr;
        if (size > 0) {
            own = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
            if (!own) return false;
            if (m_data) std::memcpy(own, m_data, std::min(size, m_size));
        }
        m_view = 0;
        m_data = own;
        m_size = size;
        return true;
    }
    if (size == 0) {
        MemoryManager_Free(m_data);
        m_data = nullptr;
        m_size = 0;
        return true;
    }
    void* resized = MemoryManager_Realloc(m_data, size, __FILE__, __LINE__);
    if (!resized) return false;
    m_data = static_cast<uint8_t*>(resized);
    m_size = size;
    return true;
}

// Ensures n bytes fit at the position, growing to max(2 × size, position + n).
bool CByteStream::MakeRoom(int64_t n) {
    if (m_position < 0) return false;
    // Resizing a view to its present size copies it into an own block, so the write that follows
    // leaves the viewed memory alone.
    if (m_view && !Resize(m_size)) return false;
    if (m_size - m_position >= n) return true;
    // Tested by subtraction, because position + n could itself overflow.
    if (m_position > std::numeric_limits<int64_t>::max() - n) return false;
    // With size and position both 8, a write of 4 bytes gives max(16, 12) = 16 and one of 20 gives
    // max(16, 28) = 28. Doubling is done unsigned because it can pass the signed range, which the
    // next check refuses.
    const uint64_t wanted =
        std::max(static_cast<uint64_t>(m_size) * 2, static_cast<uint64_t>(m_position + n));
    if (wanted > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    return Resize(static_cast<int64_t>(wanted));
}

int64_t CByteStream::Write(const void* bytes, int64_t n) {
    // All or nothing: when room cannot be made, no byte is written and the position stays.
    if (n < 1 || !bytes || !MakeRoom(n)) return 0;
    std::memcpy(m_data + m_position, bytes, n);
    m_position += n;
    return n;
}

// Stores the lowest byte first whatever the host's order, as ReadTyped expects: 258 becomes 02 01
// 00 00.
void CByteStream::WriteInt(int32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    Write(bytes, 4);
}

void CByteStream::WriteInt64(int64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    Write(bytes, 8);
}

void CByteStream::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteInt64(static_cast<int64_t>(bits));
}

// Writes a four-byte length and then the bytes without a terminator, so "abc" takes 7 bytes. Null
// and empty text both become length 0, which ReadString answers with null.
void CByteStream::WriteString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    WriteInt(static_cast<int32_t>(static_cast<uint32_t>(length)));
    Write(text, static_cast<int64_t>(length));
}

int64_t CByteStream::Read(void* destination, int64_t n) {
    if (!destination || m_position < 0) return 0;
    n = std::min(n, m_size - m_position);
    if (n <= 0) return 0;
    std::memcpy(destination, m_data + m_position, n);
    m_position += n;
    return n;
}

// Builds the value from the lowest byte up. When fewer than n bytes remain, the missing high bytes
// count as 0 and the position moves to the end: with only 34 12 left, a four-byte read gives
// 0x1234. n must not exceed 8, the width of the result.
uint64_t CByteStream::ReadTyped(int64_t n) {
    if (m_position < 0 || m_position >= m_size) return 0;
    const int64_t count = std::min(n, m_size - m_position);
    uint64_t value = 0;
    for (int64_t i = 0; i < count; ++i)
        value |= static_cast<uint64_t>(m_data[m_position + i]) << (8 * i);
    m_position += count;
    return value;
}

int32_t CByteStream::ReadInt() {
    return static_cast<int32_t>(static_cast<uint32_t>(ReadTyped(4)));
}

int64_t CByteStream::ReadInt64() {
    return static_cast<int64_t>(ReadTyped(8));
}

double CByteStream::ReadDouble() {
    const uint64_t bits = ReadTyped(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

char* CByteStream::ReadString() {
    const uint32_t length = static_cast<uint32_t>(ReadTyped(4));
    if (length == 0) return nullptr;
    // The length comes from the data: never allocate or copy more than is there.
    const int64_t remaining = (m_position >= 0 && m_position < m_size) ? m_size - m_position : 0;
    const int64_t count = std::min<int64_t>(length, remaining);
    // The extra byte is the terminator; nothing below writes it, so the block has to come cleared.
    char* text = static_cast<char*>(MemoryManager_Alloc(count + 1, __FILE__, __LINE__, true));
    if (!text) return nullptr;
    if (count > 0) std::memcpy(text, m_data + m_position, count);
    m_position += count;
    return text;
}

// Origin 0 counts from the start, 1 from the position and 2 from the end of the capacity; another
// value leaves the position alone. A position past the end is accepted: reads there give nothing,
// and a write grows the buffer to reach it.
int32_t CByteStream::Seek(int64_t offset, int origin) {
    // Wrapping arithmetic: a position that ends up negative is refused by every read and write.
    switch (origin) {
    case 0:
        m_position = offset;
        break;
    case 1:
        m_position = static_cast<int64_t>(static_cast<uint64_t>(m_position) + static_cast<uint64_t>(offset));
        break;
    case 2:
        m_position = static_cast<int64_t>(static_cast<uint64_t>(m_size) + static_cast<uint64_t>(offset));
        break;
    default:
        break;
    }
    return static_cast<int32_t>(m_position);
}

char* CByteStream::ToHex() const {
    static const char kDigits[] = "0123456789ABCDEF";
    if (m_position < 1) return nullptr;
    // Only the bytes before the position are dumped, and a Seek may have put it past the end,
    // hence the limit.
    const int64_t count = std::min(m_position, m_size);
    if (count < 1) return nullptr;
    char* text = static_cast<char*>(MemoryManager_Alloc(count * 2 + 1, __FILE__, __LINE__, true));
    if (!text) return nullptr;
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 0x0F];
    }
    return text;
}

// Replaces the content with the leading run of whole digit pairs and rewinds: "1F2" gives the
// single byte 1F. Null or empty text changes nothing, but text that starts with no pair empties
// the stream.
void CByteStream::FromHex(const char* text) {
    if (!text || !*text) return;
    int64_t pairs = 0;
    // The second digit is looked at only when the first is one, so the scan never passes the
    // terminator.
    while (HexDigitValue(text[2 * pairs]) >= 0 && HexDigitValue(text[2 * pairs + 1]) >= 0)
        ++pairs;
    if (!Resize(pairs)) return;
    m_position = 0;
    for (int64_t i = 0; i < pairs; ++i)
        m_data[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
}

// The outer loop feeds compressed chunks; the inner one drains output until inflate leaves part of
// the block unfilled, which means this input has no more to give. The answer is Z_OK once the zlib
// data ends or most bytes are written, and Z_DATA_ERROR when the source runs dry before that.
int ZInflateStream(CByteStream* source, CByteStream* destination, int64_t most) {
    z_stream inflater{};
    inflater.zalloc = ZlibAlloc;
    inflater.zfree = ZlibFree;
    int status = inflateInit(&inflater);
    if (status != Z_OK) return status;
    // Ended on every way out, an error raised by the destination's growth among them.
    struct EndInflate {
        z_stream* stream;
        ~EndInflate() { inflateEnd(stream); }
    } end{&inflater};

    Bytef input[kInflateChunk];
    Bytef output[kInflateChunk];
    int64_t written = 0;
    do {
        const int64_t got = source->Read(input, kInflateChunk);
        if (got <= 0) break;
        inflater.avail_in = static_cast<uInt>(got);
        inflater.next_in = input;
        do {
            inflater.avail_out = kInflateChunk;
            inflater.next_out = output;
            status = inflate(&inflater, Z_NO_FLUSH);
            // No preset dictionary is ever supplied, so data that asks for one cannot be inflated.
            if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
            // Z_BUF_ERROR is let through: it appears when the previous round filled the block
            // exactly and nothing was left, and more input resolves it.
            if (status == Z_DATA_ERROR || status == Z_MEM_ERROR) return status;
            // Cut to what most still allows: with most at 20,000, a full first block leaves at
            // most 3,616 bytes for the second.
            const int64_t produced = std::min<int64_t>(kInflateChunk - inflater.avail_out, most - written);
            if (produced > 0 && destination->Write(output, produced) != produced) return -1;
            written += produced;
            // What the caller reads is there: the rest is not inflated.
            if (written >= most) return Z_OK;
        } while (inflater.avail_out == 0);
    } while (status != Z_STREAM_END);
    return status == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

CByteStream* ZDecompressStream(CByteStream* stream, int64_t most) {
    if (!stream) return nullptr;
    CByteStream input;
    const uint32_t length = static_cast<uint32_t>(stream->ReadInt());
    if (length != 0) {
        const int64_t position = stream->Position();
        const int64_t remaining = position < stream->Size() ? stream->Size() - position : 0;
        // The length comes from the data, so the view is kept within the bytes that are there.
        const int64_t viewed = std::min<int64_t>(length, remaining);
        input.AttachView(viewed > 0 ? stream->Data() + position : nullptr, viewed);
        // Steps over the block before inflating, so the stream stands behind it even when the
        // inflation fails.
        stream->Seek(viewed, 1);
    } else {
        // No length word: the whole stream is the zlib data.
        input.AttachView(stream->Data(), stream->Size());
        stream->Seek(0, 2);
    }
    DebugConsole().Output("ZDecompressStream %d\n", static_cast<int>(length));
    // Owned here until answered: a growth of the result that raises lets it go.
    auto result = std::make_unique<CByteStream>();
    if (ZInflateStream(&input, result.get(), most) != Z_OK) return nullptr;
    DebugConsole().Output("Done ZDecompressStream\n");
    // Rewound so that the caller reads from the first inflated byte.
    result->Seek(0, 0);
    return result.release();
}
