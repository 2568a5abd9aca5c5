#include "instance/instances/object_lists.h"

#include "base/console/console_printf.h"
#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "instance/instances/object.h"
#include "runtime/state/loaded_game.h"

#include <cstdlib>
#include <unordered_set>

namespace {

constexpr int32_t kTypeCount = 15;
constexpr int32_t kSubtypeSlots = 256;

ObjectEventList g_Lists[kTypeCount][kSubtypeSlots];
const ObjectEventList g_Empty;
std::unordered_set<uint64_t>* g_Pairs = nullptr;

std::unordered_set<uint64_t>& Pairs() {
    if (!g_Pairs) {
        g_Pairs = new std::unordered_set<uint64_t>();
        g_Pairs->max_load_factor(1.0f);
        g_Pairs->rehash(8);
    }
    return *g_Pairs;
}

uint64_t PairKey(int32_t a, int32_t b) {
    const uint32_t lo = static_cast<uint32_t>(a < b ? a : b), hi = static_cast<uint32_t>(a < b ? b : a);
    return (static_cast<uint64_t>(lo) << 32) | hi;
}

void Append(ObjectEventList& list, int32_t objectIndex) {
    if (list.count == list.capacity) {
        const int32_t grown = list.capacity + 5;
        auto* items = static_cast<int32_t*>(MemoryManager_Realloc(
            list.items, sizeof(int32_t) * static_cast<size_t>(grown), __FILE__, __LINE__));
        // A missing entry would silently drop an object's events for the rest of the game.
        if (!items) abort();
        list.items = items;
        list.capacity = grown;
    }
    list.items[list.count++] = objectIndex;
}

} // namespace

void ObjectLists_AddType(int32_t type, int32_t highestSubtype) {
    if (type < 0 || type >= kTypeCount) return;
    for (int32_t subtype = 0; subtype <= highestSubtype && subtype < kSubtypeSlots; ++subtype) {
        ObjectEventList& list = g_Lists[type][subtype];
        list.count = 0;
        for (int32_t i = 0; i < Object_Count(); ++i) {
            CObject* object = Object_Get(i);
            if (object && object->events.Has(type, subtype)) Append(list, i);
        }
    }
}

void ObjectLists_Build() {
    ObjectLists_AddType(0, 0);
    ObjectLists_AddType(1, 0);
    ObjectLists_AddType(14, 0);
    ObjectLists_AddType(2, 12);
    ObjectLists_AddType(3, 16);
    for (int32_t type : {5, 6, 7, 9, 10, 13})
        ObjectLists_AddType(type, 128);
    ObjectLists_AddType(8, 77);
    CreateColPairs();
}

const ObjectEventList& ObjectLists_Get(int32_t type, int32_t subtype) {
    if (type < 0 || type >= kTypeCount || subtype < 0 || subtype >= kSubtypeSlots) return g_Empty;
    return g_Lists[type][subtype];
}

void ObjectLists_Free() {
    for (auto& row : g_Lists) {
        for (ObjectEventList& list : row) {
            MemoryManager_Free(list.items);
            list = ObjectEventList();
        }
    }
    delete g_Pairs;
    g_Pairs = nullptr;
}

namespace {

// Managed objects (rollback) or objects that use physics need the pair set.
bool PhysicsMode() {
    if (g_ObjectAnyManaged) return true;
    for (int32_t i = 0; i < Object_Count(); ++i)
        if (CObject* object = Object_Get(i); object && object->physicsEnabled) return true;
    return false;
}

} // namespace

void CreateColPairs() {
    const int64_t start = Timing_GetMicroseconds();
    const bool buildPairs = (g_LoadedGame.usageBits >> 57 & 1) || PhysicsMode();
    int32_t objectsWithCollisions = 0;
    Pairs().clear();
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Get(i);
        if (!object) continue;
        bool counted = false;
        object->events.ForEach([&](CObjectEventTable::Element& element) {
            if (Event_KeyType(element.key) != 4) return;
            const int32_t otherIndex = Event_KeySubtype(element.key);
            object->flags |= COBJECT_COLLISION_EVENTS;
            if (CObject* other = Object_Get(otherIndex)) other->flags |= COBJECT_COLLISION_EVENTS;
            if (buildPairs) Pairs().insert(PairKey(i, otherIndex));
            counted = true;
        });
        if (counted && buildPairs) ++objectsWithCollisions;
    }
    const int64_t elapsed = Timing_GetMicroseconds() - start;
    Console_Printf("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
                   "resizes %d final size %d\n",
                   static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed),
                   Object_Count(), 0, objectsWithCollisions, 0, static_cast<int32_t>(Pairs().size()));
}

bool CollisionPairs_Contains(int32_t a, int32_t b) {
    return g_Pairs && g_Pairs->count(PairKey(a, b)) > 0;
}

void CollisionPairs_ForEach(const std::function<void(int32_t, int32_t)>& visit) {
    if (!g_Pairs) return;
    for (uint64_t key : *g_Pairs)
        visit(static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xFFFFFFFF));
}
