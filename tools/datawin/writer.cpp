/*
 * Appends everything to one byte vector and goes back to fill in what was not known at the time:
 * chunk sizes, list slots and string offsets. A text field is remembered by position and index
 * until the string table is written, which settles all pending fields at once; later fields get
 * their offset directly. Finish writes the table if needed and then sets the size of the whole
 * container.
 */
#include "datawin/writer.h"

#include <cstring>
#include <stdexcept>

// These 8 bytes also ensure that no chunk starts at position 0, which lets m_chunkStart use 0 for
// none open.
CDataWinWriter::CDataWinWriter() {
    Bytes("FORM", 4);
    U32(0);
}

void CDataWinWriter::BeginChunk(const char* tag) {
    if (m_chunkStart != 0) throw std::logic_error("datawin: chunk opened inside a chunk");
    if (std::strlen(tag) != 4) throw std::logic_error("datawin: a chunk tag has four characters");
    m_chunkStart = Pos();
    Bytes(tag, 4);
    U32(0);
}

void CDataWinWriter::EndChunk() {
    if (m_chunkStart == 0) throw std::logic_error("datawin: no chunk is open");
    // The size leaves out the tag and the size word: a chunk that starts at 8 and ends at 28 holds
    // 12 bytes.
    PutU32At(m_chunkStart + 4, Pos() - m_chunkStart - 8);
    m_chunkStart = 0;
}

void CDataWinWriter::RawChunk(const char* tag, const std::vector<uint8_t>& data) {
    BeginChunk(tag);
    Bytes(data.data(), data.size());
    EndChunk();
}

void CDataWinWriter::U8(uint8_t value) {
    m_bytes.push_back(value);
}

void CDataWinWriter::U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void CDataWinWriter::U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
}

void CDataWinWriter::U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
}

void CDataWinWriter::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
}

void CDataWinWriter::F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    U64(bits);
}

void CDataWinWriter::Bytes(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void CDataWinWriter::Zeros(size_t length) {
    m_bytes.insert(m_bytes.end(), length, 0);
}

// Counts from the start of the file, not of the chunk: at position 13 an alignment of 8 adds 3
// zeros. An alignment of 0 or 1 adds nothing.
void CDataWinWriter::Align(uint32_t alignment) {
    while (alignment > 1 && Pos() % alignment != 0)
        U8(0);
}

void CDataWinWriter::String(const char* text) {
    if (text == nullptr) {
        U32(0);
        return;
    }
    const uint32_t index = TextIndex(text);
    if (m_tableWritten) {
        U32(m_textOffsets[index]);
        return;
    }
    // The position has to be taken before the placeholder word moves it on.
    m_fields.emplace_back(Pos(), index);
    U32(0);
}

// Indices are given in order of first use and do not change, so they can be stored before the
// table exists. Once it is written, known texts still resolve but a new one throws.
uint32_t CDataWinWriter::TextIndex(const std::string& text) {
    auto found = m_textIndex.find(text);
    if (found == m_textIndex.end()) {
        if (m_tableWritten) throw std::logic_error("datawin: new text after the string table");
        found = m_textIndex.emplace(text, static_cast<uint32_t>(m_texts.size())).first;
        m_texts.push_back(text);
    }
    return found->second;
}

uint32_t CDataWinWriter::Slot() {
    const uint32_t slot = Pos();
    U32(0);
    return slot;
}

void CDataWinWriter::Patch(uint32_t slot, uint32_t value) {
    if (slot + 4 > Pos()) throw std::logic_error("datawin: patch past the end");
    PutU32At(slot, value);
}

uint32_t CDataWinWriter::WordAt(uint32_t position) const {
    if (position + 4 > Pos()) throw std::logic_error("datawin: word past the end");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(m_bytes[position + i]) << (8 * i);
    return value;
}

CDataWinWriter::List CDataWinWriter::BeginList(uint32_t count) {
    U32(count);
    List list;
    list.first = Pos();
    list.count = count;
    Zeros(size_t{4} * count);
    return list;
}

// Fills the slot with the position as it is now, so any alignment must be done before this call.
// It advances the caller's list; SetEntry leaves next alone.
void CDataWinWriter::EntryHere(List& list) {
    if (list.next >= list.count) throw std::logic_error("datawin: more entries than the list holds");
    PutU32At(list.first + 4 * list.next, Pos());
    ++list.next;
}

void CDataWinWriter::SetEntry(const List& list, uint32_t index, uint32_t offset) {
    if (index >= list.count) throw std::logic_error("datawin: list index out of range");
    PutU32At(list.first + 4 * index, offset);
}

void CDataWinWriter::StringTable() {
    if (m_tableWritten) throw std::logic_error("datawin: the string table is written once");
    BeginChunk("STRG");
    List list = BeginList(static_cast<uint32_t>(m_texts.size()));
    m_textOffsets.resize(m_texts.size());
    for (size_t i = 0; i < m_texts.size(); ++i) {
        EntryHere(list);
        U32(static_cast<uint32_t>(m_texts[i].size()));
        // Text fields point at the characters, while the list slot points at the length word
        // before them: an entry at 100 has 100 in its slot and 104 in its fields.
        m_textOffsets[i] = Pos();
        Bytes(m_texts[i].data(), m_texts[i].size());
        U8(0);
    }
    EndChunk();
    m_tableWritten = true;
    // Possible only now that each offset is known; the loop replaces the zeros that String left.
    for (const auto& [position, index] : m_fields)
        PutU32At(position, m_textOffsets[index]);
    m_fields.clear();
}

// The open-chunk check comes first because the string table needs a chunk of its own. The
// container size is set last so that it covers the table too.
std::vector<uint8_t> CDataWinWriter::Finish() {
    if (m_chunkStart != 0) throw std::logic_error("datawin: a chunk is still open");
    if (!m_tableWritten) StringTable();
    PutU32At(4, Pos() - 8);
    return m_bytes;
}

void CDataWinWriter::PutU32At(uint32_t position, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        m_bytes[position + i] = static_cast<uint8_t>(value >> (8 * i));
}
