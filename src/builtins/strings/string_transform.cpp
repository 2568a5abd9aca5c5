// Case conversion, the character filters, repetition, the `#` line-break convention and trimming.
#include "base/text/utf8.h"
#include "builtins/strings/string_builtins.h"
#include "builtins/strings/string_functions.h"
#include "builtins/strings/string_text.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "platform/system/platform_locale.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace {

// Each code point up to U+FFFF of the other case (in the user's locale) is mapped; every character is
// written in its own encoding, which may be longer or shorter than the input's.
std::string MapCase(const char* text, bool upper) {
    // One locale object serves the whole text, so every character is mapped by the same user
    // locale.
    const PlatformUserLocale locale;
    std::string out;
    // The input's byte length is only a first guess: a mapped character may encode longer, and
    // append then grows the string.
    out.reserve(std::strlen(text));
    for (const char* p = text; *p != '\0';) {
        // Decoding moves p past the character; the loop has no step of its own and relies on this.
        uint32_t c = UTF8_DecodeChar(&p);
        if (c <= 0xFFFF && (upper ? locale.IsLower(c) : locale.IsUpper(c)))
            c = upper ? locale.ToUpper(c) : locale.ToLower(c);
        // Four bytes hold the longest UTF-8 character. No NUL is needed, as the append takes its
        // length from how far cursor moved.
        char encoded[4];
        char* cursor = encoded;
        UTF8_EncodeChar(&cursor, c);
        out.append(encoded, static_cast<size_t>(cursor - encoded));
    }
    return out;
}

// The characters whose lead byte is an ASCII character that keep accepts.
std::string Filter(const char* text, bool (*keep)(unsigned char)) {
    std::string out;
    // Characters are only dropped, never lengthened, so this one reservation is enough.
    out.reserve(std::strlen(text));
    for (const char* p = text; *p != '\0';) {
        // Stepping by whole characters makes a rejected lead byte take its continuation bytes with
        // it: "aé1" filtered by IsDigit drops one byte, then two, and gives "1".
        const char* next = strtext::Next(p);
        if (keep(static_cast<unsigned char>(*p))) strtext::Append(out, p, next);
        p = next;
    }
    return out;
}

// ASCII ranges only, whatever the locale. Bytes from 0x80 up fail, so Filter drops accented
// letters although MapCase can change their case.
bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsLetterOrDigit(unsigned char c) {
    return IsLetter(c) || IsDigit(c);
}

// The text of a trim item, or null when it is not a string.
const char* TrimItem(const RefDynamicArrayOfRValue* trims, int32_t i) {
    const RValue* item = &trims->items[i];
    return RValue_GetKind(item) == RVK_STRING ? RValue_StringOrEmpty(item) : nullptr;
}

// A null or empty list passes, since it holds no item that is not a string.
bool AllStrings(const RefDynamicArrayOfRValue* trims) {
    for (int32_t i = 0; trims != nullptr && i < trims->length; ++i)
        if (TrimItem(trims, i) == nullptr) return false;
    return true;
}

enum class TrimSide { Start, End, Both };

// The trim built-ins: (text, [array of strings]).
void TrimText(RValue* result, int32_t argc, RValue* args, TrimSide side, const char* countError,
              const char* itemError) {
    // The count comes first because args[1] may be read only when argc is 2.
    if (argc != 1 && argc != 2) {
        Code_RaiseErrorText(countError);
        return;
    }
    const char* text = Arg_GetString(args, 0);
    const RefDynamicArrayOfRValue* trims = nullptr;
    if (argc == 2) {
        trims = Arg_GetArray(args, 1, false);
        if (trims == nullptr) return;
        // Checked here so that the built-in raises its own message; String_TrimStart and
        // String_TrimEnd merely answer -1. It also means start cannot be -1 when it is added to
        // text below.
        if (!AllStrings(trims)) {
            Code_RaiseErrorText(itemError);
            return;
        }
    }
    // The end is trimmed on what the start left, so the two cuts cannot overlap. Trimming "aba" on
    // both sides with "ab" and "ba" removes "ab" first; the remaining "a" is shorter than either
    // item and stays.
    const int32_t start = side == TrimSide::End ? 0 : String_TrimStart(text, trims);
    const int32_t length = side == TrimSide::Start ? static_cast<int32_t>(std::strlen(text + start))
                                                   : String_TrimEnd(text + start, -1, trims);
    if (start < 0 || length < 0) return;
    stringfn::SetText(result, std::string(text + start, static_cast<size_t>(length)));
}

} // namespace

namespace stringfn {

// Strictly less, so that the length plus a terminating NUL is at most kMemoryManagerLargestBlock.
// A refusal has already been reported here, and the caller only has to return.
bool TextFits(uint64_t length) {
    if (length < kMemoryManagerLargestBlock) return true;
    MemoryManager_ReportOutOfMemory(length);
    return false;
}

} // namespace stringfn

