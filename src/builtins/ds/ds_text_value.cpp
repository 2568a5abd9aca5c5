/*
 * Turns script values into the hexadecimal records of the containers' texts and back, and reads
 * the fields of the older map texts made of colons and commas. Writing appends a kind word and its
 * payload to a byte stream, descending into arrays. Reading decodes the whole text first; the
 * caller then takes the version, chooses the mode and asks for counts and values, in that order,
 * because the mode decides both the record size and the array layout. A refusal marks the reader
 * as failed, and the batches release what was read before it. The legacy functions use no reader,
 * only a cursor handed from field to field.
 */
#include "builtins/ds/ds_text_value.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/values/ref_array.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Arrays being written, outermost first.
struct WritePath {
    // Only the first depth entries are set.
    const RefDynamicArrayOfRValue* arrays[kDsTextMaxNesting];
    int32_t depth = 0;

    bool Contains(const RefDynamicArrayOfRValue* array) const {
        return std::find(arrays, arrays + depth, array) != arrays + depth;
    }
};

bool WriteValueAt(CByteStream* stream, const RValue* value, WritePath* path) {
    const uint32_t kind = RValue_GetKind(value);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return stream->WriteInt(static_cast<int32_t>(kind)) && stream->WriteDouble(value->val);
    case RVK_STRING:
        return stream->WriteInt(static_cast<int32_t>(kind)) &&
               stream->WriteString(value->str != nullptr ? value->str->text : nullptr);
    case RVK_ARRAY: {
        const RefDynamicArrayOfRValue* array = value->arr;
        // An array met again inside itself, or lying deeper than the limit, is written as
        // undefined, which ends the recursion and keeps the path within its bounds. An array that
        // occurs twice side by side is written twice in full, as it has left the path by then.
        if (array != nullptr && (path->depth >= kDsTextMaxNesting || path->Contains(array)))
            return stream->WriteInt(RVK_UNDEFINED);
        const int32_t length = array != nullptr ? array->length : 0;
        if (!stream->WriteInt(static_cast<int32_t>(kind)) || !stream->WriteInt(length)) return false;
        // A null array reads back as an empty one.
        if (length == 0) return true;
        path->arrays[path->depth++] = array;
        bool written = true;
        for (int32_t i = 0; written && i < length; ++i)
            written = WriteValueAt(stream, &array->items[i], path);
        --path->depth;
        return written;
    }
    case RVK_PTR:
    case RVK_INT64:
    case RVK_REF:
        return stream->WriteInt(static_cast<int32_t>(kind)) && stream->WriteInt64(value->v64);
    case RVK_UNDEFINED:
        return stream->WriteInt(static_cast<int32_t>(kind));
    case RVK_INT32:
        return stream->WriteInt(static_cast<int32_t>(kind)) && stream->WriteInt(value->v32);
    default:
        DebugConsole().Output("Attempting to WriteValue for unsupported type %d\n",
                              static_cast<int32_t>(value->kind));
        // The kind word still goes out, so the number of records matches the count written before
        // them; the reader makes such a record undefined.
        return stream->WriteInt(static_cast<int32_t>(kind));
    }
}

// Answers -1 for the terminating NUL too, so testing a pair's first digit before its second never
// reads past the end of a text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

bool DS_WriteValue(CByteStream* stream, const RValue* value) {
    WritePath path;
    return WriteValueAt(stream, value, &path);
}

char* DS_TextOf(const CByteStream& stream) {
    return stream.ToHex();
}

DsValueBatch::~DsValueBatch() {
    for (RValue& value : values)
        RValue_FreeAndSetUndefined(&value);
}

DsTextReader::DsTextReader(const char* text) {
    m_stream.FromHex(text);
    // One budget serves all nesting levels: 12 decoded bytes allow 12 / 4 + 1 = 4 values, and the
    // fifth is refused.
    m_budget = m_stream.Size() / 4 + 1;
    // Digits that gave no bytes: their storage was refused.
    if (m_stream.Size() == 0 && text != nullptr && HexValue(text[0]) >= 0 && HexValue(text[1]) >= 0)
        RefuseForMemory();
}

int32_t DsTextReader::Version() {
    return Word();
}

// The last digit of the version picks the layout, for instance 301, 302 and 303 for a list; legacy
// overrides it.
void DsTextReader::ChooseMode(int32_t version, bool legacy) {
    if (legacy)
        m_mode = DS_MODE_LEGACY;
    else if (version % 10 == 1)
        m_mode = DS_MODE_V1;
    else if (version % 10 == 2)
        m_mode = DS_MODE_V2;
    else
        m_mode = DS_MODE_CURRENT;
}

