// HeldValue: a value that native code owns for a scope, undefined at first and released at the scope's
// end, also when a script error passes (a conversion's valueOf or a callback that throws).
#pragma once

#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <cstdint>

struct HeldValue {
    HeldValue() { value.kind = RVK_UNDEFINED; }
    ~HeldValue() { RValue_FreeAndSetUndefined(&value); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    RValue value{};
};

// Copies the first count items of array (count within its length) into held[0..count): converting the
// copies after cannot reach items that a struct's valueOf has freed by resizing the array.
inline void HeldValue_CopyItems(HeldValue* held, const RefDynamicArrayOfRValue* array, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        RValue_Copy(&held[i].value, &array->items[i]);
}
