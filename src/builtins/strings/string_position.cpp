// Lengths, characters and bytes by position, copying, deleting and inserting.
#include "base/text/utf8.h"
#include "builtins/strings/string_functions.h"
#include "builtins/strings/string_text.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace stringfn {

namespace {

// Characters to skip for a 1-based position: 0 and negative positions mean the first character.
int64_t Skip(int32_t position) {
    // Position 3 skips 2 characters. ByteAt uses the same rule to count bytes.
    return position > 1 ? static_cast<int64_t>(position) - 1 : 0;
}

} // namespace

void Length(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, UTF8_Length(Arg_GetString(args, 0)));
}

void ByteLength(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, static_cast<double>(std::strlen(Arg_GetString(args, 0))));
}

// A position past the end leaves at on the NUL, where Next does not move, so the answer is an
// empty text.
void CharAt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const char* at = strtext::Advance(text, Skip(Arg_GetInt32(args, 1)));
    SetText(result, std::string(at, strtext::Next(at)));
}

// One past the last character gives 0 (the NUL), further out -1.
void OrdAt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int64_t skip = Skip(Arg_GetInt32(args, 1));
    int64_t walked = 0;
    const char* at = strtext::Advance(text, skip, &walked);
    // The walked count tells the two ends apart: in "ab", position 3 walks its 2 characters and
    // reads the NUL, while position 4 asks for 3, walks 2 and gives -1.
    RValue_ReplaceWithReal(result, walked < skip ? -1.0 : static_cast<double>(UTF8_CodePointAt(at)));
}

// The index is clamped to the last byte; an empty text answers 0.
void ByteAt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    int64_t index = Skip(Arg_GetInt32(args, 1));
    // For an empty text this makes the index -1, which the next line must catch before it reads
    // text. The unsigned cast there keeps a byte such as 0xC3 at 195 instead of a negative number.
    if (index > length - 1) index = length - 1;
    RValue_ReplaceWithReal(result, index < 0 ? 0 : static_cast<unsigned char>(text[index]));
}

void SetByteAt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string text = Arg_GetString(args, 0);
    const int32_t position = Arg_GetInt32(args, 1);
    const int32_t value = Arg_GetInt32(args, 2);
    // Unlike ByteAt, a position outside the text is an error and result is not written. Testing
    // for less than 1 first keeps a negative position from becoming a huge size_t.
    if (position < 1 || static_cast<size_t>(position) > text.size()) {
        Code_RaiseErrorText("string_set_byte_at : index beyond end of string");
        return;
    }
    // Only the low eight bits are stored, so 300 writes 44. A stored 0 ends the text there,
    // because the result is read back up to its first NUL.
    text[static_cast<size_t>(position) - 1] = static_cast<char>(value & 0xFF);
    RValue_SetString(result, text.c_str());
}

void Copy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const char* from = strtext::Advance(text, Skip(Arg_GetInt32(args, 1)));
    const int32_t count = Arg_GetInt32(args, 2);
    // A count of 0 or less gives an empty text, and one that runs past the end stops at the NUL.
    // "abcdef" from position 2 with count 3 gives "bcd".
    SetText(result, std::string(from, strtext::Advance(from, count > 0 ? count : 0)));
}

void Delete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int32_t position = Arg_GetInt32(args, 1);
    const int32_t count = Arg_GetInt32(args, 2);
    // Here a position below 1 does not mean the first character, as it does in Copy and Insert:
    // null marks that nothing is to be deleted, and the text is returned unchanged.
    const char* from = position >= 1 && count > 0 ? strtext::Advance(text, position - 1) : nullptr;
    if (from == nullptr || *from == '\0') {
        SetText(result, text);
        return;
    }
    std::string out(text, from);
    // Appends what follows the deleted characters: "abcdef" with position 2 and count 3 keeps "a"
    // and adds "ef". A count past the end adds nothing.
    out += strtext::Advance(from, count);
    SetText(result, out);
}

// (substring, text, position): before the position's character; past the end it appends.
void Insert(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* insert = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const char* at = strtext::Advance(text, Skip(Arg_GetInt32(args, 2)));
    std::string out(text, at);
    out += insert;
    out += at;
    SetText(result, out);
}

} // namespace stringfn
