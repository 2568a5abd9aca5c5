// The script objects' integrity family ("script objects"), reached through the collector's slot table: an
// object's dense values within their capacity, its slot map's count against the entries it holds (each
// a value slot, each found again by its id), its weak references listed where the collector clears them
// (each aimed back at it, the object among the collector's weak targets, and each weak reference's
// target listing it), the root container's set, and the recycle lists (objects that hold no slot, of the
// list's kind, emptied). Record ids are slot-table indices (-1: an object without one, or a list).
#pragma once

class IntegrityReport;

void QXObject_CheckIntegrity(IntegrityReport& report);
