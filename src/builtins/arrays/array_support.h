// Helpers shared by the array built-ins: the owner switch, direct element writes, length changes,
// deep equality, the range rule of the walking built-ins and the callback call.
#pragma once

#include <cstdint>
#include <vector>

#include "builtins/arrays/array_references.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/held_value.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace arrays {

// Makes owner the current array owner for the scope (so that copy-on-write never copies an array
// that owner owns) and restores the previous owner afterwards, also when a script error passes.
class OwnerScope {
  public:
    explicit OwnerScope(const void* owner);
    ~OwnerScope();
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

  private:
    ArrayOwnerToken m_saved;
};

// result (released first) := a new empty array owned by the current array owner; answers it.
RefDynamicArrayOfRValue* NewResult(RValue* result);

// Sets the length to max(n, 0): dropped elements are released, new ones read as the number 0. A growth
// that memory refuses leaves the array as it was; a shrink always takes place.
void Array_SetLength(RefDynamicArrayOfRValue* array, int32_t n);

// array[index] := a copy of value, written into the array object itself (no copy-on-write), growing
// it when needed (new elements read as 0). value may be an element of the same array. A negative
// index records the pending index error; an immutable array raises "Unable to write to immutable
// array". An index at or past REFARRAY_INDEX_LIMIT records the pending index error too (at the
// limit), before the array grows. False when nothing was written.
[[nodiscard]] bool WriteDirect(RefDynamicArrayOfRValue* array, int64_t index, const RValue* value);

// 0 when both arrays have the same length and equal elements (nested arrays compared the same way,
// other pairs by RValue_Compare with the math epsilon), else non-zero. Nesting of any depth, and
// arrays that hold themselves, are compared without recursion.
int Array_EqualsDeep(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b);

// The walk over a range: count positions from start, stepping by step (+1 or -1).
struct Range {
    int32_t start = 0;
    int32_t step = 1;
    int32_t count = 0;
    int32_t At(int32_t k) const { return start + k * step; }
};

// The range rule over length elements. Offset and count are read with Arg_GetReal from
// args[offsetIndex] and args[offsetIndex + 1] when argc reaches them; negative offsets count from
// the end, offsets past either end are pulled to the nearest element, a negative count walks
// backwards. An empty array gives an empty range.
Range ReadRange(int32_t length, int32_t argc, const RValue* args, int32_t offsetIndex);
// The same over the elements of array, whose length is read after the two arguments: their
// conversion (a struct's valueOf) may resize it.
Range ReadRange(const RefDynamicArrayOfRValue* array, int32_t argc, const RValue* args, int32_t offsetIndex);

// The same rule over given numbers.
Range MakeRange(int32_t length, double offset, double count);

// A value owned by native code for a scope (runtime/values/held_value.h).
using ::HeldValue;

// The arguments of one callback call (up to three), the caller's own: the callback may replace them,
// and whatever they hold after the call is released, also when a script error passes.
struct CallArguments {
    explicit CallArguments(int32_t count) : count(count) {
        for (RValue& value : values)
            value.kind = RVK_UNDEFINED;
    }
    ~CallArguments() {
        for (RValue& value : values)
            RValue_FreeAndSetUndefined(&value);
    }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    RValue values[3]{};
    int32_t count;
};

// Counted copies of values, released when the list goes, also when a script error passes.
class ValueList {
  public:
    ValueList() = default;
    ~ValueList() {
        for (RValue& value : m_values)
            RValue_FreeAndSetUndefined(&value);
    }
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    // The place is made before the copy takes its reference: a refused growth holds nothing.
    void Add(const RValue* value) {
        RValue& copy = m_values.emplace_back();
        copy.kind = RVK_UNDEFINED;
        RValue_Copy(&copy, value);
    }
    int32_t Count() const { return static_cast<int32_t>(m_values.size()); }
    RValue* At(int32_t i) { return &m_values[static_cast<size_t>(i)]; }

  private:
    std::vector<RValue> m_values;
};

// The element that a reference argument (a pointer value that array_get handed out) refers to now,
// else the argument itself: any other pointer value stays a pointer, which is not an array.
inline RValue* Indirect(RValue* argument) {
    if (RValue_GetKind(argument) != RVK_PTR) return argument;
    RValue* element = References_Resolve(argument);
    return element != nullptr ? element : argument;
}

// Element index when it still exists, else null: callbacks may shrink the array being walked.
inline RValue* ItemIfPresent(RefDynamicArrayOfRValue* array, int32_t index) {
    return index >= 0 && index < array->length ? &array->items[index] : nullptr;
}

} // namespace arrays
