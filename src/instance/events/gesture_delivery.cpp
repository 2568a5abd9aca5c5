#include "instance/events/gesture_delivery.h"

#include "base/scope/scoped_value.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "input/input_hooks.h"
#include "instance/events/event_phases.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "runtime/state/event_data.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t kGestureEvent = 13;

int32_t ObjectsWithGestures() {
    std::vector<int32_t> objects;
    for (int32_t kind = 0; kind < GESTURE_KIND_COUNT; ++kind) {
        for (const bool global : {false, true}) {
            const ObjectEventList& list = ObjectLists_Get(kGestureEvent, Gesture_EventSubtype(kind, global));
            objects.insert(objects.end(), list.items, list.items + list.count);
        }
    }
    std::sort(objects.begin(), objects.end());
    return static_cast<int32_t>(std::unique(objects.begin(), objects.end()) - objects.begin());
}

void Collect(int32_t subtype, int32_t x, int32_t y, std::vector<int32_t>* ids, bool append) {
    if (!append) ids->clear();
    int32_t roomX, roomY;
    IO_WindowToRoom(x, y, &roomX, &roomY);
    const ObjectEventList& list = ObjectLists_Get(kGestureEvent, subtype);
    for (int32_t i = 0; i < list.count; ++i) {
        CObject* object = Object_Get(list.items[i]);
        if (object == nullptr) continue;
        for (auto* node = object->ownInstances.head; node != nullptr; node = node->next) {
            CInstance* instance = node->value;
            if (!instance->IsLive() ||
                !instance->CollisionPoint(static_cast<float>(roomX), static_cast<float>(roomY), true))
                continue;
            if (append && std::find(ids->begin(), ids->end(), instance->id) != ids->end()) continue;
            ids->push_back(instance->id);
        }
    }
}

// Owned until listed: a pair that memory refuses, answered or raised, makes no map.
int32_t MakeMap(const GesturePair* pairs, int32_t count, uint64_t* serial) {
    auto map = std::make_unique<CDS_Map>();
    for (int32_t i = 0; i < count; ++i)
        if (map->PutPair(pairs[i].first, pairs[i].second, nullptr) == CDS_Map::Added::NoMemory) return -1;
    *serial = map->serial;
    return DS_AddMap(map.release());
}

// A script may have destroyed the map in its event and made a new one under the same id. Other threads
// add maps meanwhile, which may move the table's slots: it is read under DsMutex.
void DestroyMap(int32_t id, uint64_t serial) {
    DsMutexLock lock;
    const CDS_Map* map = DS_MapTable.Get(id);
    if (map != nullptr && map->serial == serial) DS_DestroyMap(id);
}

// Instances made during the delivery (created after its stamp) do not receive it. An event whose map
// memory refused (-1: the refusal was reported and answered with null when it was made) reaches no
// handler, which would find no event_data: it is dropped, as an asynchronous event whose map is refused
// is never posted.
void Deliver(int32_t kind, int32_t map, const int32_t* ids, int32_t count) {
    if (map < 0) return;
    const int64_t stamp = g_DispatchStamp++;
    const std::vector<int32_t> listed(ids, ids + count);
    const ScopedValue<int32_t> eventData(g_EventDataMap, map);
    const int32_t subtype = Gesture_EventSubtype(kind, false);
    for (const int32_t id : listed) {
        if (id < 0) continue;
        CInstance* instance = CInstance::Find(id);
        if (instance == nullptr || !instance->IsLive() || instance->createStamp > stamp) continue;
        if (!Object_HasEvent(Object_Get(instance->object_index), kGestureEvent, subtype)) continue;
        Event_Perform(instance, instance, kGestureEvent, subtype);
    }
    const int32_t global = Gesture_EventSubtype(kind, true);
    Event_ForListedInstances(kGestureEvent, global, stamp,
                             [global](CInstance* instance) { Event_Perform(instance, instance, kGestureEvent, global); });
}

} // namespace

GestureLink Instance_GestureLink() {
    GestureLink link;
    link.objectsWithGestures = ObjectsWithGestures;
    link.collect = Collect;
    link.makeMap = MakeMap;
    link.destroyMap = DestroyMap;
    link.deliver = Deliver;
    return link;
}
