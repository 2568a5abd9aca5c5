// Array creation, and the built-ins that edit an array object in place.
#include "builtins/arrays/array_functions.h"
#include "builtins/arrays/array_support.h"

#include <algorithm>
#include <cstring>

#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "script/calls/callable_args.h"

namespace arrayfn {

namespace {

using arrays::HeldValue;

// Sets every element of a non-empty range to the number 0 without releasing it (moved-out slots).
void ClearSlots(RValue* first, int32_t n) {
    if (n > 0) std::memset(static_cast<void*>(first), 0, sizeof(RValue) * static_cast<size_t>(n));
}

} // namespace

void Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RefDynamicArrayOfRValue* array = arrays::NewResult(result);
    if (argc < 1) return;
    const int32_t size = Arg_GetInt32(args, 0);
    if (size <= 0) return;
    // The whole array first: a size that cannot be had stops here, after the memory manager's report,
    // instead of failing once per element.
    arrays::Array_SetLength(array, size);
    if (argc < 2 || array->length < size) return;
    for (int32_t i = size - 1; i >= 0; --i)
        (void)arrays::WriteDirect(array, i, &args[1]); // inside the length set above
}

// Element i is function(i), called from the last element down.
void CreateExt(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    RefDynamicArrayOfRValue* array = arrays::NewResult(result);
    const int32_t size = Arg_GetInt32(args, 0);
    if (size <= 0) return;
    const RValue* function = Arg_GetCallable(args, 1, self, other);
    if (function == nullptr) return;
    arrays::Array_SetLength(array, size);
    if (array->length < size) return;
    for (int32_t i = size - 1; i >= 0 && !JS_IsUnwinding(); --i) {
        HeldValue element;
        arrays::CallArguments index(1);
        RValue_SetReal(&index.values[0], i);
        Script_CallMethodSelfOther(self, other, &element.value, function, index.count, index.values);
        // Inside the length set above: the new array is the result's alone, out of script code's reach.
        (void)arrays::WriteDirect(array, i, &element.value);
    }
}

void Concat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 2) {
        Code_RaiseErrorText("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    RefDynamicArrayOfRValue* array = arrays::NewResult(result);
    int64_t total = 0;
    for (int32_t i = 0; i < argc; ++i) {
        const RefDynamicArrayOfRValue* part = Arg_GetArray(args, i, false);
        if (part == nullptr) return;
        total += part->length;
    }
    if (total > INT32_MAX) {
        Code_RaiseError("array_concat :: a result of %lld elements is too long",
                        static_cast<long long>(total));
        return;
    }
    // Filled from the last element backwards, so the result grows once (or not at all, and then
    // nothing more is tried).
    int32_t at = static_cast<int32_t>(total);
    for (int32_t i = argc - 1; i >= 0; --i) {
        RefDynamicArrayOfRValue* part = args[i].arr;
        for (int32_t k = part->length - 1; k >= 0; --k)
            if (!arrays::WriteDirect(array, --at, &part->items[k])) return;
    }
}

void Resize(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true))
        arrays::Array_SetLength(array, Arg_GetInt32(args, 1));
}

// The values are written last first, so the array grows once; a growth that memory refuses writes
// nothing, rather than letting the values before the last grow it by fewer places.
void Push(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr || argc < 2) return;
    arrays::OwnerScope owner(array->owner);
    const int32_t length = array->length;
    // The first write grows the array to take them all: one that memory refuses pushes nothing.
    for (int32_t k = argc - 1; k >= 1; --k)
        if (!arrays::WriteDirect(array, length + k - 1, &args[k])) return;
}

void Pop(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr || array->length == 0) return;
    RValue_Copy(result, &array->items[array->length - 1]);
    arrays::Array_SetLength(array, array->length - 1);
}

