// The player's ram and what completes it: obj_RAM (6), obj_RAM_dead (7), the two trails (8, 9) and
// the play zone (10). Main thread, inside the frame's event phases.
//
// The ram drifts towards the mouse (speed = its box's distance to the mouse / 20, none within 10 px),
// and a left press kicks it (speed + 20, then 1 less a step) once 31 Steps have run since its creation;
// a rebound set by an enemy (bounce 1, direction reversed) loses 2 a step. Its Step leans view 0's
// camera a quarter of the way from (960, 540) towards the mouse, jittered by the global view_shake,
// which it lowers by 1 a step. Alarms 0 and 1 (first after 10 steps, then every 4) leave a dust trail
// while drifting faster than 10 and a kick trail while kicking faster than 10. Touching a rocket placed
// in the room, a laser or a damage area destroys it; its Destroy event leaves a dead ram sliding back
// the way it came. Escape restarts the game.
//
// The dead ram slides from speed 8, losing 0.1 a step; once stopped (dead = 1) its Draw GUI fades the
// whole 1920 x 1080 GUI area to white by 0.01 a frame and then restarts the game. The trails play their
// sprite once and vanish (the dust puff rising 1, 2 or 3 px a step). The zone creates an explosion at
// the ram on every Step in which the ram's box no longer meets the 1500 x 960 ellipse around the zone.
#pragma once

class CInstance;

void kvl_Object_obj_RAM_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Destroy_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Alarm_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Alarm_1(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Step_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Collision_obj_ROCKET_down(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Collision_obj_ROCKET_top(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Collision_obj_LAZER(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Collision_obj_BOOM_mask(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Mouse_53(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_Draw_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_KeyPress_27(CInstance* self, CInstance* other);

void kvl_Object_obj_RAM_dead_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_dead_Step_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_dead_Draw_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_dead_Draw_64(CInstance* self, CInstance* other);

void kvl_Object_obj_RAM_kick_trail_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_kick_trail_Other_7(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_trail_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_RAM_trail_Other_7(CInstance* self, CInstance* other);

void kvl_Object_obj_ZONE_Step_0(CInstance* self, CInstance* other);
void kvl_Object_obj_ZONE_Draw_0(CInstance* self, CInstance* other);
