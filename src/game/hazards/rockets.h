// The six rockets: obj_ROCKET_left (23) and obj_ROCKET_right (24), which the levels launch from beyond
// the room's edges, the room-placed obj_ROCKET_left_PRO (26) and obj_ROCKET_right_PRO (25), and the
// room-placed obj_ROCKET_top (3) and obj_ROCKET_down (2). The compiled events of the family.
//
// A rocket's Create event sets its depth (-y; top and down: -x), its hspeed (choose (4, 6), negated
// for the left-moving left, left PRO and top) and its animation speed (0.2; PRO: 0.01). The Step of the
// left-moving left and left PRO deactivates them once x < -300, that of the right-moving ones once
// x > 2220 (strict, within the comparison epsilon); top and down never leave. A rocket destroys itself
// on touching the ram or a rocket of the kinds it reacts to (left, right and PRO: left and right; top
// and down: top and down); obj_ROCKET_down first destroys the ram through a `with` on the ram's id.
// Every Destroy event leaves an explosion (obj_BOOM) at the rocket's position. Left and right draw a
// black shadow at alpha 0.2 under their sprite (21, 20); the others only their sprite (22, 23, 17, 19).
// Main thread, inside the frame's event phases.
#pragma once

class CInstance;

#define HC_ROCKET_EVENTS(member)                                                                             \
    void kvl_Object_##member##_Create_0(CInstance* self, CInstance* other);                                  \
    void kvl_Object_##member##_Destroy_0(CInstance* self, CInstance* other);                                 \
    void kvl_Object_##member##_Draw_0(CInstance* self, CInstance* other);                                    \
    void kvl_Object_##member##_Collision_obj_RAM(CInstance* self, CInstance* other);
HC_ROCKET_EVENTS(obj_ROCKET_left)
HC_ROCKET_EVENTS(obj_ROCKET_right)
HC_ROCKET_EVENTS(obj_ROCKET_left_PRO)
HC_ROCKET_EVENTS(obj_ROCKET_right_PRO)
HC_ROCKET_EVENTS(obj_ROCKET_top)
HC_ROCKET_EVENTS(obj_ROCKET_down)
#undef HC_ROCKET_EVENTS

// The Step and the collisions with the other rockets of the side-flying members.
#define HC_SIDE_ROCKET_EVENTS(member)                                                                        \
    void kvl_Object_##member##_Step_0(CInstance* self, CInstance* other);                                    \
    void kvl_Object_##member##_Collision_obj_ROCKET_left(CInstance* self, CInstance* other);                 \
    void kvl_Object_##member##_Collision_obj_ROCKET_right(CInstance* self, CInstance* other);
HC_SIDE_ROCKET_EVENTS(obj_ROCKET_left)
HC_SIDE_ROCKET_EVENTS(obj_ROCKET_right)
HC_SIDE_ROCKET_EVENTS(obj_ROCKET_left_PRO)
HC_SIDE_ROCKET_EVENTS(obj_ROCKET_right_PRO)
#undef HC_SIDE_ROCKET_EVENTS

// The collisions with each other of the members that fly along the top and the bottom.
void kvl_Object_obj_ROCKET_top_Collision_obj_ROCKET_top(CInstance* self, CInstance* other);
void kvl_Object_obj_ROCKET_top_Collision_obj_ROCKET_down(CInstance* self, CInstance* other);
void kvl_Object_obj_ROCKET_down_Collision_obj_ROCKET_top(CInstance* self, CInstance* other);
void kvl_Object_obj_ROCKET_down_Collision_obj_ROCKET_down(CInstance* self, CInstance* other);
