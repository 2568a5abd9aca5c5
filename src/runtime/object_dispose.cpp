// Dispose methods found by name. Both need the variable id of a name, which the variable-name table
// gives; until that table exists no name has an id, so no object has a dispose method.
#include "runtime/gc_thread.h"
#include "runtime/qx_object.h"

RValue* QXObjectBase::FindDisposeMethod() { return nullptr; }

void GC_CallDisposeProperty(QXObjectBase*) {}
