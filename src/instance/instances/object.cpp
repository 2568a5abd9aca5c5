// The object table and the object record.
//
// Invariants: a CEvent belongs to the object whose index is its ownerObject and is deleted with that
// object; other tables may hold it only while that object lives, which Object_Delete guarantees by
// refusing to delete an object whose events another table still holds or whose event runs now.
// Instances made without linking (script instances outside every room) keep no pointer to their
// object, so none can be left pointing at a deleted one.
#include "instance/instances/object.h"

#include "base/console/console_printf.h"
#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "instance/instances/event.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int32_t kBucketCount = 512;

struct ObjectTableEntry {
    ObjectTableEntry* next;
    int32_t index;
    CObject* object;
};

ObjectTableEntry* g_Buckets[kBucketCount];
int32_t g_ObjectCount = 0;
int32_t g_InternalIndex = -1;

ObjectTableEntry** BucketOf(int32_t index) {
    return &g_Buckets[static_cast<uint32_t>(index) & (kBucketCount - 1)];
}

void RemoveEntry(int32_t index) {
    for (ObjectTableEntry** link = BucketOf(index); *link; link = &(*link)->next) {
        if ((*link)->index != index) continue;
        ObjectTableEntry* entry = *link;
        *link = entry->next;
        delete entry;
        return;
    }
}

// Whether any object other than owner holds one of owner's events.
bool EventsSharedElsewhere(const CObject* owner) {
    bool shared = false;
    for (int32_t i = 0; i < g_ObjectCount && !shared; ++i) {
        CObject* other = Object_Get(i);
        if (!other || other == owner) continue;
        other->events.ForEach([&](CObjectEventTable::Element& element) {
            if (element.value && element.value->ownerObject == owner->index) shared = true;
        });
    }
    return shared;
}

// Whether the code of one of the object's own events runs now (an event performed for another
// object's instance, or a nested perform).
bool OwnEventRunning(CObject* object) {
    bool running = false;
    object->events.ForEach([&](CObjectEventTable::Element& element) {
        if (element.value && element.value->ownerObject == object->index && element.value->IsRunning())
            running = true;
    });
    return running;
}

bool InstancesReferTo(const CObject* object) {
    bool referred = false;
    InstanceIdMap_ForEach([&](CInstance* instance) {
        if (instance->object == object || instance->changedFromObject == object) referred = true;
    });
    return referred;
}

} // namespace

bool g_ObjectAnyManaged = false;

CObject::CObject(int32_t objectIndex) : index(objectIndex) {
    // Both tables have their blocks, or the record is not made (the members free what they hold).
    if (!children.Init(4) || events.Capacity() == 0) throw std::bad_alloc();
}

CObject::~CObject() {
    ReleaseOwned();
}

CEvent* CObject::GetOwnEvent(int32_t type, int32_t subtype) const {
    CEvent* event = events.Get(type, subtype);
    return event && event->ownerObject == index ? event : nullptr;
}

void CObject::SetName(const char* text) {
    MemoryManager_Free(name);
    name = nullptr;
    if (!text || !*text) return;
    const size_t length = strlen(text) + 1;
    name = static_cast<char*>(MemoryManager_Alloc(length, __FILE__, __LINE__, false));
    if (name) memcpy(name, text, length);
}

void CObject::ReleaseOwned() {
    SetName(nullptr);
    MemoryManager_Free(physicsPoints);
    physicsPoints = nullptr;
    physicsPointCount = 0;
    // Collision events expanded to descendants sit under several keys of the same table: each is released
    // once, after every key holding it lets go.
    events.ForEach([&](CObjectEventTable::Element& element) {
        CEvent* event = element.value;
        if (!event || event->ownerObject != index) return;
        events.ForEach([event](CObjectEventTable::Element& other) {
            if (other.value == event) other.value = nullptr;
        });
        CEvent::Release(event);
    });
}

void CObject::Clear() {
    ReleaseOwned();
    // Emptied either way: a table left without its block refuses inserts, which their callers answer.
    (void)events.Init(8);
    (void)children.Init(4);
    parent = nullptr;
}

namespace {

// Inserts into table, nearest ancestor first from the object of index parentIndex, every event of the
// chain that the table lacks; false when the table could not take one. The walk goes by parent index so
// that a table whose links are not built yet still inherits; it is bounded by the object count, which a
// chain without cycles never exceeds.
bool AddChainEvents(CObjectEventTable& table, int32_t parentIndex) {
    bool whole = true;
    int32_t steps = 0;
    for (CObject* ancestor = Object_Get(parentIndex); ancestor && steps < Object_Count();
         ancestor = Object_Get(ancestor->parentIndex), ++steps) {
        ancestor->events.ForEach([&](CObjectEventTable::Element& element) {
            if (!table.Find(element.key) && !table.Insert(element.key, element.value)) whole = false;
        });
    }
    return whole;
}

} // namespace

