// The compiled events of the nine enemy kinds and of the dying robots' smoke.
//
// Patterns (robot_dash.cpp, robot_volley.cpp, robot_walk.cpp, scarecrow.cpp): the dash kinds
// (PUGALO_PRO, obj_ROBOT_MINI_PRO, obj_ROBOT_MINI) rest 30 to 90 steps, dash at the ram and slide to a
// stop; the volley kinds (obj_ROBOT_FLY_BOSS, obj_ROBOT_FLY_INVISABLE, obj_ROBOT_FLY) fire a volley of
// bullets 30 steps apart after each stop before the next dash; the walkers (obj_ROBOT_PRO, obj_ROBOT)
// walk 180 steps in a speed pulse, pause 60 steps, fire one bullet 30 steps into the pause and head
// somewhere inside the zone's 550 x 280 ellipse, or back to its centre; obj_PUGALO stands still and
// bursts into ten puffs when destroyed.
//
// Hits, dying and drawing (robot_hits.cpp, robot_draw.cpp): a kicking ram that is not rebounding, or a
// damage area while the last flash has faded, takes one of robot_health's hits, flashing the robot;
// the hit that finds robot_health at 0 starts the dying, which smokes every 4 steps (2 for the
// invisible flyer) while the glow rises by 0.01 a Draw and ends in an explosion. The ram rebounds from
// every enemy it kicks, the scarecrow included, which wobbles for 20 Draws and goes.
//
// Main thread, inside the frame's event phases.
#pragma once

class CInstance;

#define HC_ROBOT_EVENT(object, event) void kvl_Object_##object##_##event(CInstance* self, CInstance* other);

// The four events of hits, dying and drawing of the eight robot kinds.
#define HC_ROBOT_HIT_EVENTS(object)                                                                          \
    HC_ROBOT_EVENT(object, Alarm_1)                                                                          \
    HC_ROBOT_EVENT(object, Collision_obj_BOOM_mask)                                                          \
    HC_ROBOT_EVENT(object, Collision_obj_RAM)                                                                \
    HC_ROBOT_EVENT(object, Draw_0)

#define HC_ROBOT_DASH_EVENTS(object)                                                                         \
    HC_ROBOT_EVENT(object, Create_0)                                                                         \
    HC_ROBOT_EVENT(object, Alarm_0)                                                                          \
    HC_ROBOT_EVENT(object, Step_0)                                                                           \
    HC_ROBOT_HIT_EVENTS(object)

#define HC_ROBOT_SHOOTING_EVENTS(object)                                                                     \
    HC_ROBOT_DASH_EVENTS(object)                                                                             \
    HC_ROBOT_EVENT(object, Alarm_2)

HC_ROBOT_DASH_EVENTS(PUGALO_PRO)
HC_ROBOT_DASH_EVENTS(obj_ROBOT_MINI_PRO)
HC_ROBOT_DASH_EVENTS(obj_ROBOT_MINI)
HC_ROBOT_SHOOTING_EVENTS(obj_ROBOT_FLY_BOSS)
HC_ROBOT_SHOOTING_EVENTS(obj_ROBOT_FLY_INVISABLE)
HC_ROBOT_SHOOTING_EVENTS(obj_ROBOT_FLY)
HC_ROBOT_SHOOTING_EVENTS(obj_ROBOT_PRO)
HC_ROBOT_SHOOTING_EVENTS(obj_ROBOT)

HC_ROBOT_EVENT(obj_PUGALO, Create_0)
HC_ROBOT_EVENT(obj_PUGALO, Destroy_0)
HC_ROBOT_EVENT(obj_PUGALO, Collision_obj_RAM)
HC_ROBOT_EVENT(obj_PUGALO, Draw_0)

HC_ROBOT_EVENT(obj_ROBOT_dead_trail, Create_0)
HC_ROBOT_EVENT(obj_ROBOT_dead_trail, Other_7)

#undef HC_ROBOT_SHOOTING_EVENTS
#undef HC_ROBOT_DASH_EVENTS
#undef HC_ROBOT_HIT_EVENTS
#undef HC_ROBOT_EVENT
