// The OBJT chunk reader: one record per object index (offset 0 leaves the index empty), each with
// its settings, physics block (byte-code version 6 and later; friction, awake and kinematic from
// version 9) and event lists. Every offset is checked against the image; a parent chain that loops
// refuses the file.
#include "instance/instances/object_load.h"

#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "instance/instances/event.h"
#include "instance/instances/object.h"
#include "runtime/state/loaded_game.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Gathered with OR over all records, so it is either 0 or 0x80000000 and does not tell which
// object had the bit.
uint32_t g_SpriteMarkerWord = 0;

// The record holds a count and one offset per event type, the position being the type. Each offset
// leads to a count and entry offsets, and each entry is a subtype followed by its code. Faults
// stay set in the image, so the loops only need to stop and the result is read once at the end.
bool ReadEvents(CObject* object, CDataImage& image, CDataReader& record) {
    const uint32_t typeCount = record.Count(4);
    for (uint32_t type = 0; type < typeCount && !image.Failed(); ++type) {
        CDataReader entries = image.At(record.U32());
        const uint32_t entryCount = entries.Count(4);
        for (uint32_t e = 0; e < entryCount && !image.Failed(); ++e) {
            const uint32_t entryOffset = entries.U32();
            CDataReader entry = image.At(entryOffset);
            const int32_t subtype = entry.I32();
            // A failed read leaves no usable subtype, so this comes before a key is made from it.
            if (image.Failed()) break;
            // Owned until the table holds it.
            auto event = std::make_unique<CEvent>();
            event->ownerObject = object->index;
            if (!event->SetCode(image, entryOffset + 4)) break;
            // Type 4 with subtype 7, for example, gives 0x0000000400000007.
            const int64_t key = Event_Key(static_cast<int32_t>(type), subtype);
            // A second entry of the same key replaces the first, which goes once the table holds the new one.
            const auto* existing = object->events.Find(key);
            // The old pointer is copied out before Insert, which may overwrite the element that
            // existing points to.
            CEvent* replaced = existing ? existing->value : nullptr;
            if (!object->events.Insert(key, event.get())) {
                image.SetFault("object %d: no memory for its events", object->index);
                break;
            }
            // Ownership is given up only after the insert succeeded; on the breaks above the
            // unique_ptr still frees the event.
            event.release();
            delete replaced;
        }
    }
    return !image.Failed();
}

// Fields are read in the order they lie in the record, so the sequence of reads is the format
// itself: a read moved or dropped would shift every field after it.
bool LoadRecord(CObject* object, CDataImage& image, CDataReader& record) {
    object->Clear();
    const char* name = record.String();
    uint32_t sprite = record.U32();
    // The top bit is taken as a marker only when bits 28 to 30 are clear. 0x80000005 sets the
    // marker and becomes sprite 5, while 0xFFFFFFFF is left whole and becomes -1.
    if ((sprite & 0x70000000u) == 0) {
        g_SpriteMarkerWord |= sprite & 0x80000000u;
        sprite &= 0x7FFFFFFFu;
    }
    object->sprite = static_cast<int32_t>(sprite);
    const auto setFlag = [object](uint32_t flag, uint32_t word) {
        if (word)
            object->flags |= flag;
        else
            object->flags &= ~flag;
    };
    setFlag(COBJECT_VISIBLE, record.U32());
    const uint32_t managed = record.U32();
    setFlag(COBJECT_MANAGED, managed);
    // A single managed object is enough for PhysicsMode to ask for the collision pairs, whatever
    // the physics settings are.
    if (managed) g_ObjectAnyManaged = true;
    setFlag(COBJECT_SOLID, record.U32());
    object->depth = record.I32();
    setFlag(COBJECT_PERSISTENT, record.U32());
    object->parentIndex = record.I32();
    object->mask = record.I32();
    // Older records have no physics block at all; their event lists follow directly after the
    // mask.
    if (g_LoadedGame.bytecodeVersion >= 6) {
        object->physicsEnabled = record.U32() != 0;
        object->physicsSensor = record.U32() != 0;
        object->physicsShape = record.I32();
        object->physicsDensity = record.F32();
        object->physicsRestitution = record.F32();
        object->physicsGroup = record.I32();
        object->physicsLinearDamping = record.F32();
        object->physicsAngularDamping = record.F32();
        // The count comes before the version 9 fields but the points come after them, so it is
        // kept until those have been read.
        const uint32_t pointCount = record.U32();
        if (g_LoadedGame.bytecodeVersion >= 9) {
            object->physicsFriction = record.F32();
            object->physicsAwake = record.U32() != 0;
            object->physicsKinematic = record.U32() != 0;
        } else {
            object->physicsFriction = 0.2f;
            object->physicsAwake = 1;
            object->physicsKinematic = 0;
        }
        // A point is two 4-byte floats, so 80 remaining bytes hold 10 points. Dividing avoids the
        // 32-bit overflow of a product: 0x20000000 points times 8 would wrap to 0 and pass.
        if (pointCount > record.Remaining() / 8) {
            image.SetFault("object %d: %u physics points do not fit", object->index, pointCount);
            return false;
        }
        if (!image.Draw(uint64_t{pointCount} * 8, "an object's physics points")) return false;
        if (pointCount > 0) {
            object->physicsPoints = static_cast<CObjectPhysicsPoint*>(
                MemoryManager_Alloc(sizeof(CObjectPhysicsPoint) * pointCount, __FILE__, __LINE__, false));
            if (!object->physicsPoints) {
                image.SetFault("object %d: no memory for physics points", object->index);
                return false;
            }
            // Set only once the block exists, so an object never counts points it has no storage
            // for.
            object->physicsPointCount = static_cast<int32_t>(pointCount);
            for (uint32_t i = 0; i < pointCount; ++i) {
                object->physicsPoints[i].x = record.F32();
                object->physicsPoints[i].y = record.F32();
            }
        }
    }
    // The reads above are not checked one by one. This single check covers them all and must come
    // before the name is used.
    if (image.Failed()) return false;
    object->SetName(name);
    // A missing or empty name may leave object->name null; after any other name, null means that
    // memory was refused.
    if (name != nullptr && *name != '\0' && object->name == nullptr) {
        image.SetFault("object %d: no memory for its name", object->index);
        return false;
    }
    return ReadEvents(object, image, record);
}

