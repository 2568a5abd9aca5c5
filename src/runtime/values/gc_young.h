// Young collections nested in an older pass. While a pass of generation 1 or above spans frames, the
// generation-0 objects made since it started (the young garbage there is when it starts goes just
// before) are collected by small passes that each run whole within
// one step, so that young garbage does not wait for the older pass to end. Survivors go up to
// generation 1, so that each young collection costs what was made since the previous one.
//
// A nested pass leaves the older one as it found it: it marks with its own bitmap, work list and
// queued flag and never stamps an object (the older pass's barrier reads "black" from the stamp). It
// collects only the objects it may free: generation 0, made since the older pass started, outside the
// range the older pass still owns (none while it compacts; while it promotes, the slots it has yet to
// reach). Everything else is never traversed; instead the write barrier keeps every such young object
// stored into any other object (older, or young from before the pass, which the older pass may free
// later: its release of a counted array reaches the array). The roots are that kept set, the engine
// roots and the young objects on the older pass's work list (which the older pass will read).
#pragma once

class QXObjectBase;

// Called at the start of each step: runs a nested young collection when one is due (a pass of
// generation >= 1 is in progress and enough objects were made since the last one, or a few steps
// went by with some made). What nested collections freed goes to the "GC Thread" as soon as the
// older pass lets it: when no list is pending and the older pass is neither about to end its marking
// (it waits for the thread then) nor between the end of its marking and the end of its sweep (which
// publishes the list itself, nested garbage included).
void GC_YoungStep();

// Before a stepped pass of generation >= 1 starts: a young collection of all of generation 0 (roots:
// its remembered set and the engine roots), whole within the step, so that the young garbage of the
// moment does not wait for the end of the pass, which owns the young objects there are when it starts.
void GC_YoungBeforePass();

// Whether a nested pass may free the object (when a pass of generation >= 1 is in progress).
bool GC_YoungCollectable(const QXObjectBase* object);

// The nested forms of GC_QueueForMark and of the test of QXObjectBase::MarkBegin, used while nested
// marking runs (g_GC.youngMarking). Visit answers whether the object is marked now.
void GC_YoungQueue(QXObjectBase* object, bool forced);
bool GC_YoungVisit(QXObjectBase* object, bool forced);

// The write barrier's note of a collectable object stored into one that is not.
void GC_YoungKeep(QXObjectBase* object);
// Drops an object ended explicitly from the kept set (main thread, objects with a slot).
void GC_YoungForget(QXObjectBase* object);
// Empties the kept set (at the end of a pass).
void GC_YoungForgetKept();
