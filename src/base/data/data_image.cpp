/*
 * Turns untrusted offsets, sizes and counts into bounds-checked reads of one memory block.
 * DataImage answers each request on its own, while CDataImage adds a sticky first fault and two
 * budgets that only shrink. CDataReader keeps just a position: its field reads pass through Take,
 * which moves the cursor or records a fault on the shared image, so one reader's fault stops the
 * others too. Text reads rest on m_lastZero, found once at construction and protected by Patch.
 */
#include "base/data/data_image.h"

#include "base/memory/memory_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool DataImage::ReadU32(uint64_t offset, uint32_t* out) const {
    // On failure *out keeps its old value. The word is built byte by byte, so offset needs no
    // alignment.
    if (!Contains(offset, 4)) return false;
    const uint8_t* p = data + offset;
    *out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return true;
}

bool DataImage::ReadI32(uint64_t offset, int32_t* out) const {
    uint32_t word = 0;
    if (!ReadU32(offset, &word)) return false;
    *out = static_cast<int32_t>(word);
    return true;
}

const char* DataImage::Text(uint32_t offset) const {
    if (offset == 0 || offset >= size) return nullptr;
    const char* text = reinterpret_cast<const char*>(data + offset);
    // The search is bounded by the bytes left in the image, so a text without an end gives null
    // instead of a read past it.
    return std::memchr(text, 0, size - offset) != nullptr ? text : nullptr;
}

bool DataImage::TextIsValid(uint32_t offset) const {
    return offset == 0 || Text(offset) != nullptr;
}

bool DataImage_ReadList(const DataImage& image, uint64_t offset, uint32_t* count) {
    if (!image.ReadU32(offset, count)) return false;
    // The successful read above proves that offset + 4 cannot wrap, and the 64-bit product holds
    // any u32 count. *count is already set even when this answers false.
    return image.Contains(offset + 4, static_cast<uint64_t>(*count) * 4);
}

namespace {

uint32_t LoadU32(const uint8_t* bytes) {
    uint32_t value = 0;
    (void)DataImage{bytes, 4}.ReadU32(0, &value); // the word is the whole image
    return value;
}

} // namespace

CDataImage::CDataImage(uint8_t* bytes, uint32_t size)
    : m_bytes(bytes), m_size(size), m_view{bytes, size}, m_patchBudget(size / 4),
      m_drawBudget(uint64_t{kDrawBudgetPerByte} * size) {
    // Scanning back from the end finds the last zero byte once, so that TextAt can tell with one
    // comparison whether a text ends inside the image.
    m_lastZero = -1;
    for (int64_t i = static_cast<int64_t>(size) - 1; i >= 0; --i) {
        if (bytes[i] == 0) {
            m_lastZero = i;
            break;
        }
    }
}

CDataImage::~CDataImage() {
    MemoryManager_Free(m_bytes);
}

void CDataImage::SetContext(const char* tag) {
    if (tag == nullptr) {
        m_context[0] = '\0';
        return;
    }
    // Exactly four bytes are copied, so a non-null tag must have at least four readable ones.
    std::memcpy(m_context, tag, 4);
    m_context[4] = '\0';
    // Tags come from the file: keep the message printable.
    for (int i = 0; i < 4; ++i)
        if (m_context[i] < ' ' || m_context[i] > '~') m_context[i] = '?';
}

void CDataImage::SetFault(const char* format, ...) {
    // Later faults are often consequences of the first one, so only the first message is kept.
    if (m_failed) return;
    m_failed = true;
    constexpr size_t kFaultSize = sizeof(m_fault);
    int used = std::snprintf(m_fault, kFaultSize, "Error on load\n");
    if (m_context[0] != '\0')
        used += std::snprintf(m_fault + used, kFaultSize - used, "Chunk %s: ", m_context);
    va_list args;
    va_start(args, format);
    used += std::vsnprintf(m_fault + used, kFaultSize - used, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so used can exceed the buffer
    // after a cut. The newline is added only when it and the terminator still fit: used may be at
    // most 1022 of 1024.
    if (used < static_cast<int>(kFaultSize) - 1) std::snprintf(m_fault + used, kFaultSize - used, "\n");
}

void CDataImage::SetFaultText(const char* format, ...) {
    if (m_failed) return;
    m_failed = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_fault, sizeof(m_fault), format, args);
    va_end(args);
}