bool CObject::AddParentEvents() {
    return AddChainEvents(events, parentIndex);
}

bool CObject::MakeInheritedTable(int32_t chainParent, CObjectEventTable* table) {
    if (!table->Init(events.Capacity())) return false;
    bool whole = true;
    events.ForEach([&](CObjectEventTable::Element& element) {
        if (element.value && element.value->ownerObject == index &&
            !table->Insert(element.key, element.value))
            whole = false;
    });
    return whole && AddChainEvents(*table, chainParent);
}

namespace {

// For each child c of other: when o lacks (4, c), o takes (4, c) -> event and the walk goes on into
// c's children; a child with its own key stops the walk below it. False when o's table could not take
// one.
bool AddCollisionEventToDescendants(CObject* object, CEvent* event, CObject* other) {
    std::vector<CObject*> children;
    other->children.ForEach([&](CHashInt<CObject*>::Element& element) { children.push_back(element.value); });
    for (CObject* child : children) {
        const int64_t key = Event_Key(4, child->index);
        if (object->events.Find(key)) continue;
        if (!object->events.Insert(key, event) || !AddCollisionEventToDescendants(object, event, child))
            return false;
    }
    return true;
}

} // namespace

bool CObject::InheritEvents() {
    if (flags & COBJECT_EVENTS_INHERITED) return true;
    if (parent && !(parent->flags & COBJECT_EVENTS_INHERITED) && !parent->InheritEvents()) return false;

    struct Pending {
        CEvent* event;
        CObject* other;
    };
    std::vector<Pending> collected;
    collected.reserve(256);
    events.ForEach([&](CObjectEventTable::Element& element) {
        if (Event_KeyType(element.key) != 4) return;
        CObject* other = Object_Get(Event_KeySubtype(element.key));
        if (other && other->children.Count() > 0) collected.push_back({element.value, other});
    });
    for (const Pending& pending : collected)
        if (!AddCollisionEventToDescendants(this, pending.event, pending.other)) return false;

    bool whole = true;
    if (parent) {
        parent->events.ForEach([&](CObjectEventTable::Element& element) {
            if (Event_KeyType(element.key) != 4 || !Object_Exists(Event_KeySubtype(element.key))) return;
            if (!events.Find(element.key) && !events.Insert(element.key, element.value)) whole = false;
        });
    }
    if (whole) flags |= COBJECT_EVENTS_INHERITED;
    return whole;
}

void CObject::RemoveInheritedEvents() {
    // One key at a time (a removal moves entries): no list is made, so that the object table's release
    // asks for no memory.
    for (;;) {
        bool found = false;
        int64_t inherited = 0;
        events.ForEach([&](CObjectEventTable::Element& element) {
            if (!found && (!element.value || element.value->ownerObject != index)) {
                found = true;
                inherited = element.key;
            }
        });
        if (!found) return;
        events.Remove(inherited);
    }
}

void Object_Init() {
    Object_Free();
}

CObject* Object_Get(int32_t index) {
    for (ObjectTableEntry* entry = *BucketOf(index); entry; entry = entry->next)
        if (entry->index == index) return entry->object;
    return nullptr;
}

bool Object_Exists(int32_t index) {
    return Object_Get(index) != nullptr;
}

int32_t Object_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObject* object = Object_Get(i);
        if (object && object->name && strcmp(object->name, name) == 0) return i;
    }
    return -1;
}

const char* Object_GetName(int32_t index) {
    CObject* object = Object_Get(index);
    return object && object->name ? object->name : "<undefined>";
}

int32_t Object_Count() {
    return g_ObjectCount;
}
int32_t Object_InternalIndex() {
    return g_InternalIndex;
}

void Object_Insert(CObject* object) {
    // The entry is made before the table changes.
    auto* entry = new ObjectTableEntry{nullptr, object->index, object};
    RemoveEntry(object->index);
    ObjectTableEntry** bucket = BucketOf(object->index);
    entry->next = *bucket;
    *bucket = entry;
    if (object->index >= g_ObjectCount) g_ObjectCount = object->index + 1;
}

