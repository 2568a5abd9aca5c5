// The collision-event phase: after the moved instances are refreshed in the collision tree, each
// instance of the collision-event queue searches the tree with its box and pairs with the
// candidates whose objects have a Collision event for each other (either way); then every pair
// found runs its two Collision events, solid instances being put back where they were.
//
// Each instance is handled as self at most once per phase (its collision stamp), so a pair is found
// once. An instance made during the phase (by game code that the refresh of the moved boxes runs)
// takes no part in it: it stays queued for the next phase. A performed pair queues its passive
// partner, so a pair that stays in contact is found again next step; an instance with an animated
// precise mask is queued again even when it does not move.
#pragma once

#include "base/numbers/counters.h"

#include <cstdint>

class CInstance;

// The counter of the phases' collision stamps (tests set it).
CIdCounter& Collision_Stamps();

// The collision-event phase of a step.
void Collision_HandleEvents();
// Runs one pair: nothing unless the two collide (boxes as they are) and neither is deactivated.
// Queues other for collision events; when either is solid both go back to their previous positions
// (and path positions) first; then self's Collision event for other's object with other as other,
// and other's for self's object with self as other (unless the first left other not live); when
// either is solid afterwards both advance by their paths and speeds and go back again if that makes
// them collide.
void Collision_PerformPair(CInstance* self, CInstance* other);
// The tree visitor of the phase: appends (self, candidate) when the candidate is another instance not
// yet handled as self in this phase, nor made during it, and either object has a Collision event for
// the other. Always answers true.
bool Collision_PairVisitor(CInstance* candidate, CInstance* self);
