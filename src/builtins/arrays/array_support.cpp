#include "builtins/arrays/array_support.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/values/code_error.h"

namespace arrays {

OwnerScope::OwnerScope(const void* owner) : m_saved(g_ArrayOwnerToken) {
    g_ArrayOwnerToken = {owner, g_pCurrentSelf, true};
}

OwnerScope::~OwnerScope() {
    g_ArrayOwnerToken = m_saved;
}

RefDynamicArrayOfRValue* NewResult(RValue* result) {
    RValue_FreeAndSetUndefined(result);
    RefDynamicArrayOfRValue* array = RefArray_New();
    array->owner = Array_CurrentOwner();
    result->arr = array;
    result->kind = RVK_ARRAY;
    return array;
}

void Array_SetLength(RefDynamicArrayOfRValue* array, int32_t n) {
    if (n < 0) n = 0;
    if (n == array->length) return;
    for (int32_t i = n; i < array->length; ++i)
        RValue_FreeAndSetUndefined(&array->items[i]);
    if (n == 0) {
        MemoryManager_Free(array->items);
        array->items = nullptr;
        array->length = 0;
        return;
    }
    const size_t bytes = sizeof(RValue) * static_cast<size_t>(n);
    if (n < array->length) {
        // A smaller block that memory refuses is no failure, and is not raised: the larger one serves.
        const MemoryManagerUnraisedScope unraised;
        if (void* block = MemoryManager_Realloc(array->items, bytes, __FILE__, __LINE__))
            array->items = static_cast<RValue*>(block);
        array->length = n;
        return;
    }
    void* block = MemoryManager_Realloc(array->items, bytes, __FILE__, __LINE__);
    if (block == nullptr) return;
    array->items = static_cast<RValue*>(block);
    array->length = n;
}

bool WriteDirect(RefDynamicArrayOfRValue* array, int64_t index, const RValue* value) {
    if (index < 0 || index >= REFARRAY_INDEX_LIMIT) {
        const int64_t shown = std::clamp<int64_t>(index, INT32_MIN, REFARRAY_INDEX_LIMIT);
        g_ArrayIndexError = {1, static_cast<int32_t>(shown), 0, array->length, -1};
        return false;
    }
    if (array->arrayFlags & REFARRAY_IMMUTABLE) {
        Code_RaiseError("Unable to write to immutable array");
        return false;
    }
    // A counted copy first (its write barrier against the array): value may live in the block that
    // growing moves, or be released by the store.
    // The copy is released also when the refusal of the growth raises.
    GCOwnerScope owner(array);
    HeldValue copy;
    RValue_Copy(&copy.value, value);
    if (index >= array->length) Array_SetLength(array, static_cast<int32_t>(index + 1));
    if (index >= array->length) return false;
    RValue* slot = &array->items[index];
    if (RValue_NeedsRelease(slot->kind)) RValue_Free(slot);
    *slot = copy.value;
    copy.value.kind = RVK_UNDEFINED;
    return true;
}

// Walked with a stack of its own, so that depth costs no native stack. Every pair is walked once: a
// pair met again is either on the current path (arrays that hold themselves), taken as equal there
// while the rest of the walk decides, or already finished, and so equal, since a difference ends the
// walk. Sub-arrays shared by many elements thus cost one walk per distinct pair.
int Array_EqualsDeep(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b) {
    using Pair = std::pair<const RefDynamicArrayOfRValue*, const RefDynamicArrayOfRValue*>;
    struct Frame {
        Pair pair;
        int32_t next;
    };
    if (a->length != b->length) return 1;
    std::vector<Frame> path{{{a, b}, 0}};
    std::set<Pair> seen{{a, b}};
    while (!path.empty()) {
        Frame& top = path.back();
        const int32_t i = top.next++;
        if (i >= top.pair.first->length || i >= top.pair.second->length) {
            path.pop_back();
            continue;
        }
        const RValue* x = &top.pair.first->items[i];
        const RValue* y = &top.pair.second->items[i];
        if (RValue_GetKind(x) == RVK_ARRAY && RValue_GetKind(y) == RVK_ARRAY && x->arr != nullptr &&
            y->arr != nullptr) {
            const Pair nested{x->arr, y->arr};
            if (seen.count(nested) != 0) continue;
            if (nested.first->length != nested.second->length) return 1;
            seen.insert(nested);
            path.push_back({nested, 0});
        } else if (RValue_Compare(x, y, g_RuntimeEpsilon, false) != 0) {
            return 1;
        }
    }
    return 0;
}

Range MakeRange(int32_t length, double offset, double count) {
    Range range;
    if (length <= 0) return range;
    const double o = std::fmin(std::fmax(offset, -length), length - 1.0);
    int32_t s = Double_ToInt32(o);
    if (s < 0) s += length;
    range.start = s;
    if (count < 0) {
        range.step = -1;
        range.count = Double_ToInt32(std::fmin(-count, s + 1.0));
    } else {
        range.step = 1;
        range.count = Double_ToInt32(std::fmin(s + count, static_cast<double>(length))) - s;
    }
    if (range.count < 0) range.count = 0;
    return range;
}

namespace {

// The offset and count arguments, read before length() is: their conversion may run script code.
template <typename Length>
Range RangeOfArguments(int32_t argc, const RValue* args, int32_t offsetIndex, Length length) {
    const double offset = argc > offsetIndex ? Arg_GetReal(args, offsetIndex) : 0.0;
    const bool counted = argc > offsetIndex + 1;
    const double count = counted ? Arg_GetReal(args, offsetIndex + 1) : 0.0;
    const int32_t n = length();
    return MakeRange(n, offset, counted ? count : n);
}

} // namespace

Range ReadRange(int32_t length, int32_t argc, const RValue* args, int32_t offsetIndex) {
    return RangeOfArguments(argc, args, offsetIndex, [length] { return length; });
}

Range ReadRange(const RefDynamicArrayOfRValue* array, int32_t argc, const RValue* args, int32_t offsetIndex) {
    return RangeOfArguments(argc, args, offsetIndex, [array] { return array->length; });
}

} // namespace arrays
