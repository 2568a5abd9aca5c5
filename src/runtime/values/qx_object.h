// QXObjectBase: the base of every garbage-collected script object (structs, instances, arrays,
// method objects, weak references, the root container, property accessors and engine proxies).
// Values point at objects; the collector owns them.
//
// Variables live in slots addressed by variable id: a dense value array indexed by id, or a slot map
// from id to an RValue of the value pool. Objects are made, read and written on the main thread only,
// through GC_AllocObject or a subclass constructor; each holds its index in the collector's slot
// table, its generation and the collector frame it was created and last marked in.
#pragma once

#include "base/containers/hash_fwd.h"

#include <cstdint>

struct RValue;
class CWeakRef;
struct GCReleaseChain;
struct PrototypeAccessorRow;

// The property hooks of the semantics layer; this record only stores them.
using ObjectGetHook = void (*)(class QXObjectBase* object, RValue* out, const char* name);
using ObjectDeleteHook = void (*)(class QXObjectBase* object, RValue* out, const char* name, bool strict);
using ObjectDefineHook = int (*)(class QXObjectBase* object, const char* name, RValue* value,
                                 bool throwOnReject);

using ObjectSlotMap = CHashInt<RValue*>;

enum ObjectFlags : uint32_t {
    OBJECT_EXTENSIBLE = 1,
    OBJECT_DISPOSED = 2,    // its dispose method has run
    OBJECT_CONSTRUCTOR = 4, // a method object that `new` may call
    OBJECT_QUEUED = 0x10,   // on the collector's mark work list
    OBJECT_YOUNG_QUEUED = 0x20, // on the work list of a young collection nested in an older pass
    OBJECT_REMEMBERED = 0x40,   // has been added to a remembered set in this life (the sweep looks it up)
    OBJECT_UNTRACKED = 0x80,    // made while the collector was off, or refused a slot: it lives on uncollected
};

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR_PAIR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7, // also the data-structure and sprite proxies
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21, // the struct of a filter effect
    OBJECT_KIND_EFFECT = 22,   // an effect object (a layer's FX)
    OBJECT_KIND_SKELETON_SKIN = 23,
    OBJECT_KIND_AUDIO_BUS = 24,
    OBJECT_KIND_AUDIO_EFFECT = 25, // an audio effect struct
    OBJECT_KIND_COUNT = 26,
};

// Kinds 0, 2 and 4 are recycled instead of deleted.
inline bool ObjectKind_IsRecycled(int32_t kind) {
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR || kind == OBJECT_KIND_PROPERTY;
}

class CInstanceBase {
  public:
    virtual ~CInstanceBase() = default;
    virtual RValue* GetSlot(int32_t id) = 0;
    virtual RValue* GetOrCreateSlot(int32_t id) = 0;
};

class QXObjectBase : public CInstanceBase {
  public:
    // An extensible object of kind 0 with dense count and capacity = denseCount (no dense array
    // yet), stamped with the current collector frame. Subclass constructors register it with
    // GC_RegisterObject; GC_AllocObject does so for plain objects.
    explicit QXObjectBase(int32_t denseCount = 0, uint32_t initialSlotKind = 0xFFFFFF);
    // Releases every value, frees the slot map, dense array and weak-reference array, and gives up
    // the slot-table entry.
    ~QXObjectBase() override;
    QXObjectBase(const QXObjectBase&) = delete;
    QXObjectBase& operator=(const QXObjectBase&) = delete;

    // Slot 1: the own slot, else the first slot on the prototype chain, else a new own slot. A slot
    // holding a property accessor (kind 4) answers the accessor's getter result instead.
    RValue* GetSlot(int32_t id) override;
    // Slot 2: the own slot in the slot map, created when missing; std::bad_alloc, the object as it was,
    // when the map cannot take it.
    RValue* GetOrCreateSlot(int32_t id) override;
    // Slot 3: marks the object and queues what it references; answers whether it was marked now.
    virtual bool Mark(uint32_t* bitmap, uint32_t bitCount);
    // Slot 4: stamps the object and sets its bit, nothing more.
    virtual void MarkSelf(uint32_t* bitmap, uint32_t bitCount);
    // Slot 5: MarkSelf on the prototype and on every object or accessor held in the slots.
    virtual void MarkChildren();
    // Slot 6: PreFree, then FreeContents. The callers (Dispose) delete objects of kinds that are not
    // recycled afterwards, so no override deletes the object itself.
    virtual void Destroy(bool keepSlotMap);
    // Slot 7: FreeContents only, through the collector thread's release chain when given; the thread
    // deletes or recycles the object afterwards.
    virtual void Free(bool keepSlotMap, GCReleaseChain* chain);
    // Slot 8: clears every weak reference that points at the object.
    virtual void PreFree();
    // Slot 9: the own "@@Dispose@@" value when it holds an object, while the game runs; else null.
    virtual RValue* FindDisposeMethod();

    // The dense value at id when the object has a dense array, else the slot-map slot (created with
    // the initial slot kind when missing).
    RValue* GetOrCreateSlotById(int32_t id);
    // The own slot-map slot, or null.
    RValue* FindSlot(int32_t id);
    // The slot of a name's id (the name is registered when new), created when missing; std::bad_alloc
    // when memory for the name or the slot runs out.
    RValue* GetOrCreateByName(const char* name);
    // The same when the name already has an id, else null.
    RValue* FindVariable(const char* name);
    // Whether the object has an own slot-map slot of that name that is not unset.
    bool HasVariable(const char* name);
    // Whether the object has the variable of that name (a built-in's name first, else the name map's
    // id): an instance when reading it gives a value that is not unset (built-ins run their getters);
    // any other object when it or an object on its prototype chain has a slot for the id, an unset
    // slot included. False for a name without an id.
    bool VariableExists(const char* name);
    bool IsExtensible() const { return (flags & OBJECT_EXTENSIBLE) != 0; }