int32_t DsTextReader::Word() {
    return m_stream.ReadInt();
}

bool DsTextReader::Refuse() {
    m_failed = true;
    return false;
}

bool DsTextReader::RefuseForMemory() {
    // Set besides the failure, so that a caller can tell a lack of memory from a faulty text, as
    // the map reader does.
    m_noMemory = true;
    return Refuse();
}

int64_t DsTextReader::RecordBytes() const {
    // The legacy mode's records are a kind, a double and a string length at least; the others a kind.
    return m_mode == DS_MODE_LEGACY ? 16 : 4;
}

bool DsTextReader::CountOf(int64_t bytesEach, int32_t* count) {
    const auto word = static_cast<uint32_t>(Word());
    // Read as unsigned, a negative count lies above INT32_MAX and is refused. With 40 bytes left
    // and 4 bytes each, 10 passes and 11 does not.
    if (m_failed || word > INT32_MAX || static_cast<int64_t>(word) * bytesEach > Remaining()) return Refuse();
    *count = static_cast<int32_t>(word);
    return true;
}

bool DsTextReader::Count(int32_t recordsEach, int32_t* count) {
    return CountOf(recordsEach * RecordBytes(), count);
}

bool DsTextReader::Fits(int64_t records) {
    // Divides rather than multiplies, so a grid's width times height cannot overflow here.
    if (m_failed || records < 0 || records > Remaining() / RecordBytes()) return Refuse();
    return true;
}

bool DsTextReader::Values(int32_t count, DsValueBatch* batch) {
    if (!Fits(count)) return false;
    batch->values.reserve(batch->values.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Added before it is read, so the batch also releases a value that fails halfway. Nested
        // arrays fill batches of their own, so this slot does not move meanwhile.
        batch->values.push_back(RValue{});
        if (!Value(&batch->values.back())) return false;
    }
    return true;
}

bool DsTextReader::ReadString(RValue* out, bool emptyHasText) {
    const auto length = static_cast<uint32_t>(Word());
    // Checked before storage is requested, so a false length cannot cause a huge allocation.
    if (length > Remaining()) return Refuse();
    // A string whose record or text copy memory refused would read as one without text.
    const auto stored = [&](bool hasText) {
        if (out->str != nullptr && (!hasText || out->str->text != nullptr)) return true;
        return RefuseForMemory();
    };
    if (length == 0) {
        // Legacy and V1 texts give an empty string a null text, later ones an empty text.
        RValue_SetString(out, emptyHasText ? "" : nullptr);
        return stored(emptyHasText);
    }
    // Freed also when the string's own copy raises (memory refused).
    MemoryManagerPtr<char> text(
        static_cast<char*>(MemoryManager_Alloc(size_t{length} + 1, __FILE__, __LINE__, true)));
    if (text == nullptr) return RefuseForMemory();
    m_stream.Read(text.get(), length);
    RValue_SetString(out, text.get());
    return stored(true);
}

bool DsTextReader::ReadElements(int32_t count, RValue* out) {
    // Bounds the recursion through Value and ReadArray, which nested arrays in a text would
    // otherwise drive as deep as they go.
    if (m_depth >= kDsTextMaxNesting) return Refuse();
    ++m_depth;
    DsValueBatch elements;
    const bool read = Values(count, &elements);
    --m_depth;
    if (!read) return false;
    // With no element to store, nothing below would create the array.
    if (count == 0) {
        out->arr = RefArray_New();
        out->flags = 0;
        out->kind = RVK_ARRAY;
        return true;
    }
    // From the last element down, so the array is sized once (and memory refused at once).
    for (int32_t i = count - 1; i >= 0; --i)
        if (!RValue_ArraySetValue(out, &elements.values[static_cast<size_t>(i)], nullptr, i))
            return RefuseForMemory();
    return true;
}

bool DsTextReader::ReadRows(int32_t rows, RValue* out) {
    if (m_depth >= kDsTextMaxNesting) return Refuse();
    // The rows take one level and ReadElements another, so an array of rows uses two.
    ++m_depth;
    DsValueBatch read;
    for (int32_t row = 0; row < rows; ++row) {
        int32_t length = 0;
        read.values.push_back(RValue{});
        // ReadElements does not set its target first, as Value does.
        RValue_SetUndefined(&read.values.back());
        if (!Count(1, &length) || !ReadElements(length, &read.values.back())) {
            --m_depth;
            return false;
        }
    }
    --m_depth;
    if (rows == 0) return ReadElements(0, out);
    for (int32_t i = rows - 1; i >= 0; --i)
        if (!RValue_ArraySetValue(out, &read.values[static_cast<size_t>(i)], nullptr, i))
            return RefuseForMemory();
    return true;
}

