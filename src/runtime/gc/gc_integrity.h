// The collector's integrity family ("collector"): the slot table against the objects it holds and its
// counts, the bitmaps and generation ranges that must cover every slot, the lists the collector keeps
// against their capacities, the remembered and kept sets (live objects of the right generations only),
// and, walking from the roots, that every reachable object is tracked (or was made untracked) and that
// every reference from an older object to a younger one is on record where the write barrier puts it.
// A pass may be in progress between frames: ranges are not checked over the slots a walk of the pass
// has yet to reach, and the sets are not held to the barrier's rule while a refusal has left them to be
// rebuilt. Record ids are slot-table indices (-1: the collector as a whole).
#pragma once

class IntegrityReport;

void GC_CheckIntegrity(IntegrityReport& report);
