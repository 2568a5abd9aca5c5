// The instance side of the managed-write rule: while a rollback session runs, the variables of an
// instance of a managed object refuse writes while the engine's write guard is raised, and never
// take a reference to an unmanaged instance; managed instances are not created while it is raised.
#pragma once

#include <cstdint>

class CInstance;
struct QXObjectBase;
struct RValue;

// Raises the refusal and answers true when the write of value to variable id of instance must not
// happen; answers false for writes that may go ahead (and for anything but a managed instance).
bool Instance_RefuseManagedWrite(QXObjectBase* instance, int32_t id, const RValue* value);

// Raises the creation refusal when instance is managed and the write guard is raised. Called right
// after the instance is made, before anything links it: on the raise its maker frees it, so that a
// caught error leaves no forbidden instance in the room (one without its Create event).
void Instance_CheckManagedCreation(const CInstance* instance);
