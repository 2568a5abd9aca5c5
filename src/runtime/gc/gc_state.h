// The collector's records, shared by the collector's own files (marking, sweeping, the thread, the
// built-ins). Main thread only, except the hand-over counters of gc_thread.
#pragma once

#include "base/containers/incremental_ptr_set.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_slot_table.h"
#include "runtime/gc/gc_work_list.h"
#include "runtime/values/qx_object.h"

#include <cstdint>

class GCObjectContainer;

using GCReferenceVisitor = void (*)(QXObjectBase* target, void* user);

// The stages of a pass, each done in slices within the step budget. Marking drains the work list;
// the dispose stage walks the collected range calling the dispose methods of unreachable objects (any
// call abandons the pass once the walk ends); the sweep walks it freeing them; promotion walks the
// range of the collected generations raising young survivors one generation; compaction moves the
// survivors of the collected generations into the holes below them.
enum class GCStage : uint8_t { Mark, Dispose, Sweep, Promote, Compact };

// Swept objects waiting to be handed to the "GC Thread" together.
struct GCSweptList {
    QXObjectBase** objects = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct GCState {
    bool frameWorkEnabled = true;
    bool threadSetting = true;
    bool threadInUse = true;
    bool collectionRequested = false;
    bool completedThisFrame = false;
    bool disposalEnabled = true;
    bool loadingGameData = false;

    uint32_t collectorFrame = 1; // objects are stamped with it when marked and created
    int highestToMark = 5;       // the generation being collected during a pass
    bool forcedMark = false;     // the forced byte of the work item being marked

    int64_t budget = 100;           // microseconds of marking per frame
    int64_t previousLiveCount = -1; // -1 until the first step
    int64_t madeSinceStep = 0;      // objects registered since the previous step
    float workEstimate = 0.0f;

    GCSlotTable slots;
    uint32_t* markBits = nullptr;
    int32_t markBitCount = 0; // bits covered by markBits (a multiple of 32)

    GCWorkList work;

    QXObjectBase** owners = nullptr;
    int32_t ownerCount = 0;
    int32_t ownerCapacity = 0;
    // Pushes above the top entry that pushed nothing (no room, or the collector off); their pops pop
    // nothing.
    int32_t ownersSkipped = 0;

    GCGeneration generations[kGCGenerations];
    // A remembered set that promotion joined to generation mergeInto's: its members move across a
    // slice a step (GC_MergeRemembered); until then they count as that generation's.
    CIncrementalPtrSet* mergeFrom = nullptr;
    int mergeInto = -1;

    bool passInProgress = false;
    int passGeneration = 0;
    int32_t rangeLo = 0; // slot range being collected, hi exclusive; allocation keeps out of it
    int32_t rangeHi = 0;
    GCStage stage = GCStage::Mark;
    int32_t cursor = 0;       // the next slot of the stage's walk
    int32_t sweepFirst = 0;   // the first slot the sweep walked: compaction fills holes from there
    int32_t promoteFirst = 0; // the first slot of the collected generations' union when promotion began
    int32_t promoteLast = -1; // the last slot of the collected generations' union when promotion began
    int32_t compactLow = 0;   // compaction's write cursor: the lowest slot of its range that may be empty
    int32_t compactHigh = -1; // compaction: the last slot of its range (its read cursor is cursor)
    bool disposeRan = false;
    // What the sweep has freed so far: handed to the "GC Thread" together when the sweep ends.
    GCSweptList swept;
    // What young collections have freed since the last hand-over of theirs: handed over apart from
    // the sweep's list, so that young garbage need not wait for a long sweep to end.
    GCSweptList youngSwept;
    // Every object that weak references point at: when the sweep starts, the unreachable ones lose
    // their weak references at once, so that none answers an object the sweep has yet to free.
    CIncrementalPtrSet* weakTargets = nullptr;
    QXObjectBase** condemned = nullptr; // the unreachable ones among them, kept between sweeps
    int32_t condemnedCapacity = 0;
    int nextTarget = 0;
    int lastCollectedGeneration = 0;
    uint32_t gcFrame = 0; // numbers the passes
    uint32_t touched = 0;
    uint32_t examined = 0;   // references looked at by marking, the measure of its work
    uint32_t passMaxAge = 0; // largest age among the generation's remembered objects at the start
    bool headless = false;

    QXObjectBase* globalObject = nullptr;
    GCObjectContainer* rootContainer = nullptr;

    // Young collections nested in an older pass (gc_young.h): their own bitmap, work list and set of
    // visited objects that have no slot, so that nothing the older pass reads changes.
    bool youngMarking = false;
    // A bit for each slot given to an object since the collector frame last changed, so that a young
    // collection's walk passes over older generation-0 objects without reading them. A bit left by a
    // freed object stands for an empty slot until a new object takes it; compaction writes the bit of
    // each slot it moves an object into.
    uint32_t* madeBits = nullptr;
    int32_t madeBitCount = 0;
    uint32_t* youngBits = nullptr;
    int32_t youngBitCount = 0;
    GCWorkItem* youngWork = nullptr;
    int32_t youngWorkCount = 0;
    int32_t youngWorkCapacity = 0;
    CIncrementalPtrSet* youngSlotless = nullptr;
    CIncrementalPtrSet* youngKept = nullptr; // see GC_YoungKeep
    // The kept set has followed every store since the collector frame last changed (a pass started),
    // so a young collection may take it, instead of generation 0's remembered set, as its roots.
    bool youngTracking = false;
    bool youngPromote = false;           // the young collection running raises its survivors
    QXObjectBase* youngHolder = nullptr; // the object being marked when the nested pass promotes it
    uint32_t youngMarked = 0;
    // Microseconds from its start after which a young collection frees no more (gc_young.cpp).
    int64_t youngSweepLimit = 1000;
    int64_t madeSinceYoung = 0; // objects registered since the last young collection
    // The young collection before an older pass left garbage, so the pass starts a step later, after
    // one more that frees everything: what it left would otherwise wait for the whole pass.
    bool passStartPutOff = false;
    int64_t stepsSinceYoung = 0;
    // Positions in the work list of the objects queued there that a young collection could free: the
    // older pass will read them, so a nested pass keeps them and what they hold (and forgets them once
    // it has raised them).
    // A list of the marking could not grow (the heap refused): what the marking missed may be
    // reachable, so the pass in progress, or the young collection, frees nothing and runs no dispose
    // method. A pass clears it at its start.
    bool refused = false;
    // A remembered or kept set could not take a member (the heap refused): a collection that starts from
    // the sets may miss what only that member leads to. No young collection frees anything, and the next
    // pass to start is one of the oldest generation, which marks from the roots alone and, while it marks,
    // records in the remembered sets every reference from an older object to a younger one it reads
    // (setsRebuilding). The sets are whole again when that pass completes; abandoned, it leaves the
    // flag set for the next one.
    bool setRefused = false;
    bool setsRebuilding = false;
    QXObjectBase* markHolder = nullptr; // the object being marked while the sets are rebuilt
    int32_t* greyYoung = nullptr;
    int32_t greyYoungCount = 0;
    int32_t greyYoungCapacity = 0;
    // While set (GC_VisitReferences), an object's Mark stamps nothing and every reference it would queue
    // is handed to the visitor instead.
    GCReferenceVisitor referenceVisitor = nullptr;
    void* referenceVisitorUser = nullptr;
};

extern GCState g_GC;

// Hands visit (target, user) every reference that the marking of object reads (its prototype, the
// objects and arrays its values hold, what its kind adds), changing nothing: no stamp, no bit, no flag,
// nothing queued.
void GC_VisitReferences(QXObjectBase* object, GCReferenceVisitor visit, void* user);

// Runs a pass whose sweep has started to its end (nothing when none has).
void GC_FinishPassPastMarking();

// Sizes a mark bitmap to the slot table, new words cleared; clear wipes all of it. False, the bitmap
// kept at its size (wiped all the same with clear), when no memory is left to resize it.
[[nodiscard]] bool GC_PrepareBitmap(uint32_t*& bits, int32_t& bitCount, bool clear);

// Adds the pointer to the set, making the set first when there is none (a null pointer only makes it).
// False when the set could not take the pointer (the heap refused its block or its growth).
[[nodiscard]] bool GC_AddToSet(CIncrementalPtrSet*& set, void* pointer);
// Adds the object to the remembered set of the generation, and flags it as remembered.
void GC_Remember(int generation, QXObjectBase* object);
// Takes the object out of generation g's remembered set (the set being joined to it included).
void GC_Forget(int generation, QXObjectBase* object);
// Moves up to units units of the set being joined into its generation's (all when units is INT32_MAX).
void GC_MergeRemembered(int32_t units);

// Rehashes a pointer set into a new block of the given power-of-two capacity (the root container's); a
// set that memory refuses leaves the old one in place, whole, and raises nothing.
void GC_RehashSet(CPtrSet*& set, int32_t capacity);
int32_t GC_NextPowerOfTwo(int32_t n);

// Whether the object holds its slot of the slot table (not freed, not made while the collector was off).
inline bool GC_InSlotTable(const QXObjectBase* object) {
    const int32_t slot = object->slotIndex;
    return slot >= 0 && slot < g_GC.slots.capacity && g_GC.slots.objects[slot] == object;
}

inline bool GC_InCollectedRange(int32_t slot) {
    return slot >= g_GC.rangeLo && slot < g_GC.rangeHi;
}

// Whether marking can still run in the pass in progress (before the sweep started).
inline bool GC_Marking() {
    return g_GC.passInProgress && (g_GC.stage == GCStage::Mark || g_GC.stage == GCStage::Dispose);
}

// Sets or clears the slot's bit in a slot bitmap (bits beyond the bitmap are ignored).
inline void GC_WriteSlotBit(uint32_t* bitmap, uint32_t bitCount, int32_t slot, bool set) {
    if (slot < 0 || static_cast<uint32_t>(slot) >= bitCount) return;
    if (set)
        bitmap[slot >> 5] |= 1u << (slot & 31);
    else
        bitmap[slot >> 5] &= ~(1u << (slot & 31));
}

// Sets the object's bit in the mark bitmap.
inline void GC_SetMarkBit(uint32_t* bitmap, uint32_t bitCount, int32_t slot) {
    GC_WriteSlotBit(bitmap, bitCount, slot, true);
}
