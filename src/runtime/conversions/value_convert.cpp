/*
 * Turns script values and text into C++ numbers, truth values, pointers and hashes, and builds
 * repeated strings. Two local parsers, one for decimals and one for 64-bit integers, serve both
 * the quiet and the reporting string conversions, and the value conversions reach them through
 * those. A value conversion switches on the kind: plain payloads are read directly, while a struct
 * is first converted by the script-object layer and the outcome goes through the same conversion
 * again. An unsupported kind raises a script error, and when that call returns the caller gets
 * zero, false or null.
 */
#include "runtime/conversions/value_convert.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/memory/memory_manager.h"
#include "base/numbers/crc32.h"
#include "base/numbers/math_util.h"
#include "runtime/semantics/js_number.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace {

// Objects convert through the script-object layer's number conversion, then convert again.
// Answers false when that conversion failed or left an exception pending.
bool ObjectToNumber(const RValue* value, RValue* number) {
    // The callers pass an uninitialised RValue, so payload, flags and kind are set here before the
    // conversion sees it. The conversion may run the struct's valueOf, so script code can execute
    // inside what looks like a plain read.
    number->ptr = nullptr;
    number->flags = 0;
    number->kind = RVK_UNSET;
    return JS_ToNumber(number, value, false) == JS_DONE;
}

// ASCII case-insensitive equality.
bool EqualsIgnoringCase(const char* text, const char* word) {
    // Only text is folded, so word must be given in lower case. A text shorter than word stops at
    // its terminator, which differs from the word's character, so nothing past the end is read.
    for (; *word != '\0'; ++text, ++word) {
        const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *word) return false;
    }
    // The whole text has to match: "trues" and "true " are both refused.
    return *text == '\0';
}

const char* TextOf(const char* text) {
    return text == nullptr ? "" : text;
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The longest leading decimal number of text (white space, a sign, digits with a point, an exponent):
// false when there is none. strtod reads such a number the same way, but would also take hexadecimal
// ("0x10"), "inf" and "nan": those read as the "0" they start with, or as nothing.
bool ParseDecimal(const char* text, double* out) {
    const char* p = text;
    // The range from tab to carriage return, together with the space, is the white space strtod
    // skips in the C locale, so both agree on where the number starts.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    // Remembered so that "-0x10" can answer negative zero.
    const char* sign = p;
    if (*p == '+' || *p == '-') ++p;
    // A digit must follow the sign directly or after a point, so "-", "." and "inf" end here. p[1]
    // is read only once *p is known not to be the terminator.
    if (!IsDecimalDigit(*p) && !(*p == '.' && IsDecimalDigit(p[1]))) return false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        *out = *sign == '-' ? -0.0 : 0.0;
        return true;
    }
    *out = std::strtod(text, nullptr);
    // Text after the number is ignored, so "12abc" gives 12. A number too large for a double, such
    // as "1e999", still succeeds and gives infinity.
    return true;
}

// A decimal number, or text of the form "ref <number>".
bool ParseReal(const char* text, double* out) {
    text = TextOf(text);
    if (ParseDecimal(text, out)) return true;
    // The prefix is case-sensitive and must be the very first characters. "ref 12" fails the first
    // parse at the "r", then gives 12 from the text after the prefix.
    return std::strncmp(text, "ref ", 4) == 0 && ParseDecimal(text + 4, out);
}

bool ParseInt64(const char* text, int64_t* out) {
    text = TextOf(text);
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    // No digits were consumed, as with "", "abc" or "ref 5". Otherwise parsing stops at the first
    // non-digit, so "12.7" gives 12 and "1e3" gives 1; values out of range are clamped to the
    // 64-bit limits.
    if (end == text) return false;
    *out = number;
    return true;
}

} // namespace

bool String_TryToReal(const char* text, double* out) {
    // On failure out is left unwritten, so callers need their own default.
    return ParseReal(text, out);
}

bool String_TryToBool(const char* text, bool* out) {
    double number;
    // Numeric text is tried before the words, with the same threshold as number values: "1" is
    // true, while "0.5" and "-3" are false.
    if (ParseReal(text, &number)) {
        *out = number > 0.5;
        return true;
    }
    text = TextOf(text);
    if (EqualsIgnoringCase(text, "true")) {
        *out = true;
        return true;
    }
    if (EqualsIgnoringCase(text, "false")) {
        *out = false;
        return true;
    }
    return false;
}

bool String_TryToInt32(const char* text, int32_t* out) {
    int64_t number;
    // Parsed at 64 bits and then cut to the low 32, not clamped: "4294967297" gives 1 and
    // "3000000000" gives -1294967296.
    if (!ParseInt64(text, &number)) return false;
    *out = static_cast<int32_t>(number);
    return true;
}

