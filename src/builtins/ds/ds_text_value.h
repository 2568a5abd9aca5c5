// The value records of the data-structure text format, and the checked reader of such texts.
//
// A text is the upper-case hexadecimal spelling of a little-endian byte record: a u32 version, counts,
// then value records. A value record is a u32 kind (the low 24 bits of the kind word: nested-container
// marks are never written) and its payload: a double for numbers and bools, a u32 length and the
// bytes for strings, a u32 count and that many records for arrays, 8 bytes for pointers, int64 and
// refs, 4 for int32, nothing for undefined and for every kind the format cannot hold (structs,
// methods, vectors, accessors, null, iterators), which read back undefined.
//
// Texts are outside data (save files, ini values, buffers): the reader checks every count, length and
// position against the bytes that remain before it allocates, caps the nesting of arrays, and refuses
// the whole text on the first fault, so a caller fills its container only from a text read whole.
#pragma once

#include "base/containers/byte_stream.h"
#include "runtime/values/rvalue.h"

#include <cstdint>
#include <vector>

// Arrays nested deeper than this are refused by the reader and written as undefined by the writer.
constexpr int32_t kDsTextMaxNesting = 64;

// How the values of a text are read: DS_MODE_CURRENT for versions ending in 3, DS_MODE_V1 and
// DS_MODE_V2 for those ending in 1 and 2 (older array layouts), DS_MODE_LEGACY when the caller asks
// for it (every value a kind, a double and a string, read as that string).
enum DsTextMode : int32_t {
    DS_MODE_CURRENT = 0,
    DS_MODE_LEGACY = 1,
    DS_MODE_V1 = 2,
    DS_MODE_V2 = 3,
};

// Appends the value's record. A kind the format cannot hold is written as its kind word alone, with
// "Attempting to WriteValue for unsupported type %d\n" on the debug console; an array met again inside
// itself, or nested deeper than the cap, is written as undefined. Either way the records after it
// still read back. False when the stream could not grow to take the whole record.
[[nodiscard]] bool DS_WriteValue(CByteStream* stream, const RValue* value);

// The text of a finished record: a new memory-manager text the caller frees.
char* DS_TextOf(const CByteStream& stream);

// The values read from a text, released when it goes (unless taken).
class DsValueBatch {
  public:
    DsValueBatch() = default;
    ~DsValueBatch();
    DsValueBatch(const DsValueBatch&) = delete;
    DsValueBatch& operator=(const DsValueBatch&) = delete;

    std::vector<RValue> values;
};

class DsTextReader {
  public:
    // Decodes the leading hexadecimal digit pairs of text (either case).
    explicit DsTextReader(const char* text);

    // The version word; the version's last digit and the legacy flag choose the mode.
    int32_t Version();
    void ChooseMode(int32_t version, bool legacy);

    // A u32 word, any value.
    int32_t Word();
    // A count that leaves room for count x recordsEach value records; false (the text refused) for a
    // count above INT32_MAX or one the remaining bytes cannot hold.
    bool Count(int32_t recordsEach, int32_t* count);
    // Whether the remaining bytes can hold that many value records; the text is refused when not.
    bool Fits(int64_t records);
    // Reads count value records into batch; false, with the text refused, on a fault.
    bool Values(int32_t count, DsValueBatch* batch);
    // One value record into *out (left undefined when refused).
    bool Value(RValue* out);

    bool Failed() const { return m_failed; }
    // Whether the text was refused because memory was refused (the text itself may be sound).
    bool NoMemory() const { return m_noMemory; }

  private:
    bool Refuse();
    bool RefuseForMemory();
    int64_t Remaining() const { return m_stream.Size() - m_stream.Position(); }
    // The smallest record of the mode, in bytes.
    int64_t RecordBytes() const;
    // A u32 count of items of at least bytesEach bytes each that the remaining bytes can hold.
    bool CountOf(int64_t bytesEach, int32_t* count);
    bool ReadString(RValue* out, bool emptyHasText);
    bool ReadElements(int32_t count, RValue* out);
    // The array layouts of the modes.
    bool ReadArray(RValue* out);
    bool ReadRows(int32_t rows, RValue* out);

    CByteStream m_stream;
    int32_t m_mode = DS_MODE_CURRENT;
    int32_t m_depth = 0;
    int64_t m_budget = 0; // value records the text may still hold
    bool m_failed = false;
    bool m_noMemory = false;
};

// The legacy map text's string field at *cursor: upper-case (or lower-case) hexadecimal digit pairs up
// to the next ':' or ',' or the end of the text. Answers a new memory-manager text (null when memory
// refused it) and leaves *cursor on the character that ended the field.
[[nodiscard]] char* DS_ReadLegacyHexText(const char** cursor);

// The legacy map text's number field at *cursor: the double's 8 bytes as hexadecimal digits, most
// significant first (the first 16 digits count). Leaves *cursor on the character that ended the field.
double DS_ReadLegacyNumber(const char** cursor);
