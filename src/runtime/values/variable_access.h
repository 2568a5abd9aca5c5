// Variable access by id on one instance or struct: built-in instance variables go to their getters
// and setters, every other id to the object's own slot, then along its prototype chain. Main thread
// only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// The object whose member is being read or written, so that the element routines know the owner
// for copy-on-write and the write barrier; null outside an access. Nested accesses save and restore
// it, also when a script error passes.
extern QXObjectBase* g_pAccessedObject;

// Set when the last failed read found no instance for its target; the error reports read it
// beside the pending index error of the array routines.
extern bool g_VariableNoInstance;

// Installed while managed instances' writes are checked (a rollback session's managed mode), null
// otherwise: for a write of value to variable id of an instance, raises the refusal and answers true
// when the write must not happen.
using ManagedWriteCheck = bool (*)(QXObjectBase* instance, int32_t id, const RValue* value);
extern ManagedWriteCheck Variable_ManagedWriteCheck;

// Installed by the script layer: the statics object of the code record that the innermost running
// byte-code frame executes, or null (no byte-code frame, or its code has none yet). A read of a
// member that an object without a prototype lacks looks there instead.
using CodeStaticsSource = QXObjectBase* (*)();
extern CodeStaticsSource Variable_CodeStatics;

// The own value slot of id: the dense value when the object has one for id, else its slot-map entry;
// null when it has neither.
RValue* Variable_FindOwnSlot(QXObjectBase* object, int32_t id);

// Reads member id (element index, or the whole value for ARRAY_INDEX_NONE) into out, which becomes
// unset first. On an instance, an instance built-in id runs the getter. Otherwise the own slot, else
// the first prototype holding the id, is read; the prototypes begin with the object's own or, when it
// has none, with the running code's statics object (Variable_CodeStatics). False, with out unset, when nothing holds it; with
// forWrite set a missing member is created as an empty array and the element is prepared for a
// write (grown when grow is set).
bool Variable_GetValue(QXObjectBase* object, int32_t id, int32_t index, RValue* out, bool forWrite,
                       bool grow);

// Writes member id. On an instance, the installed managed-write check may refuse the write first (true,
// nothing changes); an instance built-in id runs the setter, or raises "unable to set built in
// variable %s\n" when it has none (false, nothing changes). A member that only the
// prototype holds as a property accessor is written through the accessor; any other missing member
// becomes an own slot. False also when the array refuses the write (RValue_ArraySetValue).
bool Variable_SetValue(QXObjectBase* object, int32_t id, int32_t index, RValue* value);
