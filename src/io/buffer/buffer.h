// IBuffer: the engine's byte buffer, the medium of every serialisation (files of scripts, saved games,
// network packets, recordings) and the record behind a script's buffer id.
//
// A buffer is a block of size bytes with a read and write position, a used size (one past the highest
// byte written, never above the size), an alignment (a power of two from 1 to 1024) and a kind that says
// what happens at its end: buffer_fixed and buffer_vbuffer refuse what does not fit, buffer_grow grows,
// buffer_wrap continues at byte 0, buffer_fast refuses and takes bytes only (Buffer_Fast). Every byte of
// a new or grown buffer is zero; multi-byte values are little-endian.
//
// Typed writes and reads first move the position forward to the next aligned position; in a wrap buffer
// the alignment phase carries the alignment across wraps (it counts the bytes the position has wrapped
// over, modulo the alignment). Peek, Poke, WriteBlock and the raw transfers never align.
//
// Results: 0 done, -1 invalid type or general failure, -2 out of space, -4 a type that a byte-only
// operation refuses; a typed read past the end gives the value -3. Failures are results, never script
// errors; only the conversions of the written script values raise their own errors.
//
// A wrap buffer of size 0 has nowhere to wrap to: its typed operations, seek, peek and poke return at
// once (a write -2, a read -1 with the value -3) and its raw transfers move nothing. Positions and sizes
// are checked in 64 bits; nothing grows past INT32_MAX bytes (a write that would needs -2).
//
// No lock of its own: buffers in the table are guarded by the buffer mutex (buffer_table.h).
#pragma once

#include <cstdint>

struct RValue;

enum BufferKind : int32_t {
    buffer_fixed = 0,
    buffer_grow = 1,
    buffer_wrap = 2,
    buffer_fast = 3,
    buffer_vbuffer = 4,
};

enum BufferDataType : int32_t {
    buffer_u8 = 1,
    buffer_s8 = 2,
    buffer_u16 = 3,
    buffer_s16 = 4,
    buffer_u32 = 5,
    buffer_s32 = 6,
    buffer_f16 = 7,
    buffer_f32 = 8,
    buffer_f64 = 9,
    buffer_bool = 10,
    buffer_string = 11,
    buffer_u64 = 12,
    buffer_text = 13,
};

constexpr int32_t kBufferDone = 0;
constexpr int32_t kBufferFailed = -1;
constexpr int32_t kBufferNoSpace = -2;
constexpr int32_t kBufferOutside = -3;
constexpr int32_t kBufferByteOnly = -4;

// Whether the type is one of 1..13.
inline bool Buffer_IsType(int32_t type) {
    return type >= buffer_u8 && type <= buffer_text;
}
// The bytes of a value of the type as buffer_sizeof reports them: 0 for the two text types and for
// anything outside 1..13.
inline int32_t Buffer_SizeOf(int32_t type) {
    constexpr int32_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return Buffer_IsType(type) ? kSizes[type] : 0;
}

// binary16 conversions: to half rounds the double to a float, then to nearest with ties away from zero
// (subnormal halves are cut, magnitudes from 65520 give infinity, below 2^-24 a signed zero, NaN 0x7E00);
// to float is exact.
uint16_t IBuffer_FloatToHalf(double value);
float IBuffer_HalfToFloat(uint16_t half);

// A number no buffer made before has (any thread).
uint64_t IBuffer_NextSerial();

