/*
 * Compares the collector's own records with each other, then with the objects reachable from its
 * roots, and files each mismatch in the IntegrityReport. The slot table goes first, and if its
 * lists are missing the check ends there, because the later steps index them. Ranges and lists
 * follow, read straight from g_GC. One GCIntegrityView then serves the last two steps: the set
 * check looks members up by address, and the reachability walk calls back into ReachabilityCheck
 * for the references it finds. The collector must be at rest between frames, though a pass may be
 * half done.
 */
#include "runtime/gc/gc_integrity.h"

#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager.h"
#include "runtime/gc/gc_integrity_view.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_young.h"
#include "runtime/values/qx_object.h"

#include <unordered_set>

namespace {

// False when the table's lists are missing: nothing more of the collector can be read.
bool CheckSlotTable(IntegrityReport& report) {
    const GCSlotTable& table = g_GC.slots;
    // Null lists are accepted only at capacity 0, where the loops over the slots have nothing to
    // read.
    if (table.capacity < 0 || (table.capacity > 0 && (table.objects == nullptr || table.freeStack == nullptr ||
                                                        table.generations == nullptr))) {
        report.Broken(-1, "slot table of capacity %d without its lists", table.capacity);
        return false;
    }
    if (table.liveCount < 0 || table.liveCount > table.capacity)
        report.Broken(-1, "slot table live count %d outside its capacity %d", table.liveCount, table.capacity);
    if (table.freeCount < 0 || table.freeCount > table.capacity)
        report.Broken(-1, "free-slot stack count %d above its capacity %d", table.freeCount, table.capacity);
    // The second bound matters when freeCount has just been reported as too large: the loop still
    // stops after capacity entries.
    for (int32_t i = 0; i < table.freeCount && i < table.capacity; ++i)
        if (table.freeStack[i] < 0 || table.freeStack[i] >= table.capacity)
            report.Broken(-1, "free-slot stack entry %d is %d, outside the table", i, table.freeStack[i]);
    // Recounts the occupied slots, so that liveCount is compared with the table itself.
    int32_t held = 0;
    for (int32_t slot = 0; slot < table.capacity; ++slot) {
        const QXObjectBase* object = table.objects[slot];
        const uint8_t generation = table.generations[slot];
        if (object == nullptr) {
            // The generation list is read apart from the object list, so an empty slot must carry
            // the empty mark or it would pass for an object of that generation.
            if (generation != kEmptySlotGeneration)
                report.Broken(slot, "empty slot noted as generation %d", generation);
            continue;
        }
        ++held;
        // An object has a single slot index, so one held in two slots fails here at least once:
        // with index 7 in slots 7 and 9, slot 9 is reported. The view keeps only the first slot of
        // such an object.
        if (object->slotIndex != slot)
            report.Broken(slot, "object in the slot holds slot index %d", object->slotIndex);
        // The object's own generation is tested first, so a value outside 0 to 4 gives one report
        // and not a second for differing from the noted one.
        if (object->generation < 0 || object->generation >= kGCGenerations)
            report.Broken(slot, "object of generation %d", object->generation);
        else if (generation != object->generation)
            report.Broken(slot, "slot noted as generation %d holds an object of generation %d", generation,
                          object->generation);
        // An occupied slot needs a bit in both bitmaps. With 64 bits, slots 0 to 63 are covered
        // and slot 64 is reported.
        if (slot >= g_GC.markBitCount || slot >= g_GC.madeBitCount)
            report.Broken(slot, "slot beyond the mark bitmap (%d bits) or the made bitmap (%d bits)",
                          g_GC.markBitCount, g_GC.madeBitCount);
    }
    // The generation list is longer than the table, up to the padded size. The extra entries must
    // read as empty, since no object stands behind them.
    for (int32_t slot = table.capacity; slot < GCSlotTable::PaddedSize(table.capacity); ++slot)
        if (table.generations[slot] != kEmptySlotGeneration)
            report.Broken(slot, "padding past the table noted as generation %d", table.generations[slot]);
    if (held != table.liveCount)
        report.Broken(-1, "slot table live count %d, %d slots hold objects", table.liveCount, held);
    // The answer is true even when faults were reported: wrong counts or entries do not end the
    // check, only missing lists do.
    return true;
}

// The slots that a walk of the pass in progress (the sweep, compaction, promotion) has yet to reach:
// their generations' ranges are rebuilt as it passes them.
bool AwaitsWalk(int32_t slot) {
    // Marking and dispose calls leave the ranges to be checked in full. In the later stages the
    // half-open range is exempt: for [100, 200), slot 100 is skipped and slot 200 is still
    // checked.
    return g_GC.passInProgress && g_GC.stage != GCStage::Mark && g_GC.stage != GCStage::Dispose &&
           slot >= g_GC.rangeLo && slot < g_GC.rangeHi;
}

// Reports only objects lying outside their generation's range; a range wider than its objects
// passes. A reset range (lowest INT32_MAX, highest -1) contains no slot, so any object checked
// against it is reported.
void CheckRanges(IntegrityReport& report) {
    const GCSlotTable& table = g_GC.slots;
    for (int32_t slot = 0; slot < table.capacity; ++slot) {
        const uint8_t generation = table.generations[slot];
        // A noted generation of 5 or more would index past the generation records. CheckSlotTable
        // has already reported it for an occupied slot.
        if (table.objects[slot] == nullptr || generation >= kGCGenerations || AwaitsWalk(slot)) continue;
        const GCGeneration& record = g_GC.generations[generation];
        if (slot < record.lowestSlot || slot > record.highestSlot)
            report.Broken(slot, "object of generation %d outside its generation's slot range [%d, %d]", generation,
                          record.lowestSlot, record.highestSlot);
    }
}

void CheckLists(IntegrityReport& report) {
    const auto bits = [&report](const char* name, const uint32_t* words, int32_t count) {
        // The bitmaps are kept in 32-bit words, so 96 bits pass and 100 do not. A bitmap of 0 bits
        // needs no words.
        if (count < 0 || count % 32 != 0 || (count > 0 && words == nullptr))
            report.Broken(-1, "%s bitmap of %d bits without its words, or not whole words", name, count);
    };
    bits("mark", g_GC.markBits, g_GC.markBitCount);
    bits("made", g_GC.madeBits, g_GC.madeBitCount);
    bits("young", g_GC.youngBits, g_GC.youngBitCount);
    const auto list = [&report](const char* name, const void* items, int32_t count, int32_t capacity) {
        // A list that has never grown, with count 0, capacity 0 and no items, passes.
        if (count < 0 || count > capacity || (count > 0 && items == nullptr))
            report.Broken(-1, "%s: count %d above its capacity %d or without its items", name, count, capacity);
    };
    list("swept list", g_GC.swept.objects, g_GC.swept.count, g_GC.swept.capacity);
    list("young swept list", g_GC.youngSwept.objects, g_GC.youngSwept.count, g_GC.youngSwept.capacity);
    list("owner stack", g_GC.owners, g_GC.ownerCount, g_GC.ownerCapacity);
    list("young work list", g_GC.youngWork, g_GC.youngWorkCount, g_GC.youngWorkCapacity);
    list("young grey list", g_GC.greyYoung, g_GC.greyYoungCount, g_GC.greyYoungCapacity);
    for (int g = 0; g < kGCGenerations; ++g) {
        const GCGeneration& record = g_GC.generations[g];
        if (record.rootCount > record.rootCapacity || (record.rootCount > 0 && record.roots == nullptr))
            report.Broken(-1, "generation %d root list: count %u above its capacity %u", g, record.rootCount,
                          record.rootCapacity);
    }
    // A position equal to the count is a work list fully consumed, which is valid.
    if (g_GC.work.Position() > g_GC.work.Count())
        report.Broken(-1, "mark work list position %d past its count %d", g_GC.work.Position(), g_GC.work.Count());
    // Nothing runs between frames: every push has been popped.
    if (g_GC.ownerCount != 0 || g_GC.ownersSkipped != 0)
        report.Broken(-1, "owner stack holds %d owners (%d skipped) at rest", g_GC.ownerCount, g_GC.ownersSkipped);
    if (g_GC.passInProgress) {
        // The upper bound is exclusive, so it may equal the capacity, and equal bounds are an
        // empty range.
        if (g_GC.passGeneration < 0 || g_GC.passGeneration >= kGCGenerations || g_GC.rangeLo > g_GC.rangeHi ||
            g_GC.rangeHi > g_GC.slots.capacity)
            report.Broken(-1, "pass of generation %d over [%d, %d) in a table of %d slots", g_GC.passGeneration,
                          g_GC.rangeLo, g_GC.rangeHi, g_GC.slots.capacity);
    } else if (g_GC.rangeLo != 0 || g_GC.rangeHi != 0 || g_GC.highestToMark != kGCGenerations) {
        // At rest the range is [0, 0), which contains no slot, and highestToMark is 5, one above
        // the oldest generation, 4.
        report.Broken(-1, "no pass in progress, yet a range [%d, %d) is collected up to generation %d",
                      g_GC.rangeLo, g_GC.rangeHi, g_GC.highestToMark);
    }
}

// Whether the member of a set that the table does not hold may be there: the global object (generation
// 4 remembers it whatever its own generation) or an object made untracked.
bool UntrackedMemberAllowed(const void* member) {
    if (member == g_GC.globalObject) return true;
    // This reads the member itself, so its memory must still be valid. Members that the sweep will
    // free are sorted out by address before this is called.
    return (static_cast<const QXObjectBase*>(member)->flags & OBJECT_UNTRACKED) != 0;
}

void CheckSets(IntegrityReport& report, const GCIntegrityView& view) {
    // A generation of -1 stands for a set tied to none: the rules that compare generations are
    // then skipped, while membership and count are still checked.
    const auto check = [&](CIncrementalPtrSet* set, int g, const char* name) {
        if (set == nullptr) return;
        int32_t members = 0;
        set->ForEach([&](CPtrSet::Element& entry) {
            ++members;
            const int32_t slot = view.SlotOf(entry.value);
            if (slot < 0) {
                // SlotOf answers -1 for condemned objects as well, so they are told apart here. In
                // a pass of generation 2, the sets of generations 0 and 1 may still hold one, but
                // those of 2 and above may not.
                if (view.Condemned(entry.value)) {
                    // The sweep in progress takes it out of the sets below the collected generation only.
                    if (g >= g_GC.passGeneration && g >= 0)
                        report.Broken(-1, "%s of generation %d holds an object the sweep will free", name, g);
                } else if (!UntrackedMemberAllowed(entry.value)) {
                    report.Broken(-1, "%s of generation %d holds an object the slot table does not hold", name, g);
                }
                return;
            }
            // A set holds objects of its own generation or older ones: in the set of generation 1
            // an object of generation 3 is fine, one of generation 0 is not. The settled
            // generation is used because an object awaiting the promotion walk already counts as
            // one older.
            if (g >= 0 && view.SettledGeneration(slot) < g)
                report.Broken(slot, "%s of generation %d holds an object of generation %d", name, g,
                              view.SettledGeneration(slot));
        });
        if (members != set->Count())
            report.Broken(-1, "%s of generation %d counts %d members, holds %d", name, g, set->Count(), members);
    };
    for (int g = 0; g < kGCGenerations; ++g)
        check(g_GC.generations[g].remembered, g, "remembered set");
    if (g_GC.mergeFrom != nullptr && (g_GC.mergeInto < 0 || g_GC.mergeInto >= kGCGenerations))
        report.Broken(-1, "a remembered set being joined to generation %d", g_GC.mergeInto);
    // While two sets are being joined, the members not yet moved are held to the rules of the
    // generation they are going to.
    check(g_GC.mergeFrom, g_GC.mergeInto, "remembered set being joined");
    check(g_GC.youngKept, -1, "young kept set");
}

// The reachable objects, and the references among them that the write barrier must have put on record.
class ReachabilityCheck : public GCReachableVisitor {
  public:
    ReachabilityCheck(IntegrityReport& report, const GCIntegrityView& view) : m_report(report), m_view(view) {
        GCGeneration roots;
        GC_CollectEngineRoots(roots);
        for (uint32_t i = 0; i < roots.rootCount; ++i)
            m_engineRoots.insert(roots.roots[i]);
        // GCGeneration has no destructor, so the root array is freed by hand once its pointers are
        // copied into the hash set.
        MemoryManager_Free(roots.roots);
        // A refused set member leaves the sets short until a pass of every generation rebuilds them.
        m_setsWhole = !g_GC.setRefused && !g_GC.setsRebuilding;
    }