int32_t Object_AddInternal() {
    const int32_t index = g_ObjectCount;
    // Owned until listed: a refusal at any step keeps nothing of it.
    auto object = std::make_unique<CObject>(index);
    char name[64];
    snprintf(name, sizeof name, "__QXInternalObject__%d", index);
    object->SetName(name);
    if (object->name == nullptr) return -1;
    Object_Insert(object.get());
    object.release();
    return index;
}

bool Object_Delete(int32_t index) {
    CObject* object = Object_Get(index);
    if (!object) return true;
    if (object->allInstances.count > 0 || object->ownInstances.count > 0 || object->children.Count() > 0 ||
        InstancesReferTo(object) || EventsSharedElsewhere(object) || OwnEventRunning(object))
        return false;
    if (object->parent) object->parent->children.Remove(index);
    RemoveEntry(index);
    if (index == g_InternalIndex) g_InternalIndex = -1;
    delete object;
    return true;
}

bool Object_IsChildOf(const CObject* object, int32_t index) {
    int32_t steps = 0;
    for (CObject* ancestor = Object_Get(object->parentIndex); ancestor && steps < Object_Count();
         ancestor = Object_Get(ancestor->parentIndex), ++steps)
        if (ancestor->index == index) return true;
    return false;
}

bool Object_HasEvent(const CObject* object, int32_t type, int32_t subtype) {
    return object && object->events.Has(type, subtype);
}

void Object_MarkCollisionTracked(CObject* object) {
    constexpr uint32_t kTracked = COBJECT_COLLISION_EVENTS | COBJECT_COLLISION_TRACKED;
    if (object->flags & kTracked) return;
    // The descendants to mark (down to those marked already) are gathered before any flag is set: a
    // refusal marks none, and the next query marks them all, rather than leaving the object marked above
    // descendants that never would be. The walk is bounded by the object count, as the chains are.
    std::vector<CObject*> marked{object};
    for (size_t i = 0; i < marked.size() && static_cast<int64_t>(marked.size()) <= Object_Count(); ++i)
        marked[i]->children.ForEach([&](CHashInt<CObject*>::Element& element) {
            if (!(element.value->flags & kTracked)) marked.push_back(element.value);
        });
    for (CObject* each : marked)
        each->flags |= COBJECT_COLLISION_TRACKED;
}

void Object_ClearAllInstanceLists() {
    Object_ApplyAncestorRemovals();
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        if (CObject* object = Object_Get(i)) {
            object->ownInstances.Clear();
            object->allInstances.Clear();
        }
    }
}

bool Object_BuildHierarchy() {
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObject* object = Object_Get(i);
        if (!object) continue;
        CObject* parent = object->parentIndex >= 0 && object->parentIndex <= 99999
                              ? Object_Get(object->parentIndex)
                              : nullptr;
        object->parent = parent;
        if (parent && !parent->children.Insert(object->index, object)) return false;
    }
    const int64_t start = Timing_GetMicroseconds();
    for (int32_t i = 0; i < g_ObjectCount; ++i)
        if (CObject* object = Object_Get(i); object && !object->AddParentEvents()) return false;
    for (int32_t i = 0; i < g_ObjectCount; ++i)
        if (CObject* object = Object_Get(i); object && !object->InheritEvents()) return false;
    Console_Printf("Collision Event time(microsecs)=%ld\n",
                   static_cast<long>(Timing_GetMicroseconds() - start));
    return true;
}

void Object_Prepare() {
    Console_Printf("Preparing %d objects:\n", g_ObjectCount);
}

void Object_Free() {
    Object_ApplyAncestorRemovals();
    if (CObject* internal = Object_Get(g_InternalIndex)) {
        RemoveEntry(g_InternalIndex);
        delete internal;
    }
    // Inherited events are shared: empty every table before any owner deletes its events. Nothing here
    // asks for memory (a load refused memory ends here).
    for (ObjectTableEntry* bucket : g_Buckets)
        for (ObjectTableEntry* entry = bucket; entry; entry = entry->next)
            entry->object->RemoveInheritedEvents();
    for (ObjectTableEntry*& bucket : g_Buckets) {
        while (ObjectTableEntry* entry = bucket) {
            bucket = entry->next;
            delete entry->object;
            delete entry;
        }
    }
    g_ObjectCount = 0;
    g_InternalIndex = -1;
    g_ObjectAnyManaged = false;
}

void Object_SetInternalIndex(int32_t index) {
    g_InternalIndex = index;
}

void Object_SetCount(int32_t count) {
    if (count > g_ObjectCount) g_ObjectCount = count;
}
