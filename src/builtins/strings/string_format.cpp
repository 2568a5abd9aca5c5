// The text form of values (string, string_ext), placeholder formatting and fixed-point formatting.
#include "builtins/strings/string_builtins.h"
#include "builtins/strings/string_functions.h"

#include <cstdio>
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
    const int32_t count = array != nullptr ? array->length : 0;
    const std::vector<const char*> texts = ArgumentTexts(count > 0 ? array->items : nullptr, 0, count);
    SetText(result, String_FormatPlaceholders(RValue_StringOrEmpty(&args[0]), texts.data(), count));
}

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
    const int w = width > INT32_MAX ? INT32_MAX : static_cast<int>(width);
    const int needed = std::snprintf(nullptr, 0, "%*.*f", w, decimals, value);
    if (needed < 0) {
        SetText(result, "");
        return;
    }
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%*.*f", w, decimals, value);
    RValue_SetString(result, text.c_str());
}

} // namespace stringfn
