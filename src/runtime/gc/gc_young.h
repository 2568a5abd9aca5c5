// Young collections nested in a pass. While a pass spans frames, the generation-0 objects made since
// it started are collected by small passes that each mark whole within one step, so that young garbage
// does not wait for the pass to end. Freeing what marking left unreached stops at a time limit; the
// rest stays in place, unreachable, for the next young collection, due at the next step. Nested in a
// pass of generation 1 or above they raise their survivors to generation 1, so that each costs what
// was made since the previous one; nested in a pass of generation 0 (a few steps long) they leave them
// young. The objects made since the last pass started are collected once more just before a pass of
// generation 1 or above starts, which would otherwise own them until its end; when that collection
// stops at its time limit, the pass starts a step later, after one more that frees them all.
//
// A nested pass leaves the pass it runs in ("the older pass") as it found it: it marks with its own
// bitmap, work list and queued flag and never stamps an object (the older pass's barrier reads "black"
// from the stamp). It collects only the objects it may free: generation 0, made since the older pass
// started, outside the range the older pass still owns (none while it compacts; while it promotes, the
// slots it has yet to reach). Everything else is never traversed; instead the write barrier keeps every such young object
// stored into any other object (older, or young from before the pass, which the older pass may free
// later: its release of a counted array reaches the array), from the start of a pass until the start
// of the next, so that the collection before a pass needs neither generation 0's remembered set nor
// the objects it holds. The roots are that kept set, the engine roots and the young objects on the
// pass's work list (which the pass will read).
#pragma once

class QXObjectBase;

// Called at the start of each step: runs a nested young collection when one is due (a pass is in
// progress and enough objects were made since the last one, or a few steps went by with some made).
// What nested collections freed goes to the "GC Thread", in a list of their own, as soon as the thread
// is idle, unless the older pass is about to need the thread: at the end of its marking and at the end
// of its sweep (whose list takes a young list still waiting along with it).
void GC_YoungStep();

// Before a stepped pass of generation >= 1 starts: a young collection whole within the step, so that
// the young garbage of the moment does not wait for the end of the pass, which owns the young objects
// there are when it starts. It takes the objects made since the last pass started (its roots as
// above), or, when the kept set has missed stores (no pass since the generations were reset, or a
// store while the collector was off), all of generation 0 from its remembered set. Either way the
// survivors stay young, the pass's. With mayStop set its sweep may stop at its time limit. Answers
// whether it freed every unreachable object (else the caller puts the pass's start off a step).
bool GC_YoungBeforePass(bool mayStop);

// Whether a young collection may free the object now.
bool GC_YoungCollectable(const QXObjectBase* object);

// The nested forms of GC_QueueForMark and of the test of QXObjectBase::MarkBegin, used while nested
// marking runs (g_GC.youngMarking). Visit answers whether the object is marked now.
void GC_YoungQueue(QXObjectBase* object, bool forced);
bool GC_YoungVisit(QXObjectBase* object, bool forced);

// The write barrier's note of a collectable object stored into one that is not.
void GC_YoungKeep(QXObjectBase* object);
// Drops an object ended explicitly from the kept set (main thread, objects with a slot).
void GC_YoungForget(QXObjectBase* object);
// Empties the kept set (when a pass starts).
void GC_YoungForgetKept();
// Frees the lists the young sweep keeps between collections (between collections only): the next one
// grows them from nothing.
void GC_YoungFreeLists();
