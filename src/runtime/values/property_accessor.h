// Property accessors (object kind 4): an object standing in a value slot whose reads and writes
// call native functions instead. Slots 0, 1 and 2 hold the bound self, the getter and the setter as
// pointer-kind values; a null getter or setter means the property cannot be read or written.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// Called as (self, self, result, argument count, arguments): a getter receives the element index
// (an int64) when read through an array index and no argument when read as a whole; a setter
// receives the value, and after it the element index (an int64) when written through an index.
using PropertyAccessorFn = void (*)(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                                    RValue* args);

// One property of an engine proxy's prototype (QXObjectBase::InitPrototypeAccessors); a null setter
// makes it read-only.
struct PrototypeAccessorRow {
    const char* name;
    PropertyAccessorFn getter;
    PropertyAccessorFn setter;
};

// Forgets every prototype that InitPrototypeAccessors cached: the root container that kept them is
// being replaced, so the next proxy builds its prototype afresh.
void PrototypeAccessors_ForgetCaches();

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
// The same for the setter with the argument value, and the element index as a second argument unless
// the index is ARRAY_INDEX_NONE ("Unable to set property" without a setter).
void PropertyAccessor_Set(QXObjectBase* accessor, QXObjectBase* self, const RValue* value,
                          int32_t index = INT32_MIN);