bool String_TryToInt64(const char* text, int64_t* out) {
    return ParseInt64(text, out);
}

double String_ToReal(const char* text, bool report, bool* failed) {
    double number = 0.0;
    *failed = !ParseReal(text, &number);
    // The flag is already set when the error is raised. TextOf keeps a null text from reaching the
    // %s.
    if (*failed && report) Code_RaiseError("unable to convert string \"%s\" to float", TextOf(text));
    return *failed ? 0.0 : number;
}

bool String_ToBool(const char* text, bool report, bool* failed) {
    bool truth = false;
    *failed = !String_TryToBool(text, &truth);
    if (*failed && report) Code_RaiseError("unable to convert string \"%s\" to bool", TextOf(text));
    return !*failed && truth;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed) {
    int64_t number = 0;
    *failed = !ParseInt64(text, &number);
    if (*failed && report) Code_RaiseError("unable to convert string \"%s\" to int64", TextOf(text));
    return *failed ? 0 : number;
}

const char* RValue_KindName(const RValue* value) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
        return "number";
    case RVK_STRING:
        return "string";
    case RVK_ARRAY:
        return "array";
    case RVK_PTR:
        return "ptr";
    case RVK_VEC3:
        return "vec3";
    case RVK_UNDEFINED:
        return "undefined";
    case RVK_OBJECT:
        // A null object is reported as "struct", since the kind of object can only be read from a
        // real one.
        return value->obj != nullptr && value->obj->objectKind == OBJECT_KIND_METHOD ? "method" : "struct";
    case RVK_INT32:
        return "int32";
    case RVK_VEC4:
        return "vec4";
    case RVK_VEC44:
        return "vec44";
    case RVK_INT64:
        return "int64";
    case RVK_ACCESSOR:
        return "accessor";
    case RVK_NULL:
        return "null";
    case RVK_BOOL:
        return "bool";
    case RVK_ITERATOR:
        return "iterator";
    case RVK_REF:
        return "ref";
    // Unset values land here too, as they have no case of their own.
    default:
        return "unknown";
    }
}

bool RValue_ToBool(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        // NaN fails the comparison and is therefore false.
        return value->val > 0.5;
    case RVK_STRING: {
        // A null string is quietly false, whereas an empty but non-null text goes on to the
        // parser, which raises an error.
        if (value->str == nullptr || value->str->text == nullptr) return false;
        bool failed = false;
        return String_ToBool(value->str->text, true, &failed);
    }
    case RVK_ARRAY:
        Code_RaiseError("bool argument is array");
        return false;
    case RVK_PTR:
    case RVK_OBJECT:
        return value->ptr != nullptr;
    case RVK_UNDEFINED:
        return false;
    case RVK_INT32:
    case RVK_REF:
        // Negative integers and refs are false, unlike the non-zero test of C++.
        return value->v32 > 0;
    case RVK_INT64:
        return value->v64 > 0;
    case RVK_UNSET:
        Code_RaiseError("bool argument is unset");
        return false;
    default:
        Code_RaiseError("bool argument incorrect type %d", static_cast<int>(kind));
        return false;
    }
}

