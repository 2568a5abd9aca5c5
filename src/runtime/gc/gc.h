// The incremental, generational, non-moving mark-and-sweep collector of script objects.
//
// Invariants:
// - Colour: during a pass of generation n over the slot range [lo, hi), an object is black once it is
//   stamped with the current collector frame, grey while it sits on the work list (flag 0x10), white
//   otherwise. Only white objects of generation <= n inside the range are swept.
// - Barrier: every store of an object, array or accessor reference into an object calls
//   GC_WriteBarrier (holder, target). During a pass it greys a white target stored into a black holder
//   or into a holder outside the range (an insertion barrier), and at any time it records an
//   old-to-young reference in the remembered sets, so that a collection of a young generation starts
//   from everything older that points into it.
// - New objects get slots outside the range of a pass in progress, so they survive that pass (once
//   the sweep has passed a slot, a new object may take it).
// - Steps: every stage of a pass (marking, dispose calls, the sweep, compaction, promotion) works in
//   slices within the step's allowance (gc_sweep.h), so a pass over a large range spans frames.
//   Once the sweep starts, everything it will free is out of reach: the weak references to it are
//   cleared at that moment and the slot table no longer answers it.
// - Young collections run nested in a pass, each whole within one step (gc_young.h): they collect
//   the generation-0 objects made since that pass started and change nothing it reads.
// - Roots: the global object (in generation 4's remembered set), through it the root container, the
//   remembered sets and the engine-held root instances. The owner stack is not a root set: the
//   collector runs only between frames, when no native code holds objects.
//
// Everything here runs on the main thread; freeing what a sweep found is handed to the "GC Thread"
// (gc_thread.h).
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

constexpr int kGCGenerations = 5;

// Collector enabled (initially on). While off, nothing is pushed, the barrier does nothing, objects
// get no slot and no collection runs.
extern bool g_GCEnabled;

// The owner stack: the object native code is writing values into, or on whose behalf a native
// function runs; every value copy uses its top as the holder of the write barrier. A push with the
// collector off pushes nothing and neither do the pushes above it; each is matched by its pop, which
// then pops nothing. Memory refused for the stack to grow (answered null or raised) throws
// std::bad_alloc or the out-of-memory error, the stack as it was.
void GC_PushOwner(QXObjectBase* owner);
void GC_PopOwner();
// Pops n owners (pushes that pushed nothing first), never below an empty stack.
void GC_PopOwners(int32_t n);
// The top of the owner stack, or null.
QXObjectBase* GC_GetCurrentOwner();

// Pushes an owner for the life of the scope. At its end the stack goes back to its depth at entry,
// also when a script exception passes through, so no owner outlives the call it was pushed for.
class GCOwnerScope {
  public:
    explicit GCOwnerScope(QXObjectBase* owner);
    ~GCOwnerScope();
    GCOwnerScope(const GCOwnerScope&) = delete;
    GCOwnerScope& operator=(const GCOwnerScope&) = delete;

  private:
    int32_t m_depth;
    int32_t m_skipped;
};

// Called for every store of an object, array or accessor reference (target) into an object (holder).
// Nothing happens when the collector is off or either side is null.
void GC_WriteBarrier(QXObjectBase* holder, QXObjectBase* target);

// Queues an object for marking unless it is already queued, marked in this collector frame, or (not
// forced) of a generation above the one being collected.
void GC_QueueForMark(QXObjectBase* object, bool forced);
// Queues the array, object or accessor that a value references (not forced).
void GC_MarkValue(const RValue* value, QXObjectBase* holder);

// The set of objects that weak references point at: an object enters it with its first weak
// reference and leaves it with its last (main thread only). False, the set as it was, when the heap
// refused it the room: a sweep would then free the object without clearing its weak references.
[[nodiscard]] bool GC_NoteWeakTarget(QXObjectBase* object);
void GC_ForgetWeakTarget(QXObjectBase* object);

// Generation of new objects: 4 while the game data file loads, else 0.
int GC_GetAllocGeneration();
// Set by the loader around its chunk walk.
void GC_SetLoadingGameData(bool loading);

// Records the global object and puts it in generation 4's remembered set, the root of every full
// collection; the old one leaves the remembered sets. Null forgets it. False, with the old global still
// the root and nothing changed, when the set could not take the new one (the heap refused it).
[[nodiscard]] bool GC_SetGlobalObject(QXObjectBase* global);
QXObjectBase* GC_GetGlobalObject();

// Gives a new object its slot and widens its generation's range (while the collector is enabled),
// its generation and its creation frame.
void GC_RegisterObject(QXObjectBase* object);
// Gives up the object's slot (slot index -1, generation 0).
void GC_UnregisterObject(QXObjectBase* object);
// Removes the object from the remembered sets of generations 0 up to its own.
void GC_RemoveFromGenerations(QXObjectBase* object);
// Clears the queued flag of every object left on the work list and empties it.
void GC_ClearWorkFlags();

// The per-frame driver, called with -1 at the end of each game step and with 4 at game end: -1
// continues (or starts) the scheduled pass within the budget; a target >= 0 starts a new pass of that
// generation and finishes it in this call.
void GC_Collect(int target);

// The object that a slot of the slot table holds, or null.
QXObjectBase* GC_GetSlotObject(int32_t slot);
// The live object at the address, or null when the slot table holds none there: an address taken
// from a script's pointer value is an object only so. A walk of the whole table, for rare uses.
QXObjectBase* GC_FindObject(const void* address);
// The number of entries of the slot table (GC_GetSlotObject answers null from there on).
int32_t GC_GetSlotCapacity();
// Number of objects in the slot table, and of those of one generation.
int32_t GC_GetLiveCount();
int32_t GC_CountGeneration(int generation);

// Switches of the built-ins, the command line and the debug commands.
bool GC_IsFrameWorkEnabled();
void GC_SetFrameWorkEnabled(bool enabled);
// "MultithreadGCOn" / "MultithreadGCOff": applied at the next sweep.
void GC_SetThreadSetting(bool on);
bool GC_IsThreadInUse();
// gc_collect: the next step starts a new pass of generation 3.
void GC_RequestCollection();
int64_t GC_GetBudget();
// The largest budget kept: half the 64-bit range, far beyond any clock reading.
constexpr int64_t kGCLargestBudget = INT64_MAX / 2;
// Negative budgets become 0, larger ones than kGCLargestBudget that.
void GC_SetBudget(int64_t microseconds);
bool GC_IsDisposalEnabled();
void GC_SetDisposalEnabled(bool enabled);
bool GC_IsPassInProgress();
bool GC_CompletedThisFrame();