class IBuffer {
  public:
    // A zero-filled buffer of size bytes whose data start is aligned; the alignment becomes the smallest
    // power of two at least the requested one, within 1..1024. When the block cannot be had the buffer
    // has no data and size 0.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // A buffer over memory given from outside (not re-aligned), freed with the buffer when owns is set.
    IBuffer(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns);
    // An empty grow buffer (alignment 1, no data) that grows on its first write.
    IBuffer();
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed value at the position (aligned first), converted from the script value; a result code.
    virtual int32_t Write(int32_t type, const RValue* value);
    // Typed value at the position (aligned first) into out, which is set in every case; a result code.
    virtual int32_t Read(int32_t type, RValue* out);
    // The value at offset into out; out is untouched when nothing is read. The position stays.
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    // Stores the value at offset when it fits (a grow buffer does not grow). The position stays.
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);

    // count bytes at the position, buffer_u8 only (else -4); a grow buffer grows to the larger of twice
    // its size and what is needed, other kinds answer -2 when the bytes do not fit. No alignment.
    int32_t WriteBlock(int32_t type, const void* bytes, int32_t count);
    // mode 0 from the start (phase 0), 1 relative (a wrap buffer stays inside itself), 2 back from the
    // end (phase 0); other modes change nothing. Answers the position.
    int32_t Seek(int32_t mode, int32_t offset);
    // New size: the first bytes are kept and the rest cleared; a position at or past it restarts at 0.
    // Answers the used size, min(max(used, position), size). A negative size changes nothing.
    int32_t Resize(int32_t newSize);

    // Raw transfers at the position, as a byte stream's block write and read: elementSize × count bytes;
    // a grow buffer grows to exactly what is needed, a wrap buffer wraps (the phase stays), other kinds
    // cut at the end. Answer the bytes moved. Reads go up to the size, not the used size.
    int32_t WriteBytes(const void* bytes, int32_t elementSize, int32_t count);
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);

    // text (null: the one-character text 4) as buffer_string: the code of Write.
    [[nodiscard]] int32_t WriteString(const char* text);
    // A new memory-manager copy of the buffer_string read at the position; null when none was read.
    [[nodiscard]] char* ReadString();

    // Range operations (buffer_range.cpp, buffer_digest.cpp, buffer_copy.cpp, buffer_zlib.cpp,
    // buffer_surface.cpp). None moves the position except GetSurface. A negative size runs to the end:
    // of the used bytes for Save, Base64Encode and Compress, of the buffer for the others.

    // Writes the range as the whole save-area file of name; false when it was not written.
    [[nodiscard]] bool Save(const char* name, int32_t offset, int32_t size);
    // Reads the file of name (the save area first, then the game's folder) and copies size bytes from
    // fileOffset to bufferOffset; true once the file was read, even when nothing was copied, unless a
    // grow buffer could not grow to take the bytes (memory refused).
    [[nodiscard]] bool Load(const char* name, int32_t fileOffset, int32_t size, int32_t bufferOffset);
    // out becomes the base64 text of the range.
    void Base64Encode(RValue* out, int32_t offset, int32_t size);
    // Decodes text and copies size of its bytes to offset; false when it decodes to nothing or a grow
    // buffer cannot grow to take them (memory refused).
    [[nodiscard]] bool Base64Decode(const char* text, int32_t offset, int32_t size);
    // out becomes the digest of the range as lower-case hexadecimal (MD5: untouched for a size-0
    // buffer), or the CRC-32 as a number. A wrap buffer's range wraps as often as its size asks.
    void MD5(RValue* out, int32_t offset, int32_t size);
    void SHA1(RValue* out, int32_t offset, int32_t size);
    void CRC32(RValue* out, int32_t offset, int32_t size);
    // Copies the range into destination at destinationOffset (IBuffer_CopyBlock); false, with the
    // destination as it was, when a grow destination could not grow to take the bytes (memory refused).
    [[nodiscard]] bool CopyTo(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    // Repeats the encoded value over the range at its value starts (every stride bytes, or without a
    // stride every multiple of the alignment); the bytes between are gaps, cleared when zeroGaps is set.
    void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride, bool zeroGaps);
    // Writes the surface's pixels, row by row, at the position; nothing when the surface has no texture on
    // the graphics device.
    void GetSurface(int32_t surfaceId);
    // Writes the bytes from offset over the whole surface when the buffer holds them all.
    void SetSurface(int32_t surfaceId, int32_t offset);
    // A new memory-manager block holding the range as one zlib stream, its length in *length; null for
    // an empty range or a failure.
    [[nodiscard]] uint8_t* Compress(int32_t offset, int32_t size, int32_t* length);
    // A new memory-manager block holding the used bytes inflated, its length in *length (0 on failure);
    // null, with a console line, when they are not one whole zlib stream or inflate past INT32_MAX.
    [[nodiscard]] uint8_t* Decompress(int32_t* length);

    // Replaces the block by one of newSize bytes keeping the first bytes (the rest zero); false, with
    // nothing changed, when the block cannot be had, newSize is outside 0..INT32_MAX or the buffer is in
    // use (users above 0). Position and used size stay.
    [[nodiscard]] bool Reallocate(int64_t newSize);
    // Stores count bytes at offset at (inside the buffer), wrapping at the end in a wrap buffer (the phase
    // is not touched); the caller has made sure they fit otherwise. LoadAt reads likewise.
    void StoreAt(int64_t at, const uint8_t* bytes, int64_t count);
    void LoadAt(int64_t at, uint8_t* bytes, int64_t count) const;

    // The used size raised to end, capped at the size.
    void RaiseUsed(int64_t end) {
        if (end > usedSize) usedSize = static_cast<int32_t>(end < size ? end : size);
    }
    // The position a typed operation starts from: the next p not before the position with p + phase a
    // multiple of the alignment.
    int64_t AlignedPosition() const {
        const int64_t mask = alignment - 1;
        return ((static_cast<int64_t>(position) + alignPhase + mask) & ~mask) - alignPhase;
    }
    // Brings a position of a wrap buffer of size > 0 into 0..size - 1, advancing the phase by the bytes
    // wrapped over.
    int64_t WrapPosition(int64_t at);

    uint8_t* block = nullptr; // the allocation (or memory given from outside)
    int64_t blockSize = 0;    // size plus alignment
    uint8_t* data = nullptr;  // first byte: block rounded up to the alignment
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t kind = buffer_fixed;
    int32_t position = 0;
    int32_t usedSize = 0;
    int32_t alignPhase = 0; // wrap buffers: bytes wrapped over, modulo the alignment
    bool ownsData = false;
    // Tells this buffer from any other ever made under its id, even one that later takes its address.
    uint64_t serial = IBuffer_NextSerial();
    // The in-use count: HTTP responses written into it and sounds that read its bytes in place. A buffer
    // in use cannot be deleted, resized or reallocated; users give their hold back through Buffer_EndUse
    // (buffer_table.h).
    int32_t users = 0;
    // The asynchronous loads waiting to copy a file into it: they keep it from being deleted, not from
    // growing or being resized (the copy takes the buffer as it then is). Given back through
    // Buffer_EndLoad.
    int32_t pendingLoads = 0;
    // The table id to destroy this buffer under once its last user lets go, or -1 (buffer_table.h).
    int32_t destroyWhenUnused = -1;

  protected:
    // Frees the data block when the buffer owns it and clears data, size and used size.
    void ReleaseData();
};

// The buffer of kinds buffer_fixed, buffer_grow, buffer_wrap and buffer_vbuffer.
class Buffer_Standard final : public IBuffer {
  public:
    using IBuffer::IBuffer;
};

// buffer_fast: bytes only, no alignment, no growing, no wrapping. Write, Read and Poke take buffer_u8
// only (else -4); Peek gives the byte at an offset inside the buffer and 0 for anything else.
class Buffer_Fast final : public IBuffer {
  public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, buffer_fast, alignment) {}
    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};
