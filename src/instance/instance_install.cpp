/*
 * Connects the instance layer to the layers below it, which cannot call it directly.
 * Instance_Install hands them function pointers, and the small functions before it adapt instance
 * code to the signatures those pointers need. Most adapters take a plain script object, check that
 * it is an instance and answer a neutral value when it is not. Control therefore arrives here
 * later, when the script, input, sprite or collector code calls a hook.
 */
#include "instance/instance_install.h"

#include "base/integrity/integrity_check.h"
#include "builtins/assets/asset_lookup.h"
#include "builtins/ds/ds_map.h"
#include "builtins/families/builtins_integrity.h"
#include "input/gesture/gesture_events.h"
#include "input/joystick_events.h"
#include "instance/commands/target_iterator.h"
#include "instance/commands/variable_target.h"
#include "instance/commands/with_iterator.h"
#include "instance/events/event_phases.h"
#include "instance/events/timeline.h"
#include "instance/events/timeline_integrity.h"
#include "instance/events/gesture_delivery.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_integrity.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/room_instances.h"
#include "instance/motion_planning/mp_grid_integrity.h"
#include "instance/path/path_integrity.h"
#include "instance/path/path_table.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/semantics/js_number.h"
#include "script/calls/target_resolver.h"
#include "script/vm/vm_hooks.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/sprite_table.h"

namespace {

// Must stay equal to the event type under which the object lists file mouse events, or
// MouseEventObjects counts the wrong list.
constexpr int32_t kMouseEvent = 6;

// The kind is tested before the cast, as a struct shares the base class but has none of the
// instance fields.
CInstance* AsInstance(QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object)
                                                                           : nullptr;
}

// Answers -1 for null and for structs. It repeats the kind test because AsInstance does not take a
// const object.
int32_t ObjectIndexOf(const QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE
               ? static_cast<const CInstance*>(object)->object_index
               : -1;
}

// The interpreter's `with` collection through compiled code's: the iterator's list is handed over.
int32_t CollectWith(int32_t target, QXObjectBase* self, QXObjectBase* other, QXObjectBase** first,
                    QXObjectBase*** rest) {
    WithIterator iterator;
    // VM_WithBegin takes its target as a script value, so the number is wrapped as an int32 one.
    RValue value{};
    value.v32 = target;
    value.kind = RVK_INT32;
    // Copies are passed by address, so the caller's self and other stay as they are while visited
    // can come back as the first object. Both outputs are written whatever the count, so the
    // caller must go by the count.
    QXObjectBase* visited = self;
    QXObjectBase* otherOut = other;
    const int32_t count = VM_WithBegin(&iterator, &visited, &otherOut, &value);
    *first = visited;
    *rest = iterator.list;
    // The caller holds the list from here on; with its pointers cleared, the iterator cannot touch
    // that list when it goes out of scope.
    iterator.list = nullptr;
    iterator.cursor = nullptr;
    return count;
}

int32_t MouseEventObjects(int32_t subtype) {
    return ObjectLists_Get(kMouseEvent, subtype).count;
}

// A skeleton's events come from a pose, which an earlier event of the same pose may have left to an
// instance it destroyed or deactivated: that instance has no more events.
void PerformOther(QXObjectBase* object, int32_t subtype) {
    CInstance* instance = AsInstance(object);
    if (instance != nullptr && instance->IsLive()) Event_Perform(instance, instance, EVENT_OTHER, subtype);
}

// Answers -1 for null or a struct, so a caller can tell "no sprite" from sprite 0.
int32_t SpriteIndexOf(QXObjectBase* object) {
    const CInstance* instance = AsInstance(object);
    return instance != nullptr ? instance->sprite_index : -1;
}

float ImageSpeedOf(QXObjectBase* object) {
    const CInstance* instance = AsInstance(object);
    return instance != nullptr ? instance->image_speed : 0;
}

CSkeletonInstance* SkeletonOf(QXObjectBase* object) {
    CInstance* instance = AsInstance(object);
    return instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
}

int32_t NewSkeletonEventMap(const char* name, int32_t track, int32_t integer, float real, const char* text,
                            uint64_t* serial) {
    // Five entries follow, each a key, a number and a text. Numeric entries pass a null text, and
    // text entries pass 0.0 as their number; the leading 5 must change with the list. The serial
    // goes out beside the id for DsMap_DeleteIfSerial, the delete hook of the same link.
    const int32_t map =
        DsMap_CreateFromPairs(5, "name", 0.0, name, "track", static_cast<double>(track), nullptr, "integer",
                              static_cast<double>(integer), nullptr, "float", static_cast<double>(real),
                              nullptr, "string", 0.0, text);
    *serial = DsMap_SerialAt(map);
    return map;
}

// Answers 0 without a current room, so a caller that divides by the speed must allow for zero.
int32_t RoomSpeed() {
    return Room_Current != nullptr ? Room_Current->Speed() : 0;
}

// A sprite's origin, box or frames changed: the boxes of the current room's instances showing it are
// computed again when next read, and the collision tree takes them again.
void MarkSpriteInstances(int32_t sprite) {
    if (Room_Current == nullptr) return;
    // Deactivated instances are included, so one that is activated later does not come back with a
    // box made from the old sprite.
    for (const CRoomInstanceList* list : {&Room_Current->active, &Room_Current->deactivated})
        for (CInstance* instance = list->head; instance != nullptr; instance = instance->roomNext)
            if (instance->sprite_index == sprite) instance->MarkDirty();
}

} // namespace

void Instance_Install() {
    Builtins_AddIntegrityFamilies();
    Script_SetTargetResolver(Instance_FirstTarget);
    JS_SetInstanceIdReader(Instance_IdOf);
    // These hooks are matched by position, so their order must follow the fields of the hook
    // structure.
    VM_SetInstanceHooks({Variable_ReadTarget, Variable_SetOnTarget, Variable_TargetName, Object_GetName,
                         ObjectIndexOf, CollectWith});
    // Each asset kind registers a lookup from name to id and one from id to name. The second is
    // paired with an existence test because a getter may answer a placeholder: TimeLine_GetName
    // gives "<undefined>" for a missing id.
    Asset_RegisterType(ASSET_OBJECT, Object_Find, Asset_ExistingName<Object_Exists, Object_GetName>);
    Asset_RegisterType(ASSET_PATH, Path_FindByName, Asset_ExistingName<Path_Exists, Path_GetName>);
    Asset_RegisterType(ASSET_TIMELINE, TimeLine_Find, Asset_ExistingName<TimeLine_Exists, TimeLine_GetName>);
    Joystick_SetEventLink({MouseEventObjects, Event_MouseGlobal});
    Gesture_SetLink(Instance_GestureLink());
    Sprite_SetInstanceMarker(MarkSpriteInstances);
    GC_AddRootSource(Instance_CollectRoots);
    // Filled by position as well; the entries must keep the order of the link's fields.
    g_SkeletonLink = {PerformOther,        SpriteIndexOf,        ImageSpeedOf, SkeletonOf,
                      NewSkeletonEventMap, DsMap_DeleteIfSerial, RoomSpeed};
    // The instances themselves are checked from the room layer, which holds the rooms' lists.
    Integrity_AddFamily("objects", Object_CheckIntegrity);
    Integrity_AddFamily("time lines", TimeLine_CheckIntegrity);
    Integrity_AddFamily("paths", Path_CheckIntegrity);
    Integrity_AddFamily("motion grids", MPGrid_CheckIntegrity);
}
