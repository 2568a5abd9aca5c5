#include "runtime/gc/gc_sweep.h"

#include "base/console/console_printf.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/time/timing.h"
#include "runtime/gc/gc_array.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"

#include <algorithm>
#include <climits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int64_t kClockCheckInterval = 32;
// The least work of a step ends early once the step has taken this long (microseconds), so that an
// allocation burst or a loaded machine does not make a step a visible hitch.
constexpr int64_t kStepLimit = 1000;
constexpr int64_t kLimitCheckInterval = 512;
// The capacity an emptied remembered set starts again from.
constexpr int32_t kPromotedSetCapacity = 16;

// The unmarked slots of the word at base among the collected ones.
uint32_t UnmarkedSlots(int32_t base, int n, int32_t lo, int32_t hi) {
    const uint32_t collected = GC_CollectedSlots(base, n, lo, hi);
    return collected == 0 ? 0 : collected & ~g_GC.markBits[base >> 5];
}

// Walks the unmarked objects of generations <= n from the cursor to the end of the range, a bitmap
// word at a time, calling visit (slot) for each; visit answers the work units it did, or a negative
// number when it could not visit the slot, which ends the walk there (the next step starts at that
// slot again). Answers whether the walk reached the end. With rereading set, the word is read again after
// each visit (the visit runs script code, which may free objects or grow the table). word (base) runs for
// every word the walk enters, again when a step resumes inside it.
template <bool kReread, typename Visit, typename Word>
bool WalkUnmarked(int n, GCStepAllowance& allowance, Visit visit, Word word) {
    while (g_GC.cursor < g_GC.rangeHi) {
        const int32_t base = g_GC.cursor & ~31;
        word(base);
        uint32_t slots = UnmarkedSlots(base, n, g_GC.cursor, g_GC.rangeHi);
        int64_t units = 1;
        while (slots != 0) {
            const int bit = __builtin_ctz(slots);
            slots &= slots - 1;
            g_GC.cursor = base + bit + 1;
            const int64_t done = visit(base + bit);
            if (done < 0) {
                g_GC.cursor = base + bit;
                return false;
            }
            units += done;
            if (allowance.Spend(units)) return g_GC.cursor >= g_GC.rangeHi;
            units = 0;
            if (kReread) slots &= UnmarkedSlots(base, n, g_GC.cursor, g_GC.rangeHi);
        }
        g_GC.cursor = base + 32;
        if (allowance.Spend(units)) break;
    }
    return g_GC.cursor >= g_GC.rangeHi;
}

bool Unmarked(int32_t slot) {
    return ((g_GC.markBits[slot >> 5] >> (slot & 31)) & 1u) == 0;
}

// Empties the slot ranges of generations 0 to n inside [first, last], for a walk to rebuild them
// there; what lies outside (objects made while the pass ran) stays counted, each part outside whole.
void ResetRangesWithin(int n, int32_t first, int32_t last) {
    for (int g = 0; g <= n; ++g) {
        GCGeneration& record = g_GC.generations[g];
        const int32_t low = record.lowestSlot;
        const int32_t high = record.highestSlot;
        record.ResetRange();
        if (high < 0) continue;
        if (low < first) {
            record.IncludeSlot(low);
            record.IncludeSlot(std::min(high, first - 1));
        }
        if (high > last) {
            record.IncludeSlot(high);
            record.IncludeSlot(std::max(low, last + 1));
        }
    }
}

// Widens the ranges of generations 0 to n to the marked objects of the word at base.
void IncludeSurvivors(int32_t base, int n, int32_t lo, int32_t hi) {
    const uint32_t marked = g_GC.markBits[base >> 5];
    if (marked == 0) return;
    uint32_t younger = 0;
    for (int g = 0; g <= n; ++g) {
        const uint32_t upTo = GC_CollectedSlots(base, g, lo, hi);
        const uint32_t survivors = upTo & ~younger & marked;
        younger = upTo;
        if (survivors == 0) continue;
        g_GC.generations[g].IncludeSlot(base + __builtin_ctz(survivors));
        g_GC.generations[g].IncludeSlot(base + 31 - __builtin_clz(survivors));
    }
}

// Moves the objects of from to the end of list; without room for them, from keeps them.
void TakeSwept(GCSweptList& list, GCSweptList& from) {
    if (from.count == 0) return;
    const int32_t count = list.count + from.count;
    if (!GC_ReserveSwept(list, count)) return;
    std::copy_n(from.objects, from.count, list.objects + list.count);
    list.count = count;
    from.count = 0;
}

