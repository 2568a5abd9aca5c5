#include "runtime/saving/value_record.h"

#include "base/memory/memory_manager.h"
#include "runtime/saving/saved_values.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr int32_t kSmallestRecord = 4; // a kind tag alone

bool Read(RValue* value, SavedValueReader& in, int32_t depth);

// A new array of count elements, each read as a record; the array stays with value even when a read fails.
bool ReadArray(RValue* value, SavedValueReader& in, int32_t depth) {
    const int32_t count = in.I32();
    if (in.Failed() || count < 0 || depth >= kValueRecordMaxDepth ||
        static_cast<uint64_t>(count) * kSmallestRecord > in.Remaining())
        return false;
    RefDynamicArrayOfRValue* array = RefArray_New();
    value->arr = array;
    value->flags = 0;
    value->kind = RVK_ARRAY;
    if (count == 0) return true;
    array->items = static_cast<RValue*>(
        MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(RValue), __FILE__, __LINE__, true));
    if (!array->items) return false;
    array->length = count;
    for (int32_t i = 0; i < count; ++i)
        if (!Read(&array->items[i], in, depth + 1)) return false;
    return true;
}

bool Read(RValue* value, SavedValueReader& in, int32_t depth) {
    RValue_SetUndefined(value);
    const int32_t kind = in.I32();
    if (in.Failed()) return false;
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL: {
        const double number = in.F64();
        value->val = number;
        value->kind = static_cast<uint32_t>(kind);
        return !in.Failed();
    }
    case RVK_STRING: {
        const std::optional<std::string> text = in.Text();
        if (!text) return false;
        RValue_SetString(value, text->c_str());
        // A copy refused with errors muted has no text: the record is not read.
        return value->str != nullptr && value->str->text != nullptr;
    }
    case RVK_ARRAY:
        return ReadArray(value, in, depth);
    case RVK_INT64:
    case RVK_REF: {
        const uint64_t payload = in.U64();
        value->v64 = static_cast<int64_t>(payload);
        value->kind = static_cast<uint32_t>(kind);
        return !in.Failed();
    }
    case RVK_PTR:
        in.U64();
        return !in.Failed();
    case RVK_INT32: {
        const int32_t payload = in.I32();
        value->v64 = 0;
        value->v32 = payload;
        value->kind = RVK_INT32;
        return !in.Failed();
    }
    case RVK_UNDEFINED:
    case RVK_NULL:
    case static_cast<int32_t>(RVK_UNSET):
        value->kind = static_cast<uint32_t>(kind);
        return true;
    case RVK_VEC3:
    case RVK_OBJECT:
    case RVK_VEC4:
    case RVK_VEC44:
    case RVK_ACCESSOR:
    case RVK_ITERATOR:
        return true;
    default:
        return false;
    }
}

// The arrays being written, outermost first.
using ArrayPath = std::array<const RefDynamicArrayOfRValue*, kValueRecordMaxDepth>;

// Whether the array is written already further out (the array holds itself).
bool OnPath(const ArrayPath& path, int32_t depth, const RefDynamicArrayOfRValue* array) {
    return std::find(path.begin(), path.begin() + depth, array) != path.begin() + depth;
}

// An array that cannot come back is written as undefined: one nested deeper than a record may
// have, and one that holds itself (inside itself).
void Write(const RValue* value, SavedValueWriter& out, ArrayPath& path, int32_t depth) {
    uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_ARRAY && (depth >= kValueRecordMaxDepth || OnPath(path, depth, value->arr)))
        kind = RVK_UNDEFINED;
    out.U32(kind);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        out.F64(value->val);
        break;
    case RVK_STRING:
        out.Text(value->str && value->str->text ? value->str->text : "");
        break;
    case RVK_ARRAY: {
        const RefDynamicArrayOfRValue* array = value->arr;
        const int32_t count = array ? array->length : 0;
        out.I32(count);
        path[static_cast<size_t>(depth)] = array;
        for (int32_t i = 0; i < count; ++i)
            Write(&array->items[i], out, path, depth + 1);
        break;
    }
    case RVK_PTR:
    case RVK_INT64:
    case RVK_REF:
        out.U64(static_cast<uint64_t>(value->v64));
        break;
    case RVK_INT32:
        out.I32(value->v32);
        break;
    default:
        break;
    }
}

} // namespace

void RValue_WriteToBuffer(const RValue* value, SavedValueWriter& out) {
    ArrayPath path{};
    Write(value, out, path, 0);
}

bool RValue_ReadFromBuffer(RValue* value, SavedValueReader& in) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    if (Read(value, in, 0)) return true;
    // Whatever was built before the failure goes.
    RValue_FreeAndSetUndefined(value);
    return false;
}
