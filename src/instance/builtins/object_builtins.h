// Registers the object built-ins (object_add, object_delete, object_exists, the object_get_* and
// object_set_* families, object_is_ancestor, object_event_add, object_event_clear).
#pragma once

#include <cstdint>

void Object_InitFunctions();

// object_set_parent: re-parents object o under p (p < 0: no parent). Refuses a missing parent
// ("Setting a non-existing parent.") and a cycle ("Creating a cycle in the parent relation.");
// re-inherits events from the (new or kept) parent chain and rebuilds the object lists when the
// parent changed.
void Object_SetParent(int32_t objectIndex, int32_t parentIndex);
