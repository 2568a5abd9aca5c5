// CObject: the class of instances. Its name, parent, default sprite, mask, depth and flags, physics
// settings, its event table (own events plus those inherited, resolved at load) and the lists of its
// instances that dispatch and target iteration walk.
//
// The object table maps object index -> CObject. Indices are the OBJT positions; objects added at
// run time take the next index.
#pragma once

#include "base/containers/hash.h"
#include "base/containers/linked_list.h"
#include "instance/instances/object_event_table.h"

#include <cstddef>
#include <cstdint>

class CInstance;
class CEvent;

enum CObjectFlags : uint32_t {
    COBJECT_SOLID = 0x1,
    COBJECT_VISIBLE = 0x2,
    COBJECT_PERSISTENT = 0x4,
    COBJECT_COLLISION_EVENTS = 0x8,
    COBJECT_DEFAULT_BIT = 0x10,
    COBJECT_COLLISION_TRACKED = 0x20,
    COBJECT_EVENTS_INHERITED = 0x40,
    COBJECT_MANAGED = 0x80,
};

struct CObjectPhysicsPoint {
    float x;
    float y;
};

class CObject {
  public:
    // Throws std::bad_alloc, nothing kept, when a table's block is refused with null.
    explicit CObject(int32_t objectIndex);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Own or inherited event, or null.
    CEvent* GetEvent(int32_t type, int32_t subtype) const { return events.Get(type, subtype); }
    // The event only when this object declared it.
    CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;
    // Replaces the name with a copy; an empty text leaves no name.
    void SetName(const char* text);
    // Empties the record: name, physics, events (deleting those it owns), parent link and children.
    void Clear();
    // Copies in, nearest ancestor first, every event of the parent chain that this table lacks; false when
    // the table could not take one.
    [[nodiscard]] bool AddParentEvents();
    // Fills table (made empty first) with what this object's table would be under the object of index
    // chainParent: its own events, then those of that object's chain as AddParentEvents adds them. False
    // when the table could not take them all (a refused block answered with null).
    [[nodiscard]] bool MakeInheritedTable(int32_t chainParent, CObjectEventTable* table);
    // Resolves inherited collision events once (parents first); sets COBJECT_EVENTS_INHERITED. False when
    // a table could not take one (the flag then stays clear).
    [[nodiscard]] bool InheritEvents();
    // Drops every event that another object declared.
    void RemoveInheritedEvents();

    char* name = nullptr;
    CObject* parent = nullptr;
    CHashInt<CObject*> children;
    CObjectEventTable events;
    CObjectPhysicsPoint* physicsPoints = nullptr;
    uint8_t physicsEnabled = 0;
    uint8_t physicsSensor = 0;
    uint8_t physicsAwake = 0;
    uint8_t physicsKinematic = 0;
    int32_t physicsShape = 0;
    int32_t physicsGroup = 0;
    float physicsDensity = 0;
    float physicsRestitution = 0;
    float physicsLinearDamping = 0;
    float physicsAngularDamping = 0;
    float physicsFriction = 0;
    int32_t physicsPointCount = 0;
    SLinkedList<CInstance*> ownInstances;
    SLinkedList<CInstance*> allInstances;
    uint32_t flags = COBJECT_DEFAULT_BIT | COBJECT_VISIBLE;
    int32_t sprite = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t mask = -1;
    int32_t index;

  private:
    // Frees the name and physics points and releases the events the object declared, asking for no
    // memory (the destructor runs it, also while memory is refused).
    void ReleaseOwned();
};

// --- object table ---

// Object count 0, empty table.
void Object_Init();
// Record or null.
CObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// First object in index order whose name equals text exactly; -1 when none.
int32_t Object_Find(const char* name);
// The name; "<undefined>" when the index has no object (or the object no name).
const char* Object_GetName(int32_t index);
// Number of indices in use (the loaded objects, the internal one and those added since).
int32_t Object_Count();
// Index of the internal object made at load; -1 before.
int32_t Object_InternalIndex();
// Makes an object at index = count named "__QXInternalObject__" and the index; the count grows. A refused
// block makes nothing: -1 when the name is refused with null, else the refusal's exception.
[[nodiscard]] int32_t Object_AddInternal();
// Removes and deletes the object. Refused (false) while an instance or a list still refers to it:
// its own instances, a child object, another object's event table holding one of its events, or one
// of its events running now.
[[nodiscard]] bool Object_Delete(int32_t index);
// True when index is the parent, grandparent ... of object (the object itself does not count).
bool Object_IsChildOf(const CObject* object, int32_t index);
bool Object_HasEvent(const CObject* object, int32_t type, int32_t subtype);
// Unless the object has COBJECT_COLLISION_EVENTS or COBJECT_COLLISION_TRACKED, sets the latter and
// recurses into every child.
void Object_MarkCollisionTracked(CObject* object);
// Empties both instance lists of every object.
void Object_ClearAllInstanceLists();
// Links parents and children from the parent indices, then resolves inherited events. False when a
// table could not take a child or an event (the load then fails).
[[nodiscard]] bool Object_BuildHierarchy();
// Writes "Preparing %d objects:\n" to the console.
void Object_Prepare();
// Deletes the internal object, then every object, then the table.
void Object_Free();
// Raises the object count to count (empty trailing slots of the chunk).
void Object_SetCount(int32_t count);
// Records the index of the internal object (the loader).
void Object_SetInternalIndex(int32_t index);
// Inserts a record under its index, growing the count to cover it (the loader and tests).
void Object_Insert(CObject* object);

// Appends the instance to the object's own list and to the all-instance list of the object and of
// each ancestor. A node refused by raising leaves every list as it was.
void Object_AddInstance(CObject* object, CInstance* instance);
// Removes the instance from those same lists, and from the lists its queued removals name.
void Object_RemoveInstance(CObject* object, CInstance* instance);

// A parent change takes the instances of an object out of its old ancestors' all-instance lists
// between phases, not at once: a target walk of such a list may hold the instance's node now. Until
// then a walk of an old ancestor still meets them, as it meets an instance changed to another object.
void Object_QueueAncestorRemoval(CObject* ancestor, CInstance* instance);
// Room for count more queued removals, so that queueing that many cannot be refused; throws when the
// room is refused (std::bad_alloc, or the script error the refusal raises).
void Object_ReserveAncestorRemovals(size_t count);
// Carries out every queued removal (the frame, between phases).
void Object_ApplyAncestorRemovals();
// The removals queued and not yet carried out: none between phases.
size_t Object_PendingAncestorRemovals();

// Process-wide: some loaded object is managed (read by the collision-pair build).
extern bool g_ObjectAnyManaged;
