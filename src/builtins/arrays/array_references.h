// The element references that array_get hands out (its third argument): pointer-kind values that
// the accessors follow to the element. Each reference made is recorded with its array and index, the
// last kReferences of them, and the record keeps its array alive; following a reference looks its
// record up again, so that a reference read after its array grew reaches the element at the same
// index, and one whose element is gone, or any pointer value the engine did not hand out as a
// reference, reaches nothing. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace arrays {

constexpr int32_t kReferences = 64;

// Registers the records as roots of the collector (once) and forgets every record: a game starts
// with none.
void References_Reset();

// Records reference, a pointer-kind value that holds the address of element index of array; an
// older record of the same address is dropped.
void References_Note(const RValue* reference, RefDynamicArrayOfRValue* array, int32_t index);

// The element that the reference refers to now, or null when the value is not a recorded reference
// or its element no longer exists.
RValue* References_Resolve(const RValue* reference);

} // namespace arrays
