// CDataWinWriter: builds a game data file in memory, the loader's inverse.
//
// The file is one "FORM" chunk holding chunks back to back. Every offset written is absolute (counted
// from the file's first byte). String fields are u32 offsets of texts in the string table ("STRG"),
// which is written by Finish (or earlier by StringTable) with every text used; equal texts share one
// entry, so two fields with the same text hold the same offset. Lists are a u32 count and count u32
// offset slots, filled in as the entries are written.
//
// A chunk writer is a function that calls BeginChunk, writes its fields, and EndChunk:
//
//     w.BeginChunk("GLOB");
//     w.U32(2); w.I32(7); w.I32(9);
//     w.EndChunk();
//
// Misuse (a chunk inside a chunk, a new text after the string table was written) throws
// std::logic_error: the writer is for tests and tools.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDataWinWriter {
  public:
    // A list whose slots are filled in as its entries are written.
    struct List {
        uint32_t first = 0; // position of slot 0
        uint32_t count = 0;
        uint32_t next = 0; // index of the slot that EntryHere fills next
    };

    CDataWinWriter();

    // Opens a chunk: its tag (four characters) and a size that EndChunk fills in.
    void BeginChunk(const char* tag);
    void EndChunk();
    // A whole chunk with the given data bytes.
    void RawChunk(const char* tag, const std::vector<uint8_t>& data);

    // Absolute position of the next byte.
    uint32_t Pos() const { return static_cast<uint32_t>(m_bytes.size()); }

    void U8(uint8_t value);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void U64(uint64_t value);
    void F32(float value);
    void F64(double value);
    void Bytes(const void* data, size_t length);
    void Zeros(size_t length);
    // Pads with zeros up to the next multiple of alignment.
    void Align(uint32_t alignment);

    // A string field: the offset of the text in the string table; null text writes 0.
    void String(const char* text);
    void String(const std::string& text) { String(text.c_str()); }
    // The text's index in the string table, entered when new: what byte code's "push.s" names.
    uint32_t TextIndex(const std::string& text);

    // Reserves a u32 to be filled later; answers its position.
    uint32_t Slot();
    void Patch(uint32_t slot, uint32_t value);
    // The word written at position.
    uint32_t WordAt(uint32_t position) const;
    // The slot receives the current position.
    void PatchHere(uint32_t slot) { Patch(slot, Pos()); }

    // Writes a list head (count, then count slots of 0) and answers it.
    List BeginList(uint32_t count);
    // The list's next slot receives the current position: call it before writing each entry.
    void EntryHere(List& list);
    // Slot index receives offset (0 leaves an empty slot).
    void SetEntry(const List& list, uint32_t index, uint32_t offset);

    // Writes the "STRG" chunk now with every text used so far. Texts used later must be among them.
    void StringTable();

    // Writes the string table when it was not written, closes the container and answers the file.
    std::vector<uint8_t> Finish();

  private:
    void PutU32At(uint32_t position, uint32_t value);

    std::vector<uint8_t> m_bytes;
    uint32_t m_chunkStart = 0; // position of the open chunk's header, 0 when none is open
    std::vector<std::string> m_texts;
    std::map<std::string, uint32_t> m_textIndex;         // text → index in m_texts
    std::vector<std::pair<uint32_t, uint32_t>> m_fields; // (field position, text index)
    std::vector<uint32_t> m_textOffsets;                 // filled when the table is written
    bool m_tableWritten = false;
};
