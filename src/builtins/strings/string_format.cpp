// The text form of values (string, string_ext), placeholder formatting and fixed-point formatting.
#include "builtins/strings/string_builtins.h"
#include "builtins/strings/string_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "base/memory/memory_manager.h"
#include "builtins/strings/string_text.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace {

// The index of a placeholder "{i}" at p (digits without a leading zero, closed by '}') with its
// length in *length; -1 when p holds none.
int64_t PlaceholderAt(const char* p, size_t* length) {
    if (p[0] != '{' || p[1] < '0' || p[1] > '9') return -1;
    if (p[1] == '0' && p[2] != '}') return -1;
    int64_t index = 0;
    size_t i = 1;
    for (; p[i] >= '0' && p[i] <= '9'; ++i) {
        index = index * 10 + (p[i] - '0');
        if (index > INT32_MAX) return -1;
    }
    if (p[i] != '}') return -1;
    *length = i + 1;
    return index;
}

// The text forms of args[first ...] (borrowed until the end of the frame).
std::vector<const char*> ArgumentTexts(const RValue* args, int32_t first, int32_t count) {
    std::vector<const char*> texts;
    for (int32_t i = first; i < count; ++i)
        texts.push_back(Arg_GetString(args, i));
    return texts;
}

} // namespace

std::string String_FormatPlaceholders(const char* format, const char* const* texts, int32_t count) {
    if (count <= 0) return format;
    std::string out;
    out.reserve(128);
    const char* pending = format;
    const char* p = format;
    while (*p != '\0') {
        size_t length = 0;
        const int64_t index = PlaceholderAt(p, &length);
        if (index >= 0 && index < count) {
            strtext::Append(out, pending, p);
            out += texts[index];
            p += length;
            pending = p;
            continue;
        }
        p = strtext::Next(p);
        while (*p != '\0' && *p != '{')
            p = strtext::Next(p);
    }
    strtext::Append(out, pending, p);
    return out;
}

namespace stringfn {

// With a string first and more arguments, the first is a format for the others' texts; otherwise
// the text form of the first argument alone (none gives "").
void String(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 1) {
        SetText(result, "");
        return;
    }
    if (RValue_GetKind(&args[0]) == RVK_STRING && argc > 1) {
        const std::vector<const char*> texts = ArgumentTexts(args, 1, argc);
        SetText(result, String_FormatPlaceholders(RValue_StringOrEmpty(&args[0]), texts.data(),
                                                  static_cast<int32_t>(texts.size())));
        return;
    }
    size_t cursor = 0, capacity = 0;
    char* buffer = nullptr;
    struct FreeBuffer {
        char** buffer;
        ~FreeBuffer() { MemoryManager_Free(*buffer); }
    } release{&buffer};
    RValue_ToString(&cursor, &buffer, &capacity, &args[0]);
    RValue_SetString(result, buffer != nullptr ? buffer : "");
}

void StringExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) != RVK_STRING) {
        Code_RaiseErrorText("string_ext :: argument 0 is not a string");
        return;
    }
    if (RValue_GetKind(&args[1]) != RVK_ARRAY) {
        Code_RaiseErrorText("string_ext :: argument 1 is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].arr;
    const ElementTexts texts(array, arrays::MakeRange(array != nullptr ? array->length : 0, 0, INT32_MAX));
    SetText(result, String_FormatPlaceholders(RValue_StringOrEmpty(&args[0]), texts.Texts().data(),
                                              static_cast<int32_t>(texts.Texts().size())));
}

// The most decimals a double's exact decimal expansion has (that of 2^-1074).
constexpr int kExactDecimals = 1074;

// Fixed point, right-aligned in total + decimals characters (+1 for the point); the output buffer
// is sized from the values.
void StringFormat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) == RVK_STRING) {
        RValue_Copy(result, &args[0]);
        return;
    }
    const double value = Arg_GetReal(args, 0);
    int32_t total = Arg_GetInt32(args, 1);
    int32_t decimals = Arg_GetInt32(args, 2);
    if (total < 0) total = 0;
    if (decimals < 0) decimals = 0;
    const int64_t width = static_cast<int64_t>(total) + decimals + (decimals > 0 ? 1 : 0);
    // The text is the width or the digits' own length, whichever is more, and the digits hold at least
    // the decimals and a point. A text too long for a string, or memory running out (reported by the
    // allocator), leaves the result as it was.
    if (!TextFits(static_cast<uint64_t>(std::max<int64_t>(width, int64_t{decimals} + 2)))) return;
    try {
        // A double's decimal expansion ends within kExactDecimals places: further decimals are zeros,
        // written here rather than by the conversion.
        const int printed = std::isfinite(value) ? std::min(decimals, kExactDecimals) : decimals;
        const int length = std::snprintf(nullptr, 0, "%.*f", printed, value);
        if (length <= 0) {
            SetText(result, "");
            return;
        }
        std::string digits(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(digits.data(), digits.size(), "%.*f", printed, value);
        digits.resize(static_cast<size_t>(length));
        digits.append(static_cast<size_t>(decimals - printed), '0');
        if (!TextFits(std::max<uint64_t>(static_cast<uint64_t>(width), digits.size()))) return;
        if (static_cast<int64_t>(digits.size()) < width)
            digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
        SetText(result, digits);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace stringfn