// After an earlier fault this answers false even for a range inside the image, which is what makes
// the reads built on it answer zero.
bool CDataImage::Check(uint32_t offset, uint64_t length, const char* what) {
    if (Failed()) return false;
    if (m_view.Contains(offset, length)) return true;
    SetFault("%s at %u (%llu bytes) lies outside the file of %u bytes", what, offset,
             static_cast<unsigned long long>(length), m_size);
    return false;
}

CDataReader CDataImage::Range(uint32_t begin, uint32_t end) {
    if (end < begin) {
        SetFault("a block from %u ends before it starts, at %u", begin, end);
        // An empty cursor at the image's end has nothing remaining, and the recorded fault stops
        // its reads as well.
        return CDataReader(*this, m_size, m_size);
    }
    if (!Check(begin, end - begin, "a block")) return CDataReader(*this, m_size, m_size);
    return CDataReader(*this, begin, end);
}

CDataReader CDataImage::At(uint32_t offset) {
    // A length of 0 accepts an offset equal to the image size; the cursor is then empty and its
    // first field read faults.
    if (!Check(offset, 0, "a record")) return CDataReader(*this, m_size, m_size);
    return CDataReader(*this, offset, m_size);
}

uint32_t CDataImage::U32At(uint32_t offset) {
    if (!Check(offset, 4, "a word")) return 0;
    return LoadU32(m_bytes + offset);
}

