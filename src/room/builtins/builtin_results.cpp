#include "room/builtins/builtin_results.h"

#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

void Room_SetInstanceRef(RValue* result, int32_t id) {
    RValue_Free(result);
    result->kind = RVK_REF;
    result->flags = 0;
    result->v64 = static_cast<int64_t>(
        (static_cast<uint64_t>(static_cast<int64_t>(id)) & 0x0000FFFFFFFFFFFFull) | (0x7FF8ull << 48));
}

void Room_SetNumberArray(RValue* result, const double* numbers, int32_t count) {
    RValue_Free(result);
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
    // The last number first: its write sizes the array, and a refused one leaves the array empty.
    bool written = true;
    for (int32_t i = count - 1; written && i >= 0; --i) {
        RValue element{};
        RValue_SetReal(&element, numbers[i]);
        // hazards: no-script: the array is new: neither it nor its items hold an accessor.
        written = RValue_ArraySetValue(result, &element, nullptr, i);
    }
}
