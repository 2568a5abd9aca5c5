/*
 * Turns the objects' event tables into arrays that tell which objects have a given event, and into
 * a hash set of colliding pairs. A rebuild has two stages: Make counts, allocates and fills
 * everything in an ObjectListsAside while the current lists stay usable, then Install puts the
 * results in their place. The lookups read the global lists directly, so an items pointer taken
 * from them lasts only until the next Install or ObjectLists_Free.
 */
#include "instance/instances/object_lists.h"

#include "base/console/console_printf.h"
#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "instance/instances/object.h"
#include "runtime/state/loaded_game.h"

#include <utility>

namespace {

constexpr int32_t kTypeCount = 15;
constexpr int32_t kSubtypeSlots = 256;

// The types whose lists are filled, with the highest subtype filled; Collision, 11 and Clean Up have
// none.
constexpr std::pair<int32_t, int32_t> kFilledTypes[] = {{0, 0},   {1, 0},    {14, 0},   {2, 12},
                                                        {3, 16},  {5, 128},  {6, 128},  {7, 128},
                                                        {9, 128}, {10, 128}, {13, 128}, {8, 77}};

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

// The smaller index goes into the high half, so both orders give one key: (7, 3) and (3, 7) both
// become 0x0000000300000007.
uint64_t PairKey(int32_t a, int32_t b) {
    const uint32_t lo = static_cast<uint32_t>(a < b ? a : b), hi = static_cast<uint32_t>(a < b ? b : a);
    return (static_cast<uint64_t>(lo) << 32) | hi;
}

// Managed objects (rollback) or objects that use physics need the pair set.
bool PhysicsMode() {
    if (g_ObjectAnyManaged) return true;
    for (int32_t i = 0; i < Object_Count(); ++i)
        if (CObject* object = Object_Get(i); object && object->physicsEnabled) return true;
    return false;
}

// Calls visit(object, other object's index) for every Collision event of every object's table, objects
// in index order.
template <typename Visit> void ForEachCollisionEvent(Visit&& visit) {
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Get(i);
        if (!object) continue;
        // In a key of type 4 the subtype is the index of the other object.
        object->events.ForEach([&](CObjectEventTable::Element& element) {
            if (Event_KeyType(element.key) == 4) visit(object, Event_KeySubtype(element.key));
        });
    }
}

} // namespace

ObjectListsAside::~ObjectListsAside() {
    for (Made& made : m_made)
        MemoryManager_Free(made.made.items);
}

bool ObjectListsAside::AddType(int32_t type, int32_t highestSubtype) {
    for (int32_t subtype = 0; subtype <= highestSubtype && subtype < kSubtypeSlots; ++subtype) {
        ObjectEventList made;
        // Counting first gives a block of the exact size. If objects 2, 5 and 9 have the event,
        // count and capacity are 3 and the second pass writes 2, 5, 9.
        for (int32_t i = 0; i < Object_Count(); ++i)
            if (CObject* object = Object_Get(i); object && object->events.Has(type, subtype)) ++made.count;
        if (made.count > 0) {
            made.items = static_cast<int32_t*>(MemoryManager_Alloc(
                sizeof(int32_t) * static_cast<size_t>(made.count), __FILE__, __LINE__, false));
            if (!made.items) return false;
            made.capacity = made.count;
            int32_t at = 0;
            for (int32_t i = 0; i < Object_Count(); ++i)
                if (CObject* object = Object_Get(i); object && object->events.Has(type, subtype))
                    made.items[at++] = i;
        }
        // A slot without objects is recorded too, with an empty list, so that Install clears
        // whatever the slot held before.
        m_made.push_back({&g_Lists[type][subtype], made});
    }
    return true;
}

