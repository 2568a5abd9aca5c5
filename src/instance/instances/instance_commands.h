// The run commands that create, copy, change, count and destroy instances, shared by the instance
// built-ins and other subsystems.
#pragma once

#include <cstdint>

class CInstance;
class QXObjectBase;
struct RValue;

// Creates an instance of object in the current room at (x, y) with depth: PreCreate, then the
// variables struct (when given) copied into it, then Create (all with the instance as self and other),
// then flag 0x4; an instance that its PreCreate destroyed (dead or marked) gets none of what follows
// it. When the variables cannot all be given (memory refused, a setter that raised), the instance,
// which PreCreate's code has seen, is destroyed as Instance_Destroy destroys it (it ends dead even when
// its Destroy or Clean Up raises) and the error goes on to the caller. With an owner (a sequence
// track) the instance is flagged as sequence-owned and keeps the owner. Null without a room; a missing
// object raises "Creating instance for non-existing object: " with the index and answers null.
[[nodiscard]] CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y, int32_t depth,
                                  QXObjectBase* owner = nullptr, QXObjectBase* variables = nullptr);
// The same on a layer of the current room, named by id or (layerName non-null) by name. A missing
// layer id writes "Specified layer does not exist" on the debug console; a missing name raises
// "instance_create_layer :: specified layer "<name>" does not exist"; both answer null.
[[nodiscard]] CInstance* Command_CreateInstanceOnLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                         const char* layerName, QXObjectBase* owner = nullptr,
                                         QXObjectBase* variables = nullptr);
// Copies each variable of the struct into the instance (in the struct's map order), as the struct
// held them when the call began, also when a setter runs code that changes the struct. A method bound
// to the struct itself arrives as a new method bound to the instance; the struct's own method keeps
// its binding.
void Instance_ApplyVariables(CInstance* instance, QXObjectBase* variables);
// A copy of source with the next instance id, linked into the current room; with events, PreCreate
// and Create run on it (Create unless PreCreate destroyed it) and it is flagged created. Null without a
// room.
[[nodiscard]] CInstance* Command_CopyInstance(CInstance* source, bool performEvents);
// Changes the instance's object. A missing object raises "Asking to change into non-existing
// object: " with the index; the same object does nothing. With events: Destroy and Clean Up (unless
// the Destroy event already ran), the change, then PreCreate and Create (unless PreCreate destroyed it).
void Command_ChangeInstance(QXObjectBase* target, int32_t objectIndex, bool performEvents);
// Destroys with events: nothing when destruction already started (0x80); else sets 0x80, performs
// Destroy then Clean Up, sets dead (0x1) and counts the death. An event that raises ends the
// destruction with the instance dead all the same, and the error goes on. A struct raises "not an
// instance".
void Instance_Destroy(QXObjectBase* target);
// Destroys every instance of the target that is neither dead nor deactivated: with the Destroy event
// through Instance_Destroy, else (unless its destruction already started) 0x80, Clean Up only, dead and
// counted. While a rollback session runs, a
// managed instance is only marked for destruction at the current frame (unless the call comes from
// the rollback code); managed objects may not be destroyed at all under the draw-and-destroy guard
// ("Unable to destroy managed object during draw or destroy event and before the rollback start
// event."). Instances created during the walk (by Destroy events) are left alone.
void Instance_DestroyTarget(QXObjectBase* self, QXObjectBase* other, int32_t target, bool destroyEvent,
                            bool fromRollback = false);
// The direct form of instance_destroy for compiled code: Instance_DestroyTarget with the target of
// argument 0 (-1, the caller, without it) and the Destroy event unless argument 1 says otherwise, both
// converted as the built-in converts them. Without arguments the caller's Destroy and Clean Up events
// run at once and it is dead; one already destroyed is left alone.
void instance_destroy_direct(QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
// The live instances a target counts: -3 the active list; an instance id 1 or 0; an object its
// instance list (minus those changed away) plus the instances changed into it or activated during
// this step. 0 without a room or for anything else.
int32_t Command_InstanceCount(int32_t target);
// instance_number's count for compiled code: -1 and -2 give 1 when self or other is a live instance (a
// struct is none), else 0; other targets Command_InstanceCount.
int32_t Instance_TargetExists(QXObjectBase* self, QXObjectBase* other, int32_t target);
