// Property accessors (object kind 4): an object standing in a value slot whose reads and writes
// call native functions instead. Slots 0, 1 and 2 hold the bound self, the getter and the setter as
// pointer-kind values; a null getter or setter means the property cannot be read or written.
#pragma once

#include <cstdint>

#include "runtime/rvalue.h"

class QXObjectBase;

// Called as (self, self, result, argument count, arguments): a getter receives the element index
// (an int64) when read through an array index, a setter the value.
using PropertyAccessorFn = void (*)(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                                    RValue* args);

// A new accessor object with class name "Property" and no prototype.
QXObjectBase* RValue_NewPropertyAccessor(QXObjectBase* boundSelf, PropertyAccessorFn getter,
                                         PropertyAccessorFn setter);

// The accessor a value holds (an object value whose object is of kind 4), or null.
QXObjectBase* PropertyAccessor_Of(const RValue* value);

// Calls the accessor's getter into result with its bound self, or self when it has none (argc
// arguments). Raises "Dynamically bound property called with NULL self" without either and "Unable
// to get property" without a getter. The write barrier runs for a reference result.
void PropertyAccessor_Get(QXObjectBase* accessor, QXObjectBase* self, RValue* result, int32_t argc,
                          RValue* args);
// The same for the setter with the one argument value ("Unable to set property" without a setter).
void PropertyAccessor_Set(QXObjectBase* accessor, QXObjectBase* self, const RValue* value);