    // The Add family: on an extensible object, the named slot's old contents are released, the value
    // stored and the slot's flags set to the attribute flags; nothing otherwise.
    void AddString(const char* name, const char* text, uint32_t attributes); // a new copy of the text
    void AddRValue(const char* name, const RValue* value, uint32_t attributes);
    void AddInt(const char* name, int32_t value, uint32_t attributes);
    void AddReal(const char* name, double value, uint32_t attributes);
    void AddObject(const char* name, QXObjectBase* value, uint32_t attributes); // with the write barrier
    void AddPointer(const char* name, void* value, uint32_t attributes);
    void AddInt64(const char* name, int64_t value, uint32_t attributes);
    void AddBool(const char* name, int32_t value, uint32_t attributes); // 1 or 0 from the low byte

    // Gives the object a slot map with its block; std::bad_alloc when the block is refused.
    void CreateSlotMap();
    // Makes the object an extensible engine proxy: the default property hooks, the class name, and as
    // prototype the shared object that *cache holds. The prototype is built on the first call (and
    // again after the root container changed): a struct named prototypeName holding one property
    // accessor per row, kept alive by the root container. Without a root container the object gets
    // a prototype of its own, which the cache does not keep.
    void InitPrototypeAccessors(QXObjectBase** cache, const char* name, const char* prototypeName,
                                const PrototypeAccessorRow* rows, int32_t count);
    // Registers a weak reference aimed at this object (with the write barrier); false when the list
    // cannot grow or the collector cannot note the object as a target (the reference is then not
    // listed).
    [[nodiscard]] bool AddWeakRef(CWeakRef* weakRef);
    // Drops a weak reference from the list (the last entry takes its place).
    void RemoveWeakRef(CWeakRef* weakRef);
    // Clears every weak reference aimed at this object and frees the list.
    void ClearWeakRefs();
    // Ends the object now: gives up its slot, calls a plain struct's "dispose" (not with
    // callDisposeMethod false: an engine's own struct, such as a call's locals, has none of its own
    // and would find the one of the scope its prototype names), then destroys it (kinds 0, 2 and 4
    // go to their recycle list, the others are deleted).
    void Dispose(bool keepSlotMap, bool callDisposeMethod = true);
    // Releases dense and slot-map values (through the chain when given), frees the dense array and,
    // unless kept for the next life (keepSlotMap and at most 8 entries), the slot map; clears the
    // prototype.
    void FreeContents(bool keepSlotMap, GCReleaseChain* chain);

    RValue* denseValues = nullptr;
    QXObjectBase* recycleNext = nullptr;
    QXObjectBase* recyclePrevious = nullptr;
    QXObjectBase* prototype = nullptr;
    const char* className = nullptr;
    ObjectGetHook getHook = nullptr;
    ObjectDeleteHook deleteHook = nullptr;
    ObjectDefineHook defineHook = nullptr;
    ObjectSlotMap* slotMap = nullptr;
    CWeakRef** weakRefs = nullptr;
    uint32_t weakRefCount = 0;
    int32_t denseCount = 0;
    uint32_t flags = OBJECT_EXTENSIBLE;
    int32_t denseCapacity = 0;
    uint32_t markFrame = 0;
    int32_t generation = 0;
    uint32_t creationFrame = 0;
    int32_t slotIndex = -1;
    int32_t objectKind = OBJECT_KIND_STRUCT;
    uint32_t initialKind = 0xFFFFFF;

  protected:
    // The part of Mark shared by every kind: the generation and stamp tests, the stamp, the bit.
    bool MarkBegin(uint32_t* bitmap, uint32_t bitCount);
    // Queues the prototype, every referenced slot value and the weak references to this object.
    void QueueReferences();
};

// A new object of the given kind: the head of the kind's recycle list when one waits there, else a
// new one; with dense set it has a dense array of count values (kind words set to the initial kind
// unless that is undefined), or none and a dense count of 0 when the array cannot be had. It gets its
// slot, the generation of new objects and the extensible flag.
QXObjectBase* GC_AllocObject(int32_t count, uint32_t initialKind, int32_t objectKind, bool dense);

// Pushes a destroyed object of a recycled kind at the head of its main list.
void GC_RecycleObject(QXObjectBase* object);
// Prepends a list linked through recycleNext (head .. tail) to the main list of a kind.
void GC_RecycleList(int32_t objectKind, QXObjectBase* head, QXObjectBase* tail);
// Deletes every object waiting on the main recycle lists (process exit).
void GC_FreeRecycledObjects();
// The number of objects waiting on the main recycle lists.
int32_t GC_CountRecycledObjects();
// The head of the main recycle list of a kind (null for none, or for a kind outside the table).
const QXObjectBase* GC_RecycleListHead(int32_t objectKind);

// Whether the game runs, as the runner answers it at start-up: dispose methods are found only then.
// Without a test the game does not run.
void QXObject_SetRunningTest(bool (*running)());
// Whether any object can answer a dispose method now: the game runs and the method's name has an id.
bool QXObject_DisposeMethodsPossible();
