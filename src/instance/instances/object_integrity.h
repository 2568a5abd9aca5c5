// The "objects" family of the integrity check: the object table and each object's links.
#pragma once

class IntegrityReport;

// Reports every broken rule: an object is filed under its own index; its parent link is the object of its
// parent index, which lists it among its children, and every child it lists names it as parent; the parent
// links run in no cycle; each instance list's links lead back, its tail is its last node and its count its
// length; the own list holds only instances of exactly this object and the all-instance list instances of
// it or a descendant, each once, none of them deactivated, on a deactivated list or taken out of the
// engine's lists (a dead one waits there for the purge). Within a phase, an instance on the pending lists
// is taken as its changes leave it until the phase ends: one changed to another object is held by the
// lists of the object it was changed from, one deactivated stays listed while it is on the active list.
void Object_CheckIntegrity(IntegrityReport& report);