// Judges the one character that starts at text. Besides the visible spaces the set takes in line
// breaks, U+0085 and zero-width characters such as U+200B and U+FEFF.
bool String_IsWhitespace(const char* text) {
    const uint32_t c = UTF8_CodePointAt(text);
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// Answers the number of bytes to skip, not characters, or -1 when an item is not a string. Without
// a list, whitespace is trimmed.
int32_t String_TrimStart(const char* text, const RefDynamicArrayOfRValue* trims) {
    const char* p = text;
    if (trims == nullptr) {
        while (*p != '\0' && String_IsWhitespace(p))
            p = strtext::Next(p);
        return static_cast<int32_t>(p - text);
    }
    if (!AllStrings(trims)) return -1;
    for (bool removed = true; removed && *p != '\0';) {
        removed = false;
        // Each removal restarts at the first item, so earlier items win over longer ones. With "a"
        // before "ab", the text "aab" loses "a" twice and leaves "b"; "ab" is never used.
        for (int32_t i = 0; i < trims->length && !removed; ++i) {
            const char* item = TrimItem(trims, i);
            const size_t m = std::strlen(item);
            // An empty item would match without moving p and keep the outer loop running forever.
            // strncmp stops at the text's NUL, so an item longer than the remaining text simply
            // fails to match.
            if (m == 0 || std::strncmp(p, item, m) != 0) continue;
            p += m;
            removed = true;
        }
    }
    return static_cast<int32_t>(p - text);
}

// A negative length means up to the NUL. The answer is the number of bytes to keep, or -1 when an
// item is not a string; the text itself is not changed.
int32_t String_TrimEnd(const char* text, int32_t length, const RefDynamicArrayOfRValue* trims) {
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (trims == nullptr) {
        // Walks forward once and remembers the end of the last character that is not whitespace.
        // For "a b  " kept stops after the b, giving 3, and a text of whitespace alone gives 0.
        const char* kept = text;
        for (const char* p = text; p < text + size && *p != '\0';) {
            const char* next = strtext::Next(p);
            if (!String_IsWhitespace(p)) kept = next;
            p = next;
        }
        return static_cast<int32_t>(kept - text);
    }
    if (!AllStrings(trims)) return -1;
    size_t kept = size;
    for (bool removed = true; removed && kept > 0;) {
        removed = false;
        for (int32_t i = 0; i < trims->length && !removed; ++i) {
            const char* item = TrimItem(trims, i);
            const size_t m = std::strlen(item);
            // The test m > kept must come before memcmp, or the comparison would start before the
            // text. With the item "bc", "abcbc" shrinks from 5 bytes to 3 and then 1.
            if (m == 0 || m > kept || std::memcmp(text + kept - m, item, m) != 0) continue;
            kept -= m;
            removed = true;
        }
    }
    return static_cast<int32_t>(kept);
}

namespace stringfn {

void Lower(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetText(result, MapCase(Arg_GetString(args, 0), false));
}

void Upper(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetText(result, MapCase(Arg_GetString(args, 0), true));
}

// A text too long for a string, or memory running out (reported by the allocator), leaves the result
// as it was.
void Repeat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int32_t count = Arg_GetInt32(args, 1);
    const uint64_t size = std::strlen(text);
    // The sign is tested before the cast, as a negative count would turn into a huge unsigned one.
    // The product is taken in 64 bits. A count of zero or less goes on and gives an empty string.
    if (count > 0 && !TextFits(size * static_cast<uint64_t>(count))) return;
    try {
        std::string out;
        // Reserving the full size at once makes a refused allocation show up before any copying.
        if (count > 0) out.reserve(size * static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            out.append(text, size);
        SetText(result, out);
    } catch (const std::bad_alloc&) {
    }
}

void Letters(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetText(result, Filter(Arg_GetString(args, 0), IsLetter));
}

void Digits(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetText(result, Filter(Arg_GetString(args, 0), IsDigit));
}

void LettersDigits(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetText(result, Filter(Arg_GetString(args, 0), IsLetterOrDigit));
}

// "#" becomes CR LF; "\#" becomes "#".
void HashToNewline(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    std::string out;
    out.reserve(std::strlen(text));
    // Lead byte of the character just passed in the input, not of what was written. In "\##" the
    // second # therefore follows a #, not a backslash, and becomes a line break.
    char previous = '\0';
    for (const char* p = text; *p != '\0';) {
        const char* next = strtext::Next(p);
        // The backslash was appended on the step before, so out is not empty and its last byte is
        // overwritten: "a\#b" becomes "a#b".
        if (*p == '#' && previous == '\\')
            out.back() = '#';
        else if (*p == '#')
            out += "\r\n";
        else
            strtext::Append(out, p, next);
        // Must be read before p moves on.
        previous = *p;
        p = next;
    }
    SetText(result, out);
}

void TrimStart(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    TrimText(result, argc, args, TrimSide::Start,
             "string_trim_start:: function expects either 1 or 2 arguments",
             "string_trim_start :: argument1 should be an array of strings");
}

void TrimEnd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    TrimText(result, argc, args, TrimSide::End, "string_trim_end :: function expects either 1 or 2 arguments",
             "string_trim_end :: argument1 should be an array of strings");
}

void Trim(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    TrimText(result, argc, args, TrimSide::Both, "string_trim :: function expects either 1 or 2 arguments",
             "string_trim :: argument1 should be an array of strings");
}

} // namespace stringfn
