// Young collections nested in an older pass. While a pass of generation 1 or above spans frames, the
// generation-0 objects outside its slot range (made since it started, or left behind by its sweep)
// are collected by small passes that each run whole within one step, so that young garbage does not
// wait for the older pass to end.
//
// A nested pass leaves the older one as it found it: it marks with its own bitmap, work list and
// queued flag and never stamps an object (the older pass's barrier reads "black" from the stamp); it
// frees nothing inside the older range. Its roots are the engine roots, the global object, generation
// 0's remembered set, the generation-0 objects on the older pass's work list (which the older pass
// will read) and every generation-0 object inside the older range: those are the older pass's to
// judge, and until it frees them their contents are still read (the release of a counted array held
// by one reaches the array), so nothing they hold may go first.
#pragma once

class QXObjectBase;

// Called at the start of each step: runs a nested young collection when one is due (a pass of
// generation >= 1 is in progress and enough objects were made since the last one, or a few steps
// went by with some made). What nested collections freed goes to the "GC Thread" as soon as the
// older pass lets it (no list pending, the older pass not past marking and before the end of its
// sweep, which publishes the list itself).
void GC_YoungStep();

// The nested forms of GC_QueueForMark and of the test of QXObjectBase::MarkBegin, used while nested
// marking runs (g_GC.youngMarking). Visit answers whether the object is marked now.
void GC_YoungQueue(QXObjectBase* object, bool forced);
bool GC_YoungVisit(QXObjectBase* object, bool forced);
