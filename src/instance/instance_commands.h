// The run commands that create, change and destroy instances, shared by the instance built-ins and
// other subsystems.
#pragma once

#include <cstdint>

class CInstance;
class QXObjectBase;

// Creates an instance of object in the current room at (x, y) with depth, performs PreCreate then
// Create on it (as self and other) and sets flag 0x4. Null without a room; a missing object raises
// "Creating instance for non-existing object: " with the index and answers null.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y, int32_t depth);
// Changes the instance's object. A missing object raises "Asking to change into non-existing
// object: " with the index; the same object does nothing. With events: Destroy and Clean Up (unless
// the Destroy event already ran), the change, then PreCreate and Create.
void Command_ChangeInstance(QXObjectBase* target, int32_t objectIndex, bool performEvents);
// Destroys with events: nothing when destruction already started (0x80); else sets 0x80, performs
// Destroy then Clean Up, sets dead (0x1) and counts the death. A struct raises "not an instance".
void Instance_Destroy(QXObjectBase* target);
// Destroys every instance of the target that is neither dead nor deactivated: with the Destroy event
// through Instance_Destroy, else Clean Up only, dead and counted.
void Instance_DestroyTarget(QXObjectBase* self, QXObjectBase* other, int32_t target, bool destroyEvent);
