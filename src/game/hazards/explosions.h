// The explosion obj_BOOM (21), its damage area obj_BOOM_mask (5) and the smoke of a dying robot
// obj_ROBOT_dead_trail (20): the compiled events of the three short-lived effect objects. None has a
// Draw event; the engine draws each with its object's sprite.
//
// An explosion sets its depth from y, animates at 0.2, resets the global view_shake to 20 (several in
// one step do not add up), lays its damage area at its own position, plays sound 2 and destroys itself
// when its animation ends. The damage area lives 10 steps (alarm 0); whatever touches it reacts through
// its own collision event. The smoke sits at depth -2000, animates at 0.2, rises at 1, 2 or 3 pixels a
// step (chosen with equal chance) and goes when its animation ends. Main thread, inside the frame's
// event phases.
#pragma once

class CInstance;

void kvl_Object_obj_BOOM_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_BOOM_Other_7(CInstance* self, CInstance* other);
void kvl_Object_obj_BOOM_mask_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_BOOM_mask_Alarm_0(CInstance* self, CInstance* other);
void kvl_Object_obj_ROBOT_dead_trail_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_ROBOT_dead_trail_Other_7(CInstance* self, CInstance* other);
