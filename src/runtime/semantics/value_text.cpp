// Recursion guard: a depth counter rises on every value printed and falls when it is done; the
// outermost value empties the visited set, a sorted array of the containers being printed. Each
// container is inserted by bisection before its contents print and removed afterwards; a second
// counter (the nesting of arrays and structs) decides whether strings are quoted. Both counters are
// restored by scopes, so an error raised while printing leaves the guard clean.
#include "runtime/semantics/value_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/numbers/math_util.h"
#include "base/text/text.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"

namespace {

// Entries sit in ascending address order without duplicates, because the bisection in LowerBound
// depends on that order and Insert does not look for an equal entry itself. Emptying the set only
// resets count; the block stays allocated and is reused by the next printing.
struct VisitedSet {
    const void** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
VisitedSet s_visited;
int32_t s_depth = 0;
// Rises only for containers really entered, whereas s_depth also counts plain values. Printing "a"
// alone runs at depth 1 and nesting 0, so it stays bare; inside an array nesting is 1 and it gets
// quotes.
int32_t s_nesting = 0;

// The index of the first entry not below container.
int32_t LowerBound(const void* container) {
    // Bisects the half-open range [lo, hi). With entries 0x10, 0x20, 0x30 and container 0x20, mid
    // 1 gives hi = 1, then mid 0 gives lo = 1, and 1 is returned. An empty set gives 0, and a
    // container above every entry gives count, so callers must check the bound before reading.
    int32_t lo = 0;
    int32_t hi = s_visited.count;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        // Compared as integers, since ordering pointers to unrelated objects with < is unspecified
        // in C++.
        if (reinterpret_cast<uintptr_t>(s_visited.items[mid]) < reinterpret_cast<uintptr_t>(container))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool Contains(const void* container) {
    const int32_t at = LowerBound(container);
    return at < s_visited.count && s_visited.items[at] == container;
}

// The container must not be in the set yet; TextFormScope checks Contains first. Answers false,
// with the set unchanged, when the block cannot grow.
bool Insert(const void* container) {
    if (s_visited.count == s_visited.capacity) {
        // Capacities run 10, 15, 22, 33 and so on.
        const int32_t capacity = s_visited.capacity == 0 ? 10 : s_visited.capacity + s_visited.capacity / 2;
        void* grown = MemoryManager_Realloc(s_visited.items, sizeof(void*) * capacity, __FILE__, __LINE__);
        if (grown == nullptr) return false;
        s_visited.items = static_cast<const void**>(grown);
        s_visited.capacity = capacity;
    }
    const int32_t at = LowerBound(container);
    // The ranges overlap, hence memmove; at == count moves zero bytes and appends.
    std::memmove(s_visited.items + at + 1, s_visited.items + at, sizeof(void*) * (s_visited.count - at));
    s_visited.items[at] = container;
    ++s_visited.count;
    return true;
}

void Remove(const void* container) {
    const int32_t at = LowerBound(container);
    if (at >= s_visited.count || s_visited.items[at] != container) {
        DebugConsole().Output("This should not happen\n");
        return;
    }
    std::memmove(s_visited.items + at, s_visited.items + at + 1, sizeof(void*) * (s_visited.count - at - 1));
    --s_visited.count;
}

class DepthScope {
  public:
    DepthScope() {
        // Only the outermost level empties the set. For [[1]] the depth climbs to 5 (value, scope,
        // value, scope, value), and the inner levels must keep the entries of the arrays around
        // them.
        if (s_depth++ == 0) s_visited.count = 0;
    }
    ~DepthScope() { --s_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

void AppendQuotedWarning(size_t* cursor, char** buffer, size_t* capacity, const char* warning) {
    TextForm_Append(cursor, buffer, capacity, "\"");
    TextForm_Append(cursor, buffer, capacity, warning);
    TextForm_Append(cursor, buffer, capacity, "\"");
}

void AppendNumber(size_t* cursor, char** buffer, size_t* capacity, double number) {
    // Large enough for the longest "%.2f" result: a sign, 309 digits, the point, two decimals and
    // the terminator make 314 bytes.
    char text[400];
    if (std::isnan(number)) {
        std::snprintf(text, sizeof text, "NaN");
    } else if (std::isinf(number)) {
        std::snprintf(text, sizeof text, number < 0 ? "-inf" : "inf");
    } else {
        const int64_t whole = Math_DoubleToInt64(number);
        // A number counts as whole when it survives the round trip through int64. 3.0 prints "3";
        // 2.5 equals no integer and prints "2.50".
        if (static_cast<double>(whole) == number)
            std::snprintf(text, sizeof text, "%" PRId64, whole);
        else
            std::snprintf(text, sizeof text, "%.2f", number);
    }
    TextForm_Append(cursor, buffer, capacity, text);
}

void AppendArray(size_t* cursor, char** buffer, size_t* capacity, const RefDynamicArrayOfRValue* array) {
    TextFormScope scope(array);
    // Tested before Entered(), because a refused scope is not entered either and would otherwise
    // print the recursion warning.
    if (scope.Refused()) {
        TextForm_Drop(cursor, buffer, capacity);
        return;
    }
    if (array == nullptr || !scope.Entered()) {
        AppendQuotedWarning(cursor, buffer, capacity, "Warning: recursive array found");
        return;
    }
    TextForm_Append(cursor, buffer, capacity, "[ ");
    for (int32_t i = 0; i < array->length; ++i) {
        if (i > 0) TextForm_Append(cursor, buffer, capacity, ",");
        // Recurses with the same cursor and buffer, so nested arrays land in place: an array of
        // "a" and 1.5 gives [ "a",1.50 ].
        RValue_ToString(cursor, buffer, capacity, &array->items[i]);
    }
    TextForm_Append(cursor, buffer, capacity, " ]");
}

void AppendObject(size_t* cursor, char** buffer, size_t* capacity, const QXObjectBase* object) {
    if (object == nullptr) {
        TextForm_Append(cursor, buffer, capacity, "null");
        return;
    }
    TextFormScope scope(object);
    if (scope.Refused()) {
        TextForm_Drop(cursor, buffer, capacity);
        return;
    }
    if (!scope.Entered()) {
        AppendQuotedWarning(cursor, buffer, capacity, "Warning: recursive struct found");
        return;
    }
    // The object prints what its toString answers when that is callable (a method, or a number naming
    // a built-in or a script); plain structs inherit one that prints members.
    RValue method;
    Script_GetProperty(const_cast<QXObjectBase*>(object), &method, "toString");
    if (RValue_GetKind(&method) != RVK_OBJECT || !Script_IsMethodObject(method.obj)) {
        RValue made;
        const bool callable = Script_MakeCallableMethod(&method, &made);
        // Released on both paths, before method is overwritten or the function leaves.
        RValue_FreeAndSetUndefined(&method);
        if (!callable) return;
        method = made;
    }
    RValue text{};
    text.kind = RVK_UNDEFINED;
    auto* self = const_cast<QXObjectBase*>(object);
    const int32_t status =
        Script_CallFunctionObject(self, self, &text, static_cast<CScriptRef*>(method.obj), 0, nullptr);
    RValue_FreeAndSetUndefined(&method);
    // A failed call or an answer that is not a string adds nothing. The text goes in as it is,
    // without quotes even when the object is nested.
    if (status == 0 && RValue_GetKind(&text) == RVK_STRING && text.str != nullptr &&
        text.str->text != nullptr)
        TextForm_Append(cursor, buffer, capacity, text.str->text);
    RValue_FreeAndSetUndefined(&text);
}

} // namespace

// A scope counts as a level of printing, so that a printer entered directly (a struct's toString
// called by script code) keeps its container in the visited set while it prints members.
TextFormScope::TextFormScope(const void* container)
    : m_container(container), m_entered(false), m_refused(false) {
    if (s_depth++ == 0) s_visited.count = 0;
    // Both flags stay false here, but the depth has already risen, so the destructor must still
    // lower it.
    if (container == nullptr || Contains(container)) return;
    bool inserted = false;
    try {
        inserted = Insert(container);
    } catch (...) {
        // A growth refused by raising: no destructor runs for a scope whose constructor throws.
        --s_depth;
        throw;
    }
    if (!inserted) {
        m_refused = true;
        return;
    }
    m_entered = true;
    ++s_nesting;
}

TextFormScope::~TextFormScope() {
    --s_depth;
    // A scope that did not enter must leave the set alone: the entry belongs to the outer scope
    // still printing that container.
    if (!m_entered) return;
    --s_nesting;
    Remove(m_container);
}

int32_t TextForm_Depth() {
    return s_depth;
}

void TextForm_Append(size_t* cursor, char** buffer, size_t* capacity, const char* text) {
    if (*buffer == nullptr && *capacity != 0) return; // dropped by a refused growth
    const size_t length = std::strlen(text);
    // Counts the terminator. From an empty buffer, "[ " needs 3 bytes and allocates 3; "7" needs 4
    // and doubles to 6; " ]" then needs exactly 6 and fits.
    const size_t needed = *cursor + length + 1;
    if (needed > *capacity || *buffer == nullptr) {
        size_t grown = *capacity * 2;
        if (grown < needed) grown = needed;
        // The result goes into a local first, so that on refusal *buffer still points to the old
        // block for TextForm_Drop to free.
        void* block = MemoryManager_Realloc(*buffer, grown, __FILE__, __LINE__);
        if (block == nullptr) {
            // A text with a piece left out would pass for the whole: none is left instead.
            TextForm_Drop(cursor, buffer, capacity);
            return;
        }
        *buffer = static_cast<char*>(block);
        *capacity = grown;
    }
    // Copies the terminator too; the first byte written replaces the previous one.
    std::memcpy(*buffer + *cursor, text, length + 1);
    *cursor += length;
}

void TextForm_Drop(size_t* cursor, char** buffer, size_t* capacity) {
    MemoryManager_Free(*buffer);
    *buffer = nullptr;
    *cursor = 0;
    // A null buffer with capacity 0 means a text not yet started, so the capacity must be non-zero
    // or the next append would begin a new text from the middle.
    if (*capacity == 0) *capacity = 1;
}

void RValue_ToString(size_t* cursor, char** buffer, size_t* capacity, const RValue* value) {
    DepthScope depth;
    char text[64];
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
        AppendNumber(cursor, buffer, capacity, value->val);
        break;
    case RVK_STRING:
        // A string without text prints nothing, not even quotes when nested.
        if (value->str == nullptr || value->str->text == nullptr) break;
        if (s_nesting > 0) TextForm_Append(cursor, buffer, capacity, "\"");
        TextForm_Append(cursor, buffer, capacity, value->str->text);
        if (s_nesting > 0) TextForm_Append(cursor, buffer, capacity, "\"");
        break;
    case RVK_ARRAY:
        AppendArray(cursor, buffer, capacity, value->arr);
        break;
    case RVK_PTR:
        if (value->ptr == nullptr) {
            TextForm_Append(cursor, buffer, capacity, "null");
        } else {
            std::snprintf(text, sizeof text, "%p", value->ptr);
            TextForm_Append(cursor, buffer, capacity, text);
        }
        break;
    case RVK_UNDEFINED:
        TextForm_Append(cursor, buffer, capacity, "undefined");
        break;
    case RVK_OBJECT:
        AppendObject(cursor, buffer, capacity, value->obj);
        break;
    case RVK_INT32:
        TextForm_Append(cursor, buffer, capacity, Text_IntToString(value->v32, text, 10));
        break;
    case RVK_INT64:
        std::snprintf(text, sizeof text, "%" PRId64, value->v64);
        TextForm_Append(cursor, buffer, capacity, text);
        break;
    case RVK_REF:
        std::snprintf(text, sizeof text, "ref %d", value->v32);
        TextForm_Append(cursor, buffer, capacity, text);
        break;
    case RVK_BOOL:
        TextForm_Append(cursor, buffer, capacity, value->val != 0 ? "1" : "0");
        break;
    case RVK_UNSET:
        Code_RaiseError("STRING argument is unset");
        break;
    default:
        break;
    }
}

std::string RValue_ToStdString(const RValue* value) {
    size_t cursor = 0, capacity = 0;
    char* buffer = nullptr;
    // Frees the block on return and when printing raises. It holds the address of buffer, not its
    // value, because growth replaces the block.
    struct Release {
        char** buffer;
        ~Release() { MemoryManager_Free(*buffer); }
    } release{&buffer};
    RValue_ToString(&cursor, &buffer, &capacity, value);
    // The result is built before release frees the block. A null buffer, from a value that prints
    // nothing or a dropped text, gives an empty string.
    return buffer != nullptr ? std::string(buffer, cursor) : std::string();
}
