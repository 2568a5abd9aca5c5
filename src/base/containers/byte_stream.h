// CByteStream: a growable in-memory byte stream with one position.
//
// Integers and doubles are little-endian at the position, unaligned; a string is an
// unsigned 32-bit length followed by that many bytes without terminator. The size is the
// capacity, which is also the readable length: growth doubles, and bytes never written
// read as 0. A view stream looks at bytes it does not own: it never writes, frees or
// resizes them; before it is written to or refilled it moves to a block of its own.
//
// Reads never fail: past the end, or at a negative position, they yield 0, null or fewer
// bytes. Texts returned as "new" come from the memory manager and belong to the caller.
#pragma once

#include <cstdint>
#include <limits>

class CByteStream {
  public:
    // A non-zero size allocates that many cleared bytes.
    explicit CByteStream(int64_t initialSize = 0);
    ~CByteStream();
    CByteStream(const CByteStream&) = delete;
    CByteStream& operator=(const CByteStream&) = delete;

    // Makes this stream a view of size bytes at data (position 0), releasing its own block.
    void AttachView(const void* data, int64_t size);

    // Writes n bytes at the position, growing as needed; answers n, or 0 when n < 1, bytes
    // is null or the stream cannot grow.
    int64_t Write(const void* bytes, int64_t n);
    void WriteInt(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    // Length word, then the bytes; a null text writes length 0.
    void WriteString(const char* text);

    // Copies up to n bytes from the position; answers the count copied.
    int64_t Read(void* destination, int64_t n);
    // The bytes that remain, at most 4 (8), as a little-endian value whose missing high
    // bytes are 0; 0 past the end.
    int32_t ReadInt();
    int64_t ReadInt64();
    double ReadDouble();
    // New text, always terminated, holding the bytes that remain of the declared length;
    // null for length 0.
    char* ReadString();

    // origin 0: from the start, 1: from the position, 2: from the size; any other origin
    // leaves the position. No bound is enforced. Answers the new position.
    int32_t Seek(int64_t offset, int origin);

    // New text of two upper-case hexadecimal digits per byte written before the position
    // (at most the size); null when the position is below 1.
    char* ToHex() const;
    // Replaces the contents with the bytes of the leading pairs of hexadecimal digits
    // (either case) and rewinds; an empty or null text changes nothing.
    void FromHex(const char* text);

    int64_t Size() const { return m_size; }
    int64_t Position() const { return m_position; }
    const uint8_t* Data() const { return m_data; }
    bool IsView() const { return m_view != 0; }

  private:
    bool Resize(int64_t size);
    bool MakeRoom(int64_t n);
    uint64_t ReadTyped(int64_t n);

    int64_t m_view = 0;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// Inflates the zlib data of source, from its position, into destination with the growth
// rule, up to most bytes: a caller that reads no more than that stops the inflation there,
// however much more the data would give. Answers 0 when the zlib stream ended or most bytes
// were written, Z_DATA_ERROR when the input ran out first or is not zlib data, Z_MEM_ERROR,
// or -1 when destination cannot grow.
int ZInflateStream(CByteStream* source, CByteStream* destination,
                   int64_t most = std::numeric_limits<int64_t>::max());

// Reads a little-endian u32 length L at the position and inflates the L bytes after it
// (when L is 0: the whole stream) into a new stream, rewound, of at most most bytes
// inflated; null on any failure. A length beyond the bytes that remain is cut to them.
CByteStream* ZDecompressStream(CByteStream* stream, int64_t most = std::numeric_limits<int64_t>::max());
