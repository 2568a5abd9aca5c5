// The collector's slot walks after marking: dispose calls, the sweep, promotion and compaction. Each
// walk keeps its position in the collector state and does as much as the step's allowance lets it, so
// that a pass over a large range spans frames instead of stalling one.
#pragma once

#include <cstdint>

class QXObjectBase;
struct GCSweptList;

// The work allowance of one collection step: at least a minimum number of work units (unless the step
// has run 1 ms since its start, young collection included, or the budget when that is longer), then
// the clock is read every 32 units and the step ends once it is past the start plus the budget. A
// finishing step (a full collection) is never cut short.
class GCStepAllowance {
  public:
    // start: the step's start; passStart: when the pass's own work began (after any young collection
    // of the step), from which the pass always gets the budget.
    GCStepAllowance(int64_t start, int64_t passStart, int64_t minimum, bool finish);
    // Counts units of work done; answers whether the step must end now.
    bool Spend(int64_t units);

  private:
    int64_t m_start;
    int64_t m_passStart;
    int64_t m_processed = 0;
    int64_t m_minimum;
    int64_t m_nextCheck;
    bool m_finish;
};

// The slots of the 32-slot word at base (a multiple of 32) that hold an object of generation <= n,
// limited to [lo, hi).
uint32_t GC_CollectedSlots(int32_t base, int n, int32_t lo, int32_t hi);
// Frees an unreachable object's slot (at slot), takes it out of the remembered sets of generations
// below n, clears its weak references and adds it to the list to be handed to the "GC Thread". False,
// the object left as it was, when the list has no room and the heap refuses more.
[[nodiscard]] bool GC_SweepObject(QXObjectBase* object, int32_t slot, int n, GCSweptList& list);
// Makes room for capacity objects in a list of swept objects; false, the list as it was, when the heap
// refuses.
[[nodiscard]] bool GC_ReserveSwept(GCSweptList& list, int64_t capacity);
// Hands a list of swept objects to the "GC Thread" (or frees them at once without it) when the thread
// has finished the previous one; with wait set, waits for it. Answers whether the list was handed over.
bool GC_HandOverSwept(GCSweptList& list, bool wait);
// Calls the object's dispose method unless it has run (marking the object); answers whether it ran.
bool GC_CallDisposeMethod(QXObjectBase* object);

// Walks the collected range calling the dispose method of every unreachable object of a collected
// generation that has one and has not run it; notes those with weak references. Answers whether the
// walk reached the end of the range.
bool GC_DisposeWalk(int n, GCStepAllowance& allowance);
// Clears the weak references of the objects the dispose walk noted that are still unreachable, and
// sets the sweep going from the start of the range. False, nothing done, when the heap refused the
// room to note them.
[[nodiscard]] bool GC_BeginSweep(int n);
// Frees unreachable objects of the collected generations; at the end of the range hands them all to
// the "GC Thread" (or frees them at once without it), once the thread has finished its previous list
// (a finishing step waits for it). Answers whether the sweep is over.
bool GC_SweepWalk(int n, GCStepAllowance& allowance, bool finish);
// After the sweep of a pass of generation n >= 2: sets compaction going over the union of the slot
// ranges of generations 0 to n.
void GC_BeginCompaction(int n);
// After compaction: moves the remembered sets of generations n-2 .. 0 up one
// generation and sets the promotion walk going over the collected generations' slots.
void GC_BeginPromotion(int n);
// Promotes survivors below generation n-1 one generation and rebuilds the generations' slot ranges.
// Answers whether the walk is done (and compaction set going).
bool GC_PromoteWalk(int n, GCStepAllowance& allowance);
// Slides survivors of the collected generations down, in slot order, each into the lowest empty slot
// below it in the range. Answers whether compaction is done.
bool GC_CompactWalk(int n, GCStepAllowance& allowance);
