/*
 * Lets the skeleton module work with instances, event maps and the room speed through a table of
 * plain functions. The module passes generic objects, and AsInstance narrows them in one place, so
 * each adapter needs only a null test and then answers with a neutral value or does nothing.
 */
#include "runner/skeleton_link.h"

#include "builtins/ds_map.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "room/room.h"
#include "room/room_start.h"
#include "sprite/skeleton/skeleton_hooks.h"
#include "sprite/skeleton/skeleton_link.h"

namespace {

CInstance* AsInstance(QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

void PerformOther(QXObjectBase* object, int32_t subtype) {
    // The instance is passed twice, so it is both self and other in the event.
    if (CInstance* instance = AsInstance(object)) Event_Perform(instance, instance, EVENT_OTHER, subtype);
}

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

int32_t NewEventMap(const char* name, int32_t track, int32_t integer, float real, const char* text) {
    // Five entries of key, number and text: a number entry has null as its text, and a text entry
    // has 0.0 as its number. The leading 5 must change with the entries.
    return DsMap_CreateFromPairs(5, "name", 0.0, name, "track", static_cast<double>(track), nullptr, "integer",
                                 static_cast<double>(integer), nullptr, "float", static_cast<double>(real), nullptr,
                                 "string", 0.0, text);
}

int32_t RoomSpeed() {
    const CRoom* room = Run_GetCurrentRoom();
    return room != nullptr ? room->speed : 0;
}

} // namespace

void Runner_InstallSkeletonLink() {
    Skeleton_InstallSpriteHooks();
    // Assigned by position, so the order must match the fields of g_SkeletonLink.
    g_SkeletonLink = {PerformOther, SpriteIndexOf, ImageSpeedOf, SkeletonOf, NewEventMap, DsMap_DeleteIndex, RoomSpeed};
}
