// Registers the object built-ins (object_add, object_delete, object_exists, the object_get_* and
// object_set_* families, object_is_ancestor, object_event_add, object_event_clear).
#pragma once

void Object_InitFunctions();
