// Checked reads of the loaded game data image.
//
// Offsets inside the image are absolute, counted from its first byte, and come from the file: no
// reader of a chunk turns one into an address without passing it through here first. Every read
// answers false (or null) instead of touching a byte outside the image.
//
// DataImage is the plain checked view. CDataImage owns the image the loader read (the whole file,
// kept until shut-down) and adds what the chunk walks need on top of that view: a cursor
// (CDataReader) that checks every read, size and count, fault messages, and the only writes into
// the image (the reference patches of the name chunks and the texture pages of texture-page entries,
// CDataImage::PatchU32 and PatchU16; texture drawing also stores a drawn size of 1 into an entry whose
// target size is 0). The first fault is
// kept as a message ("Error on load\n..."); after it every read answers zero (texts null, counts 0),
// so a chunk reader may run on and the walk checks Failed() once the reader returns. Texts found
// through string fields are pointers into the image; each is zero-terminated inside it.
//
// The load's budget: offsets in the file may point at one record many times, so lists of lists (rooms
// of layers of tile cells, objects of events) could multiply a small file into gigabytes of records.
// Every list a reader counts (CDataReader::Count), every text it takes (TextAt), every record it draws
// through an offset and every cell it copies is charged to one budget of kDrawBudgetPerByte bytes for each byte of the file
// (CDataImage::Draw); a file that reads each of its bytes once charges at most its own size. A charge
// past the budget is a fault, which refuses the load.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataImage {
    const uint8_t* data = nullptr;
    size_t size = 0;

    // True when the bytes [offset, offset + length) lie inside the image.
    bool Contains(uint64_t offset, uint64_t length) const {
        return offset <= size && length <= size - offset;
    }

    // The little-endian word at offset; false when it does not lie inside the image.
    [[nodiscard]] bool ReadU32(uint64_t offset, uint32_t* out) const;
    [[nodiscard]] bool ReadI32(uint64_t offset, int32_t* out) const;

    // The NUL-terminated text at offset. Null for offset 0 (no text) and for a text that does not end
    // inside the image; the caller tells the two apart with TextIsValid when it must.
    const char* Text(uint32_t offset) const;
    // True for offset 0 and for an offset whose text ends inside the image.
    bool TextIsValid(uint32_t offset) const;
};

// A list as the data file stores it: a count word followed by that many offset words, all inside
// the image. False when the count or any of its words lies outside.
[[nodiscard]] bool DataImage_ReadList(const DataImage& image, uint64_t offset, uint32_t* count);

class CDataReader;

class CDataImage {
  public:
    static constexpr uint32_t kDrawBudgetPerByte = 8;

    // Takes ownership of a memory-manager block of size bytes.
    CDataImage(uint8_t* bytes, uint32_t size);
    ~CDataImage();
    CDataImage(const CDataImage&) = delete;
    CDataImage& operator=(const CDataImage&) = delete;

    uint32_t Size() const { return m_size; }
    // Read-only view for the records of other subsystems that point into the image.
    const uint8_t* Bytes() const { return m_bytes; }
    const DataImage& View() const { return m_view; }

    bool Failed() const { return m_failed; }
    // The first fault's message (at most 1,023 characters), or null.
    const char* Fault() const { return m_failed ? m_fault : nullptr; }
    // Records a fault unless one is recorded: "Error on load\n", the current chunk's tag when one is
    // set, then the formatted text.
    void SetFault(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Records a fault unless one is recorded, with exactly the formatted text.
    void SetFaultText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The chunk named in fault messages (four characters, or null for none).
    void SetContext(const char* tag);

    // True when [offset, offset + length) lies inside the image; else a fault naming what.
    bool Check(uint32_t offset, uint64_t length, const char* what);
    // A cursor over [begin, end) of the image; an empty one at the image end after a fault.
    CDataReader Range(uint32_t begin, uint32_t end);
    // A cursor from offset to the end of the image: a record that an absolute offset points at.
    CDataReader At(uint32_t offset);

    uint32_t U32At(uint32_t offset);
    // The zero-terminated text at offset, charged to the load's budget (readers copy texts); null for
    // offset 0. A fault, and null, when the offset is outside the image, no zero byte follows it inside
    // the image or the budget cannot pay it. Look-ups after the load read View().Text instead.
    const char* TextAt(uint32_t offset, const char* what);

    // Charges bytes (a record drawn, cells copied, what names them) to the load's budget; false, and a
    // fault, when the budget cannot pay them.
    bool Draw(uint64_t bytes, const char* what);

    // Writes value at offset (little-endian) when the four bytes lie inside the image and leave the
    // image's last zero byte zero (it ends every text that TextAt answers). Each patch
    // uses up one word of a budget of Size() / 4 words, so reference chains that revisit words
    // cannot make the load run for ever: an exhausted budget is a fault.
    bool PatchU32(uint32_t offset, uint32_t value);
    // The same for a 16-bit field (the texture field of a texture-page entry), from the same budget.
    bool PatchU16(uint32_t offset, uint16_t value);

  private:
    bool Patch(uint32_t offset, uint32_t value, int bytes);

    uint8_t* m_bytes;
    uint32_t m_size;
    DataImage m_view;
    int64_t m_lastZero; // position of the last zero byte, -1 when none: texts before it end inside
    uint32_t m_patchBudget;
    uint64_t m_drawBudget; // bytes the readers may still draw
    char m_context[5] = {};
    // Kept inside the object, so that a fault is recorded even when memory runs out.
    bool m_failed = false;
    char m_fault[1024] = {};
};

class CDataReader {
  public:
    CDataReader(CDataImage& image, uint32_t begin, uint32_t end)
        : m_image(&image), m_begin(begin), m_pos(begin), m_end(end) {}

    CDataImage& Image() const { return *m_image; }
    bool Failed() const { return m_image->Failed(); }
    uint32_t Begin() const { return m_begin; }
    uint32_t Pos() const { return m_pos; }
    uint32_t End() const { return m_end; }
    uint32_t Remaining() const { return m_end - m_pos; }

    // Moves to an absolute position inside [Begin, End]; a fault otherwise.
    void Seek(uint32_t position);
    void Skip(uint32_t length);

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    float F32();
    double F64();
    // Pointer to the next length bytes, which the cursor passes; null (and a fault) when fewer remain.
    const uint8_t* Bytes(uint32_t length);
    // A string field: the text its u32 offset points at, or null for 0 (see CDataImage::TextAt).
    const char* String();
    // A u32 count of entries of entrySize bytes that must fit in what remains, charged to the load's
    // budget (CDataImage::Draw); a fault and 0 when they do not fit or the budget cannot pay them.
    // Guards every loop over a count taken from the file.
    uint32_t Count(uint32_t entrySize);
    // The next length bytes as a cursor of their own; this cursor passes them.
    CDataReader Sub(uint32_t length);

  private:
    bool Take(uint32_t length, const char* what);

    CDataImage* m_image;
    uint32_t m_begin;
    uint32_t m_pos;
    uint32_t m_end;
};