bool DsTextReader::ReadArray(RValue* out) {
    int32_t count = 0;
    switch (m_mode) {
    case DS_MODE_CURRENT:
        return Count(1, &count) && ReadElements(count, out);
    case DS_MODE_V2:
        // Written as rows: one row is a plain array, any other count an array of rows.
        if (!CountOf(4, &count)) return false;
        // The words 1, 3 and three records give an array of 3 values; 2, then 1 and a record, then
        // 1 and a record give two arrays of one value each.
        if (count != 1) return ReadRows(count, out);
        return Count(1, &count) && ReadElements(count, out);
    // Reached in V1 only, since Value reads legacy records as strings. A single row stays an array
    // within an array here.
    default:
        return CountOf(4, &count) && ReadRows(count, out);
    }
}

bool DsTextReader::Value(RValue* out) {
    RValue_SetUndefined(out);
    // Each record takes at least one word of a whole text, so a text that claims more values than it
    // has words is refused, however its counts are nested.
    if (--m_budget < 0) return Refuse();
    const auto kind = static_cast<uint32_t>(Word());
    if (m_failed) return false;
    if (m_mode == DS_MODE_LEGACY) {
        // Kind and number are not kept: whatever the kind, the value is the text.
        m_stream.ReadDouble();
        return ReadString(out, false);
    }
    switch (kind) {
    case RVK_NUMBER:
        RValue_SetReal(out, m_stream.ReadDouble());
        return true;
    case RVK_STRING:
        return ReadString(out, m_mode != DS_MODE_V1);
    case RVK_ARRAY:
        return ReadArray(out);
    case RVK_UNDEFINED:
        return true;
    default:
        break;
    }
    if (m_mode == DS_MODE_V1) {
        // The oldest texts carry no payload beyond numbers, strings and arrays: kinds whose value is
        // whole without one keep it; the rest read as undefined.
        if (kind == RVK_PTR || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_NULL ||
            kind == RVK_BOOL || kind == RVK_REF) {
            // Zeroing the whole payload makes a bool false and an integer 0.
            out->v64 = 0;
            out->kind = kind;
        }
        return true;
    }
    switch (kind) {
    case RVK_BOOL:
        out->val = m_stream.ReadDouble();
        out->kind = kind;
        return true;
    case RVK_PTR:
    case RVK_INT64:
    case RVK_REF:
        out->v64 = m_stream.ReadInt64();
        out->kind = kind;
        return true;
    case RVK_INT32:
        // Clears the half of the payload that v32 does not cover.
        out->v64 = 0;
        out->v32 = m_stream.ReadInt();
        out->kind = kind;
        return true;
    default:
        // Taken as a bare kind word, as the writer leaves it: out stays undefined and reading goes
        // on.
        DebugConsole().Output("Attempting to ReadValue for unsupported type %d\n",
                              static_cast<int32_t>(kind));
        return true;
    }
}

namespace {

// Stops on the delimiter without passing it, because the caller looks at it to learn whether a
// value or another entry follows.
void SkipToDelimiter(const char** cursor) {
    while (**cursor != '\0' && **cursor != ':' && **cursor != ',')
        ++*cursor;
}

} // namespace

// The digits are the bits of a double, highest first: 3FF0000000000000 gives 1. Fewer than 16 fill
// only the low bits, and none gives 0.
double DS_ReadLegacyNumber(const char** cursor) {
    uint64_t bits = 0;
    for (int digits = 0; digits < 16 && HexValue(**cursor) >= 0; ++digits, ++*cursor)
        bits = bits << 4 | static_cast<uint64_t>(HexValue(**cursor));
    SkipToDelimiter(cursor);
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// Each pair of digits is one byte, so 4869 gives "Hi"; an odd last digit is skipped with the rest
// of the field. The caller frees the text. The cursor moves on even when the answer is null.
char* DS_ReadLegacyHexText(const char** cursor) {
    const char* p = *cursor;
    std::string text;
    while (HexValue(p[0]) >= 0 && HexValue(p[1]) >= 0) {
        text.push_back(static_cast<char>(HexValue(p[0]) << 4 | HexValue(p[1])));
        p += 2;
    }
    SkipToDelimiter(&p);
    *cursor = p;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(text.size() + 1, __FILE__, __LINE__, true));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