// The union of the slot ranges of generations 0 to n, [first, last]; last is -1 when all are empty.
void CollectedUnion(int n, int32_t& first, int32_t& last) {
    first = INT32_MAX;
    last = -1;
    for (int g = 0; g <= n; ++g) {
        first = std::min(first, g_GC.generations[g].lowestSlot);
        last = std::max(last, g_GC.generations[g].highestSlot);
    }
}

// An empty set of the promoted sets' capacity (without its block when that is refused, which refuses
// what is added, answered there); null when the set itself is refused. Nothing is raised.
CIncrementalPtrSet* MakeEmptySet() {
    const MemoryManagerUnraisedScope unraised;
    auto* set = new (std::nothrow) CIncrementalPtrSet();
    if (set != nullptr) GC_EmptySet(*set, kPromotedSetCapacity);
    return set;
}

} // namespace

uint32_t GC_CollectedSlots(int32_t base, int n, int32_t lo, int32_t hi) {
    const uint8_t* generations = g_GC.slots.generations + base;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(static_cast<char>(n));
    const auto atMost = [limit](const uint8_t* bytes) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, limit), values)));
    };
    uint32_t mask = atMost(generations) | atMost(generations + 16) << 16;
#else
    uint32_t mask = 0;
    for (int i = 0; i < 32; ++i)
        mask |= static_cast<uint32_t>(generations[i] <= n) << i;
#endif
    if (lo - base >= 32) return 0;
    if (base < lo) mask &= ~0u << (lo - base);
    if (hi - base < 32) mask &= (1u << (hi - base)) - 1u;
    return mask;
}

bool GC_SweepObject(QXObjectBase* object, int32_t slot, int n, GCSweptList& list) {
    if (list.count == list.capacity &&
        !GC_ReserveSwept(list, list.capacity == 0 ? 1024 : int64_t{list.capacity} * 2))
        return false;
    if (object->slotIndex != slot)
        Console_Printf("Entry in wrong slot - entry = %d, actual = %d\n", slot, object->slotIndex);
    // Most objects die never remembered: the lookups, a cache miss each in a large set, are spared.
    for (int g = 0; g < n && (object->flags & OBJECT_REMEMBERED) != 0; ++g)
        GC_Forget(g, object);
    g_GC.slots.Free(slot);
    object->slotIndex = -1;
    object->PreFree();
    list.objects[list.count++] = object;
    return true;
}

bool GC_ReserveSwept(GCSweptList& list, int64_t capacity) {
    return GC_GrowArray(list.objects, list.capacity, capacity, capacity);
}

bool GC_HandOverSwept(GCSweptList& list, bool wait) {
    if (g_GC.threadInUse && !GC_ThreadIdle() && !wait) return false;
    GC_FlushReleases(); // waits for the thread; the chain is drained before it frees the next list
    GC_HandOverSwap(list.objects, list.count, list.capacity);
    GC_HandOverPublish(g_GC.threadInUse);
    return true;
}

bool GC_CallDisposeMethod(QXObjectBase* object) {
    if ((object->flags & OBJECT_DISPOSED) != 0) return false;
    RValue* found = object->FindDisposeMethod();
    if (found == nullptr || (found->kind & RVK_MASK) == RVK_UNSET) return false;
    RValue method = *found;
    object->flags |= OBJECT_DISPOSED;
    RValue result{};
    result.kind = RVK_UNDEFINED;
    Script_CallMethod(object, &result, &method, 0, nullptr);
    if (RValue_NeedsRelease(result.kind)) RValue_Free(&result);
    return true;
}

GCStepAllowance::GCStepAllowance(int64_t start, int64_t passStart, int64_t minimum, bool finish)
    : m_start(start), m_passStart(passStart), m_minimum(minimum),
      m_nextCheck(std::min(minimum, kLimitCheckInterval)), m_finish(finish) {}

bool GCStepAllowance::Spend(int64_t units) {
    m_processed += units;
    if (m_finish || m_processed < m_nextCheck) return false;
    // However long a young collection took, the pass works for its budget: a pass starved step
    // after step would last longer and longer, and so would the young collections nested in it.
    const int64_t passEnd = m_passStart + g_GC.budget;
    if (m_processed < m_minimum) {
        m_nextCheck = std::min(m_minimum, m_processed + kLimitCheckInterval);
        return Timing_GetMicroseconds() > std::max(m_start + std::max(kStepLimit, g_GC.budget), passEnd);
    }
    m_nextCheck = m_processed + kClockCheckInterval;
    return Timing_GetMicroseconds() > passEnd;
}