void ObjectListsAside::CreateColPairs() {
    const int64_t start = Timing_GetMicroseconds();
    m_pairs.max_load_factor(1.0f);
    // When neither condition holds, the set stays empty and Install still swaps it in, so
    // CollisionPairs_Contains then answers false for every pair.
    if ((g_LoadedGame.usageBits >> 57 & 1) || PhysicsMode()) {
        const CObject* last = nullptr;
        ForEachCollisionEvent([&](const CObject* object, int32_t otherIndex) {
            m_pairs.insert(PairKey(object->index, otherIndex));
            // The events of one object arrive one after another, so comparing with the last object
            // counts an object with three Collision events once.
            if (object != last) ++m_objectsWithCollisions;
            last = object;
        });
    }
    m_pairsMicroseconds = Timing_GetMicroseconds() - start;
}

bool ObjectListsAside::Make() {
    int32_t slots = 0;
    // The table adds up to 885 slots. With that many reserved, push_back in AddType never has to
    // grow the vector, which could throw while a new block is not yet recorded.
    for (const auto& [type, highest] : kFilledTypes)
        slots += highest + 1;
    // Room for every slot first: a block made is in the record before the next request.
    m_made.reserve(static_cast<size_t>(slots));
    for (const auto& [type, highest] : kFilledTypes)
        if (!AddType(type, highest)) return false;
    // Creates the global set now if there is none, because Install uses g_Pairs without a null
    // check and must not allocate.
    Pairs();
    CreateColPairs();
    return true;
}

void ObjectListsAside::Install() {
    for (Made& made : m_made) {
        // The old block is freed before its pointer is overwritten. The exchange then empties the
        // record's copy, so the destructor cannot free a block that the global list now holds.
        MemoryManager_Free(made.list->items);
        *made.list = std::exchange(made.made, ObjectEventList());
    }
    g_Pairs->swap(m_pairs);
    // Walks the event tables rather than the pair set, so the flags are set even when the set was
    // left empty.
    ForEachCollisionEvent([](CObject* object, int32_t otherIndex) {
        object->flags |= COBJECT_COLLISION_EVENTS;
        if (CObject* other = Object_Get(otherIndex)) other->flags |= COBJECT_COLLISION_EVENTS;
    });
    // The integer division cuts the seconds to whole milliseconds: 1234567 microseconds give
    // 1.234. physobjcount is the number of objects with Collision events, counted only when the
    // pair set was made.
    Console_Printf("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
                   "resizes %d final size %d\n",
                   static_cast<double>(m_pairsMicroseconds / 1000) / 1000.0,
                   static_cast<long long>(m_pairsMicroseconds), Object_Count(), 0, m_objectsWithCollisions, 0,
                   static_cast<int32_t>(g_Pairs->size()));
}

bool ObjectLists_Build() {
    ObjectListsAside aside;
    if (!aside.Make()) {
        Console_Printf("Out of memory: the object lists are kept as they were\n");
        return false;
    }
    aside.Install();
    return true;
}

const ObjectEventList& ObjectLists_Get(int32_t type, int32_t subtype) {
    if (type < 0 || type >= kTypeCount || subtype < 0 || subtype >= kSubtypeSlots) return g_Empty;
    return g_Lists[type][subtype];
}

void ObjectLists_Free() {
    for (auto& row : g_Lists) {
        for (ObjectEventList& list : row) {
            MemoryManager_Free(list.items);
            // Resetting the entry leaves no dangling pointer, so the lists can be built again
            // after this.
            list = ObjectEventList();
        }
    }
    delete g_Pairs;
    g_Pairs = nullptr;
}

bool CollisionPairs_Contains(int32_t a, int32_t b) {
    return g_Pairs && g_Pairs->count(PairKey(a, b)) > 0;
}

void CollisionPairs_ForEach(const std::function<void(int32_t, int32_t)>& visit) {
    if (!g_Pairs) return;
    // The order is that of the hash set, not of the indices. visit must not rebuild or free the
    // lists, as that would destroy the set being walked.
    for (uint64_t key : *g_Pairs)
        visit(static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xFFFFFFFF));
}
