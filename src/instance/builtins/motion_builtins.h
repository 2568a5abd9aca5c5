// The motion and path built-ins of the game family, in three runs of its order (the family puts other
// names between them).
//
// Each moves self. The snap, contact, outside and bounce forms raise "current self is not an instance"
// for a self that is not one (the others then do nothing); move_wrap and move_random do nothing without
// a current room. The solid forms count only solid instances as obstacles, the all forms every
// instance. Angles are degrees counter-clockwise with y down: a step in direction d is (cos d, -sin d).
#pragma once

#include "runtime/registries/code_function.h"

class QXObjectBase;
struct RValue;

// move_random 2.
void Motion_InitRandomFunctions();
// move_snap 2, move_towards_point 3, move_contact_solid 2, move_contact_all 2, move_outside_solid 2,
// move_outside_all 2, move_and_collide 5, move_bounce_solid 1, move_bounce_all 1, move_wrap 3,
// motion_set 2, motion_add 2.
void Motion_InitFunctions();
// path_start 4, path_end 0.
void Motion_InitPathFunctions();

// move_and_collide (dx, dy, object [, iterations [, x offset, y offset [, max x move, max y move]]])
// (move_and_collide.cpp): moves self by up to (dx, dy) in `iterations` steps, sliding along what it
// meets, and answers an array of references to the distinct instances met, in the order first met.
void F_MoveAndCollide(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