bool GC_DisposeWalk(int n, GCStepAllowance& allowance) {
    if (!QXObject_DisposeMethodsPossible()) {
        g_GC.cursor = g_GC.rangeHi;
        return true;
    }
    return WalkUnmarked<true>(
        n, allowance,
        [](int32_t slot) -> int64_t {
            if (GC_CallDisposeMethod(g_GC.slots.objects[slot])) g_GC.disposeRan = true;
            return 1;
        },
        [](int32_t) {});
}

bool GC_BeginSweep(int n) {
    if (CIncrementalPtrSet* targets = g_GC.weakTargets; targets != nullptr && targets->Count() > 0) {
        // The buffer lives from sweep to sweep: freeing a heap block here was seen to stall the step
        // for tens of milliseconds right after the thread had freed a large list.
        if (!GC_GrowArray(g_GC.condemned, g_GC.condemnedCapacity, targets->Count(), targets->Count()))
            return false;
        int32_t count = 0;
        targets->ForEach([n, &count](CPtrSet::Element& entry) {
            auto* object = static_cast<QXObjectBase*>(entry.value);
            const int32_t slot = object->slotIndex;
            if (slot >= g_GC.rangeLo && slot < g_GC.rangeHi && object->generation <= n && Unmarked(slot))
                g_GC.condemned[count++] = object;
        });
        for (int32_t i = 0; i < count; ++i)
            g_GC.condemned[i]->ClearWeakRefs();
    }
    g_GC.stage = GCStage::Sweep;
    g_GC.cursor = g_GC.rangeLo;
    g_GC.sweepFirst = g_GC.rangeLo;
    g_GC.generations[n].lastCollected = 0;
    // The sweep rebuilds the ranges of the collected generations from the survivors it passes, so
    // that a young generation's range shrinks back to where its objects are.
    ResetRangesWithin(n, g_GC.rangeLo, g_GC.rangeHi - 1);
    return true;
}

bool GC_SweepWalk(int n, GCStepAllowance& allowance, bool finish) {
    GCGeneration& record = g_GC.generations[n];
    const bool done = WalkUnmarked<false>(
        n, allowance,
        [n, &record](int32_t slot) -> int64_t {
            // Without room in the list the object waits in its slot for a later step.
            if (!GC_SweepObject(g_GC.slots.objects[slot], slot, n, g_GC.swept)) return -1;
            ++record.lastCollected;
            return 1;
        },
        [n](int32_t base) { IncludeSurvivors(base, n, g_GC.rangeLo, g_GC.rangeHi); });
    // What the sweep has passed is free for new objects again.
    g_GC.rangeLo = std::min(g_GC.cursor, g_GC.rangeHi);
    if (!done) return false;
    // Young garbage still waiting for the thread goes in this list: an object there may hold an array
    // this sweep freed, and its release of that reference reaches the array, which the thread deletes
    // at the hand-over after the one that frees it. A list the thread is still freeing holds the end
    // back a step or more (young lists wait meanwhile).
    TakeSwept(g_GC.swept, g_GC.youngSwept);
    return GC_HandOverSwept(g_GC.swept, finish);
}

bool GC_CompactWalk(int n, GCStepAllowance& allowance) {
    // Scanning costs a unit per 32 slots, a move one unit; a scan over a long run of full or old slots
    // ends the step like any other work.
    constexpr int32_t kScanSlotsPerUnit = 32;
    QXObjectBase** objects = g_GC.slots.objects;
    uint8_t* generations = g_GC.slots.generations;
    // Both cursors ascend: each object of the collected generations that read reaches slides down to
    // write, the lowest empty slot below it, so the survivors keep their order in the table. Older
    // objects stay where they are; write steps over them.
    int32_t& write = g_GC.compactLow;
    int32_t& read = g_GC.cursor;
    const int32_t last = g_GC.compactHigh;
    int32_t scanned = 0;
    while (read <= last) {
        if (write == read) {
            if (objects[write] != nullptr) ++write;
            ++read;
        } else if (objects[write] != nullptr) {
            ++write;
        } else if (generations[read] > n) { // empty, or older than the collected generations
            ++read;
        } else {
            QXObjectBase* object = objects[read];
            objects[write] = object;
            generations[write] = generations[read];
            objects[read] = nullptr;
            generations[read] = kEmptySlotGeneration;
            object->slotIndex = write;
            g_GC.generations[object->generation].IncludeSlot(write);
            // The hole may keep the bit of a young object freed there: the moved object's own age counts.
            GC_WriteSlotBit(g_GC.madeBits, static_cast<uint32_t>(g_GC.madeBitCount), write,
                            object->creationFrame == g_GC.collectorFrame);
            ++write;
            ++read;
            if (allowance.Spend(1)) break;
            continue;
        }
        if (++scanned == kScanSlotsPerUnit) {
            scanned = 0;
            if (allowance.Spend(1)) break;
        }
    }
    g_GC.rangeLo = write; // allocation keeps out of what compaction has yet to fill or reach
    g_GC.rangeHi = last + 1;
    if (read <= last) return false;
    g_GC.slots.lowestFree = std::min(g_GC.slots.lowestFree, write);
    return true;
}