const char* CDataImage::TextAt(uint32_t offset, const char* what) {
    if (offset == 0 || Failed()) return nullptr;
    // Any offset up to m_lastZero has a zero byte at or after it, so the strlen below stays
    // inside. With the last zero at 99, offset 99 is an empty text and offset 100 is a fault.
    if (offset >= m_size || static_cast<int64_t>(offset) > m_lastZero) {
        SetFault("%s at %u is not a zero-terminated text inside the file of %u bytes", what, offset, m_size);
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(m_bytes + offset);
    return Draw(std::strlen(text) + 1, what) ? text : nullptr;
}

bool CDataImage::Draw(uint64_t bytes, const char* what) {
    if (Failed()) return false;
    // Comparing before subtracting keeps the unsigned budget from wrapping below zero.
    if (bytes <= m_drawBudget) {
        m_drawBudget -= bytes;
        return true;
    }
    SetFault("%s (%llu bytes) overdraws the load's budget of %llu bytes, %u for each byte of the file: its "
             "offsets point at the same records too many times",
             what, static_cast<unsigned long long>(bytes),
             static_cast<unsigned long long>(uint64_t{kDrawBudgetPerByte} * m_size), kDrawBudgetPerByte);
    return false;
}

bool CDataImage::PatchU32(uint32_t offset, uint32_t value) {
    return Patch(offset, value, 4);
}

bool CDataImage::PatchU16(uint32_t offset, uint16_t value) {
    return Patch(offset, value, 2);
}

bool CDataImage::Patch(uint32_t offset, uint32_t value, int bytes) {
    if (!Check(offset, static_cast<uint64_t>(bytes), "a patched reference")) return false;
    // zeroAt is the index, within the patched bytes, of the image's last zero byte. With that byte
    // at 102, a four-byte patch at 100 gives 2, so bits 16 to 23 of value must be zero: 0x1234
    // passes, 0x120000 is a fault. Without this rule, TextAt's strlen could run past the image.
    const int64_t zeroAt = m_lastZero - static_cast<int64_t>(offset);
    if (zeroAt >= 0 && zeroAt < bytes && (value >> (8 * zeroAt) & 0xFF) != 0) {
        SetFault("a patched reference at %u would overwrite the zero byte at %lld that ends the file's texts",
                 offset, static_cast<long long>(m_lastZero));
        return false;
    }
    if (m_patchBudget == 0) {
        SetFault("more references are patched than the file has words (a reference chain loops)");
        return false;
    }
    // The budget is spent only once all checks have passed, and a 16-bit patch costs as much as a
    // 32-bit one.
    --m_patchBudget;
    for (int i = 0; i < bytes; ++i)
        m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

void CDataReader::Seek(uint32_t position) {
    if (Failed()) return;
    // A position equal to m_end is allowed and leaves the cursor with nothing to read.
    if (position < m_begin || position > m_end) {
        m_image->SetFault("position %u lies outside the block %u..%u", position, m_begin, m_end);
        return;
    }
    m_pos = position;
}

void CDataReader::Skip(uint32_t length) {
    Take(length, "skipped bytes");
}

bool CDataReader::Take(uint32_t length, const char* what) {
    if (Failed()) return false;
    // Comparing with the bytes left, rather than adding length to m_pos, cannot wrap. It relies on
    // m_pos never passing m_end, which Take and Seek both keep.
    if (length > m_end - m_pos) {
        m_image->SetFault("%s at %u (%u bytes) run past the end of the block at %u", what, m_pos, length,
                          m_end);
        return false;
    }
    m_pos += length;
    return true;
}

uint8_t CDataReader::U8() {
    // Take moves the cursor, so the field's own position is saved first; the other reads do the
    // same.
    const uint32_t at = m_pos;
    return Take(1, "a byte") ? m_image->Bytes()[at] : 0;
}

uint16_t CDataReader::U16() {
    const uint32_t at = m_pos;
    if (!Take(2, "a 16-bit field")) return 0;
    const uint8_t* bytes = m_image->Bytes() + at;
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t CDataReader::U32() {
    const uint32_t at = m_pos;
    return Take(4, "a 32-bit field") ? LoadU32(m_image->Bytes() + at) : 0;
}

uint64_t CDataReader::U64() {
    const uint32_t at = m_pos;
    if (!Take(8, "a 64-bit field")) return 0;
    const uint8_t* bytes = m_image->Bytes() + at;
    // The low word comes first in the file.
    return static_cast<uint64_t>(LoadU32(bytes)) | static_cast<uint64_t>(LoadU32(bytes + 4)) << 32;
}

float CDataReader::F32() {
    const uint32_t bits = U32();
    float value;
    // Copying the bits reinterprets them without a numeric conversion; after a fault they are
    // zero, which gives 0.0.
    std::memcpy(&value, &bits, 4);
    return value;
}

double CDataReader::F64() {
    const uint64_t bits = U64();
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

const uint8_t* CDataReader::Bytes(uint32_t length) {
    const uint32_t at = m_pos;
    return Take(length, "a block of bytes") ? m_image->Bytes() + at : nullptr;
}

const char* CDataReader::String() {
    // A failed U32 answers 0, which TextAt treats as no text.
    const uint32_t offset = U32();
    return m_image->TextAt(offset, "a string field");
}

uint32_t CDataReader::Count(uint32_t entrySize) {
    const uint32_t at = m_pos;
    const uint32_t count = U32();
    if (Failed()) return 0;
    // The product needs 64 bits: a count of 0x40000001 with 4-byte entries is 4294967300 bytes,
    // which would wrap to 4 in 32 bits and pass the test below.
    const uint64_t bytes = static_cast<uint64_t>(count) * entrySize;
    if (bytes > Remaining()) {
        m_image->SetFault("a count of %u at %u needs %llu bytes, but the block has %u left", count, at,
                          static_cast<unsigned long long>(bytes), Remaining());
        return 0;
    }
    // Only the entries are charged, not the count word, and the cursor stays at the first entry
    // for the caller to read or skip.
    return m_image->Draw(bytes, "a list") ? count : 0;
}

CDataReader CDataReader::Sub(uint32_t length) {
    const uint32_t at = m_pos;
    if (!Take(length, "a block")) return CDataReader(*m_image, m_end, m_end);
    // at + length cannot wrap, because Take has shown that it is at most m_end.
    return CDataReader(*m_image, at, at + length);
}
