// Variable access by id: the state that the accessors share with the element routines of script
// arrays and with the error reports. Main thread only.
#pragma once

class QXObjectBase;

// The object whose member is being read or written, so that the element routines know the owner
// for copy-on-write and the write barrier; null outside an access. Nested accesses save and restore
// it.
extern QXObjectBase* g_pAccessedObject;

// Set when the last failed read found no instance for its target; the error reports read it
// beside the pending index error of the array routines.
extern bool g_VariableNoInstance;