// Each chain is walked once: a walk that meets an object of its own path loops.
bool HasParentCycle() {
    const int32_t count = Object_Count();
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(static_cast<size_t>(count), kUnseen);
    const auto parentOf = [count](int32_t index) {
        const CObject* object = Object_Get(index);
        const int32_t parent = object != nullptr ? object->parentIndex : -1;
        // A negative index, one above 99999, one past the count or one of an empty slot ends the
        // chain, as if the object had no parent.
        return parent >= 0 && parent <= 99999 && parent < count && Object_Get(parent) != nullptr ? parent : -1;
    };
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = i;
        // With parents 0 to 1, 1 to 2 and 2 to 0, the walk from 0 marks all three and meets 0
        // again on its own path. With 0 and 1 both under 2, the walk from 1 stops at 2, already
        // done, which is no loop.
        while (at >= 0 && state[at] == kUnseen) {
            state[at] = kOnPath;
            at = parentOf(at);
        }
        if (at >= 0 && state[at] == kOnPath) return true;
        // The path is closed before the next start; otherwise a later chain that joins it would be
        // taken for a loop.
        for (int32_t done = i; done >= 0 && state[done] == kOnPath; done = parentOf(done))
            state[done] = kDone;
    }
    return false;
}

// Reads the records, links the hierarchy and appends the internal object; false with the image's fault
// set when the file or memory fails it (what was made is left for the caller to free).
bool ReadObjects(CDataReader& body, CDataImage& image, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = body.U32();
        if (image.Failed()) break;
        if (offset == 0) continue;
        auto object = std::make_unique<CObject>(static_cast<int32_t>(i));
        Object_Insert(object.get());
        // The object enters the table before its record is read, so when LoadRecord fails,
        // Object_Free can release it with the rest. Until this line the unique_ptr covers a throw
        // from the insert.
        CObject* listed = object.release();
        CDataReader record = image.At(offset);
        if (!LoadRecord(listed, image, record)) break;
    }
    // Checked on the indices before any link is made: code that follows parent links until null,
    // as ParentChange does, would never finish on a loop.
    if (!image.Failed() && HasParentCycle()) image.SetFault("objects: the parent chain loops");
    if (image.Failed()) return false;
    // Empty trailing slots still count as object indices.
    Object_SetCount(static_cast<int32_t>(count));
    // Runs after all records are read because a parent may have a higher index than its child.
    if (!Object_BuildHierarchy()) {
        image.SetFault("objects: no memory to link parents and inherited events");
        return false;
    }
    const int32_t internal = Object_AddInternal();
    if (internal < 0) {
        image.SetFault("objects: no memory for the internal object");
        return false;
    }
    Object_SetInternalIndex(internal);
    return true;
}

} // namespace

void Object_Load(CDataReader& body) {
    CDataImage& image = body.Image();
    Object_Free();
    const uint32_t count = body.Count(4);
    // The table was emptied above, so this early return leaves it empty as well.
    if (image.Failed()) return;
    try {
        if (ReadObjects(body, image, count)) return;
    } catch (const std::bad_alloc&) {
        image.SetFault("objects: no memory for the objects");
    }
    // Reached both when ReadObjects answers false and when it throws for lack of memory, so a
    // partly filled table never remains.
    Object_Free();
}

uint32_t Object_GetSpriteMarkerWord() {
    return g_SpriteMarkerWord;
}