void GC_BeginCompaction(int n) {
    CollectedUnion(n, g_GC.compactLow, g_GC.compactHigh);
    // The sweep has shrunk the ranges to the survivors: the holes it left below them count too.
    if (g_GC.compactHigh >= 0) g_GC.compactLow = std::min(g_GC.compactLow, g_GC.sweepFirst);
    g_GC.cursor = g_GC.compactLow;
    g_GC.rangeLo = g_GC.compactLow; // allocation keeps out of what compaction has yet to reach
    g_GC.rangeHi = g_GC.compactHigh + 1;
    g_GC.stage = GCStage::Compact;
}

void GC_BeginPromotion(int n) {
    // Taken again after compaction: the walk must reach every object whose remembered-set entries
    // move up with it, those made while compaction ran included.
    CollectedUnion(n, g_GC.promoteFirst, g_GC.promoteLast);
    if (n >= 2) {
        // Generation n-2's set joins n-1's: the smaller goes into the larger, whichever generation
        // each belonged to, a slice a step from now on (a large set inserted at once stalled a step for
        // milliseconds). Below that every target set was just emptied, so each younger set moves up
        // whole by exchanging the two.
        GC_MergeRemembered(INT32_MAX); // an earlier join still under way ends first
        CIncrementalPtrSet*& from = g_GC.generations[n - 2].remembered;
        CIncrementalPtrSet*& to = g_GC.generations[n - 1].remembered;
        if (from != nullptr && from->Count() > 0) {
            if (to == nullptr || to->Count() < from->Count()) std::swap(from, to);
            // The empty set that takes the joined one's place is made first (answered, never raised):
            // without it the join is made at once, and the emptied set stays in its place.
            auto* emptied = from != nullptr ? MakeEmptySet() : nullptr;
            if (emptied != nullptr) {
                g_GC.mergeFrom = from;
                g_GC.mergeInto = n - 1;
                from = emptied;
            } else if (from != nullptr) {
                const MemoryManagerUnraisedScope unraised;
                (void)from->Drain(INT32_MAX, [to](void* member) {
                    if (!to->Add(member)) g_GC.setRefused = g_GC.refused = true;
                });
            }
        }
        for (int g = n - 3; g >= 0; --g)
            std::swap(g_GC.generations[g].remembered, g_GC.generations[g + 1].remembered);
    }
    const int32_t first = g_GC.promoteFirst;
    const int32_t last = g_GC.promoteLast;
    ResetRangesWithin(n, first, last);
    g_GC.stage = GCStage::Promote;
    g_GC.cursor = first;
    g_GC.rangeLo = first; // allocation keeps out of what the walk has yet to reach
    g_GC.rangeHi = last + 1;
}

bool GC_PromoteWalk(int n, GCStepAllowance& allowance) {
    const int32_t last = g_GC.promoteLast;
    while (g_GC.cursor <= last) {
        const int32_t end = std::min(last + 1, (g_GC.cursor & ~31) + 32);
        int64_t units = 4; // a unit per 8 slots, one more per object promoted
        for (int32_t slot = g_GC.cursor; slot < end; ++slot) {
            const int generation = g_GC.slots.generations[slot];
            if (generation > n) continue;
            if (generation < n - 1) {
                QXObjectBase* object = g_GC.slots.objects[slot];
                object->generation = generation + 1;
                g_GC.slots.generations[slot] = static_cast<uint8_t>(generation + 1);
                g_GC.generations[generation + 1].IncludeSlot(slot);
                ++units;
            } else {
                g_GC.generations[generation].IncludeSlot(slot);
            }
        }
        g_GC.cursor = end;
        g_GC.rangeLo = end;
        if (allowance.Spend(units)) break;
    }
    if (g_GC.cursor <= last) return false;
    g_GC.slots.freeCount = 0;
    return true;
}