    void Reached(QXObjectBase*, int32_t) override {}

    // The lost object is not read. The slot is -1 when it was entered straight from a root or a
    // set, or when its holder is untracked; the report then concerns the collector as a whole.
    void Lost(QXObjectBase*, int32_t holderSlot, QXObjectBase*) override {
        m_report.Broken(holderSlot, "reachable object references an object the slot table no longer holds");
    }

    void Reference(QXObjectBase* holder, int32_t holderSlot, QXObjectBase* target, int32_t targetSlot) override {
        // Without a slot on both sides there are no two generations to compare. A lost target also
        // arrives here first with slot -1, so it is reported once, by Lost.
        if (holderSlot < 0 || targetSlot < 0 || !m_setsWhole) return;
        // Engine roots are marked by every collection: what they hold needs no record.
        if (m_engineRoots.count(holder) != 0) return;
        const int holderGeneration = m_view.SettledGeneration(holderSlot);
        const int targetGeneration = m_view.SettledGeneration(targetSlot);
        // For a holder of generation 3 and a target of generation 1, set 1 must hold the target
        // and set 2 the holder, so that collecting either generation starts from something that
        // leads to the target. For neighbouring generations the loop below does not run and the
        // target's entry is enough.
        if (holderGeneration > targetGeneration) {
            if (!Remembers(targetGeneration, target))
                m_report.Broken(holderSlot,
                                "generation %d object references #%d of generation %d, which that generation's "
                                "remembered set lacks",
                                holderGeneration, targetSlot, targetGeneration);
            for (int g = targetGeneration + 1; g < holderGeneration; ++g)
                if (!Remembers(g, holder))
                    m_report.Broken(holderSlot,
                                    "generation %d object references #%d of generation %d, and generation %d's "
                                    "remembered set lacks it",
                                    holderGeneration, targetSlot, targetGeneration, g);
        }
        // This also covers a holder of generation 0, for which the remembered sets record nothing.
        // If a young collection may free the target but not the holder, only the kept set tells it
        // that the target is in use; a missing set counts as lacking it.
        if (targetGeneration == 0 && g_GC.youngTracking && GC_YoungCollectable(target) &&
            !GC_YoungCollectable(holder) && (g_GC.youngKept == nullptr || g_GC.youngKept->Find(target) == nullptr))
            m_report.Broken(holderSlot,
                            "object of kind %d made in collector frame %u references the young object #%d of "
                            "kind %d, which the young kept set lacks (pass of generation %d in stage %d over "
                            "[%d, %d))",
                            holder->objectKind, holder->creationFrame, targetSlot, target->objectKind,
                            g_GC.passGeneration, static_cast<int>(g_GC.stage), g_GC.rangeLo, g_GC.rangeHi);
    }

  private:
    static bool Remembers(int generation, const void* object) {
        const CIncrementalPtrSet* set = g_GC.generations[generation].remembered;
        if (set != nullptr && set->Find(object) != nullptr) return true;
        // During a join a member may still be in the set being emptied, so finding it in either
        // one is enough.
        return generation == g_GC.mergeInto && g_GC.mergeFrom != nullptr && g_GC.mergeFrom->Find(object) != nullptr;
    }

    IntegrityReport& m_report;
    const GCIntegrityView& m_view;
    // Addresses to compare with only; nothing is read through them.
    std::unordered_set<const void*> m_engineRoots;
    bool m_setsWhole = true;
};

} // namespace

void GC_CheckIntegrity(IntegrityReport& report) {
    if (!CheckSlotTable(report)) return;
    CheckRanges(report);
    CheckLists(report);
    // The index is built once from the table as it stands, so objects must not be added or freed
    // until the walk below has ended.
    const GCIntegrityView view;
    CheckSets(report, view);
    ReachabilityCheck reachability(report, view);
    view.WalkReachable(reachability);
}