void Insert(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 2)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    const int32_t index = Arg_GetInt32(args, 1);
    if (index < 0) {
        Code_RaiseErrorText("array_insert :: base index cannot be negative");
        return;
    }
    const int32_t k = argc - 2;
    if (k <= 0) return;
    if (int64_t{std::max(index, array->length)} + k > REFARRAY_INDEX_LIMIT) {
        Code_RaiseError("array_insert :: variable Index [%d] out of range [%d]", index, array->length);
        return;
    }
    if (array->arrayFlags & REFARRAY_IMMUTABLE) {
        Code_RaiseError("Unable to write to immutable array");
        return;
    }
    // One growth takes every value, past the old end too: a growth that memory refuses leaves the array
    // as it was, and every write below lands inside the length.
    const int32_t oldLength = array->length;
    const int32_t newLength = std::max(oldLength, index) + k; // within the limit tested above
    arrays::Array_SetLength(array, newLength);
    if (array->length != newLength) return;
    if (index < oldLength) {
        std::memmove(static_cast<void*>(&array->items[index + k]), &array->items[index],
                     sizeof(RValue) * static_cast<size_t>(oldLength - index));
        ClearSlots(&array->items[index], k);
    }
    arrays::OwnerScope owner(array->owner);
    for (int32_t v = k - 1; v >= 0; --v)
        (void)arrays::WriteDirect(array, index + v, &args[2 + v]); // inside the length set above
}

void Delete(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    const int32_t index = Arg_GetInt32(args, 1);
    int32_t number = Arg_GetInt32(args, 2);
    if (index < 0) {
        Code_RaiseErrorText("array_delete :: base index cannot be negative");
        return;
    }
    if (number < 0) {
        Code_RaiseErrorText("array_delete :: count delete cannot be negative");
        return;
    }
    if (index > array->length) {
        Code_RaiseErrorText("array_delete :: index is not within the array bounds");
        return;
    }
    if (number > array->length - index) number = array->length - index;
    if (number == 0) return;
    for (int32_t i = index; i < index + number; ++i)
        RValue_FreeAndSetUndefined(&array->items[i]);
    const int32_t tail = array->length - index - number;
    std::memmove(static_cast<void*>(&array->items[index]), &array->items[index + number],
                 sizeof(RValue) * static_cast<size_t>(tail));
    ClearSlots(&array->items[array->length - number], number);
    arrays::Array_SetLength(array, array->length - number);
}

// Copied from the last element to the first, so an overlapping copy forwards within one array is
// right; source positions outside the source are skipped.
void Copy(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 5) {
        Code_RaiseErrorText("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* dest = Arg_GetArray(args, 0, true);
    if (dest == nullptr) return;
    const int32_t destIndex = Arg_GetInt32(args, 1);
    RefDynamicArrayOfRValue* source = Arg_GetArray(args, 2, false);
    if (source == nullptr) return;
    const int32_t sourceIndex = Arg_GetInt32(args, 3);
    const int32_t length = Arg_GetInt32(args, 4);
    // Only the n whose source element exists are visited; a destination past the index range records
    // the index error.
    const int64_t first = std::max<int64_t>(0, -int64_t{sourceIndex});
    const int64_t last = std::min<int64_t>(length, int64_t{source->length} - sourceIndex) - 1;
    for (int64_t n = last; n >= first; --n) {
        // A destination the index range refuses records the index error and the copy goes on below
        // it; the first write inside the range grows the array, and one that memory refuses copies
        // nothing more.
        const int64_t to = int64_t{destIndex} + n;
        if (!arrays::WriteDirect(dest, to, &source->items[sourceIndex + n]) && to >= 0 && to < REFARRAY_INDEX_LIMIT)
            return;
    }
}

void First(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array != nullptr && array->length > 0) RValue_Copy(result, &array->items[0]);
}

void Last(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array != nullptr && array->length > 0) RValue_Copy(result, &array->items[array->length - 1]);
}

void Equals(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 2) {
        Code_RaiseErrorText("array_equals :: takes 2 arguments");
        return;
    }
    RValue_ReplaceWithBool(result, false);
    const RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, false);
    const RefDynamicArrayOfRValue* b = a != nullptr ? Arg_GetArray(args, 1, false) : nullptr;
    if (a != nullptr && b != nullptr) RValue_ReplaceWithBool(result, arrays::Array_EqualsDeep(a, b) == 0);
}

// Compiled code names the owner of the array writes that follow.
void SetOwner(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int64_t owner = Arg_GetInt64(args, 0);
    g_ArrayOwnerToken = {reinterpret_cast<const void*>(static_cast<intptr_t>(owner)), g_pCurrentSelf, true};
}

} // namespace arrayfn