int32_t RValue_ToInt32(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        // An out-of-range number saturates here, whereas the 64-bit kinds below keep just their
        // low 32 bits: a payload of 0x100000005 gives 5.
        return Double_ToInt32(value->val);
    case RVK_STRING: {
        int32_t number = 0;
        if (String_TryToInt32(RValue_StringOrEmpty(value), &number)) return number;
        Code_RaiseError("unable to convert string \"%s\" to integer", RValue_StringOrEmpty(value));
        return 0;
    }
    case RVK_ARRAY:
        Code_RaiseError("I32 argument is array");
        return 0;
    case RVK_PTR:
    case RVK_INT64:
        return static_cast<int32_t>(value->v64);
    case RVK_UNDEFINED:
        Code_RaiseError("I32 argument is undefined");
        return 0;
    case RVK_OBJECT: {
        RValue number;
        // The converted value follows the rules of its own kind, so a struct converting to 7.9
        // gives 7. A failed conversion gives 0 with no further report from here.
        return ObjectToNumber(value, &number) ? RValue_ToInt32(&number) : 0;
    }
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    case RVK_UNSET:
        Code_RaiseError("I32 argument is unset");
        return 0;
    default:
        Code_RaiseError("I32 argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

int64_t RValue_ToInt64(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return Double_ToInt64(value->val);
    case RVK_STRING: {
        int64_t number = 0;
        // Parsed as an integer rather than through a double, so "9007199254740993" keeps its last
        // digit.
        if (String_TryToInt64(RValue_StringOrEmpty(value), &number)) return number;
        Code_RaiseError("unable to convert string \"%s\" to int64", RValue_StringOrEmpty(value));
        return 0;
    }
    case RVK_ARRAY:
        Code_RaiseError("INT64 argument is array");
        return 0;
    case RVK_PTR:
    case RVK_INT64:
        return value->v64;
    case RVK_UNDEFINED:
        Code_RaiseError("I64 argument is undefined");
        return 0;
    case RVK_OBJECT: {
        RValue number;
        return ObjectToNumber(value, &number) ? RValue_ToInt64(&number) : 0;
    }
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    case RVK_UNSET:
        Code_RaiseError("I64 argument is unset");
        return 0;
    default:
        Code_RaiseError("I64 argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

double RValue_ToReal(const RValue* value) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return value->val;
    case RVK_STRING: {
        double number = 0.0;
        if (String_TryToReal(RValue_StringOrEmpty(value), &number)) return number;
        Code_RaiseError("unable to convert string \"%s\" to number", RValue_StringOrEmpty(value));
        return 0.0;
    }
    case RVK_OBJECT: {
        RValue number;
        return ObjectToNumber(value, &number) ? RValue_ToReal(&number) : 0.0;
    }
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    case RVK_INT64:
        // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold all of them.
        return static_cast<double>(value->v64);
    case RVK_UNSET:
        Code_RaiseError("REAL argument is unset");
        return 0.0;
    // Undefined, arrays and pointers have no case above and are reported by kind name.
    default:
        Code_RaiseError("REAL argument incorrect type %s", RValue_KindName(value));
        return 0.0;
    }
}

void* RValue_ToPointer(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return reinterpret_cast<void*>(static_cast<intptr_t>(Double_ToInt64(value->val)));
    case RVK_STRING: {
        const char* text = value->str == nullptr ? nullptr : value->str->text;
        if (text == nullptr) return nullptr;
        // Text is read as hexadecimal with an optional "0x": "ff" gives 255. Text without
        // hexadecimal digits gives null and raises nothing.
        return reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 16)));
    }
    case RVK_ARRAY:
    case RVK_PTR:
    case RVK_OBJECT:
    case RVK_INT64:
        return value->ptr;
    case RVK_UNDEFINED:
        Code_RaiseError("PTR argument is undefined");
        return nullptr;
    case RVK_INT32:
    case RVK_REF:
        // Sign-extended first, so -1 becomes an address with all bits set.
        return reinterpret_cast<void*>(static_cast<intptr_t>(value->v32));
    case RVK_UNSET:
        Code_RaiseError("PTR argument is unset");
        return nullptr;
    default:
        Code_RaiseError("PTR argument incorrect type %d", static_cast<int>(kind));
        return nullptr;
    }
}

uint32_t RValue_ToHash(const RValue* value) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
        // The fraction is dropped, so 3.2 and 3.7 share the hash 3; equal hashes do not prove
        // equal values.
        return static_cast<uint32_t>(Double_ToInt32(value->val));
    case RVK_STRING:
        return value->str == nullptr ? 0 : CRC32_String(value->str->text);
    case RVK_ARRAY:
        // Arrays hash by the address of their item storage, not by contents, so the hash changes
        // when that storage moves.
        return value->arr == nullptr ? 0
                                     : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->arr->items));
    case RVK_UNDEFINED:
        return 1;
    case RVK_UNSET:
        Code_RaiseError("HASH argument is unset");
        return 0;
    default:
        // The low 32 bits of the payload, whatever it holds. An int64 of 5 thus hashes like the
        // number 5.
        return static_cast<uint32_t>(value->v64);
    }
}

void RValue_RepeatString(RValue* value, const RValue* stringValue) {
    // value is both the count and the destination, so the count is read before anything is
    // replaced. A value of 3 with "ab" becomes "ababab".
    const int32_t count = RValue_ToInt32(value);
    const char* text = RValue_GetKind(stringValue) == RVK_STRING && stringValue->str != nullptr
                           ? stringValue->str->text
                           : nullptr;
    // Anything but a string with text counts as length 0, and the result is then the empty string.
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    // The new string is made whole before the value lets go of what it holds: a refusal, raised or
    // answered, leaves the value as it was.
    const size_t total = count <= 0 ? 0 : length * static_cast<size_t>(count);
    // The extra byte holds the terminator, so even a zero total allocates a buffer.
    char* repeated = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, false));
    if (repeated == nullptr) return;
    // The length test spares a large count from looping over nothing and keeps a null text away
    // from memcpy.
    for (int32_t i = 0; i < count && length > 0; ++i)
        std::memcpy(repeated + length * static_cast<size_t>(i), text, length);
    repeated[total] = '\0';
    // A refused record (reported by the memory manager) leaves the value: nothing further to do.
    (void)RValue_ReplaceWithStringTaking(value, repeated, total);
}
