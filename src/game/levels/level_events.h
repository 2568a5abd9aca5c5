// The 22 level objects obj_LEVEL_1 .. obj_LEVEL_22: their compiled events, each bound under its own
// name, all running over the tables of level_table.h.
//
// Create arms the level's timer (alarm 0 and D = 0) where it has one, spawns its enemies in table order
// (an offset point reads the level's own x and y just before its spawn) and plays the level-start sound
// 3 (level 20 plays none). Step destroys the level on the first step in which none of its tested
// objects exists (a dying enemy still exists). Alarm 0, while D < the limit, re-arms the period, sends
// one hazard and raises D; at the limit levels 4 and 6 destroy themselves and the others let the timer
// stop. Destroy creates, at the first obj_ZONE's position, token 26 + n (level 22: obj_END); a missing
// zone raises "Unable to find any instance for object index '10' name 'obj_ZONE'". Main thread, inside
// the frame's event phases.
#pragma once

class CInstance;

// Calls X(n) for each level n, 1 to 22; for the levels with a Step event; for those with Alarm 0.
#define HC_FOR_EACH_LEVEL(X)                                                                                 \
    X(1)                                                                                                     \
    X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19)      \
        X(20) X(21) X(22)
#define HC_FOR_EACH_LEVEL_WITH_STEP(X)                                                                       \
    X(1)                                                                                                     \
    X(2) X(3) X(5) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21)    \
        X(22)
#define HC_FOR_EACH_LEVEL_WITH_ALARM(X) X(4) X(6) X(10) X(14) X(18) X(19) X(20)

#define HC_LEVEL_EVENTS(n)                                                                                   \
    void kvl_Object_obj_LEVEL_##n##_Create_0(CInstance* self, CInstance* other);                             \
    void kvl_Object_obj_LEVEL_##n##_Destroy_0(CInstance* self, CInstance* other);
HC_FOR_EACH_LEVEL(HC_LEVEL_EVENTS)
#undef HC_LEVEL_EVENTS
#define HC_LEVEL_STEP(n) void kvl_Object_obj_LEVEL_##n##_Step_0(CInstance* self, CInstance* other);
HC_FOR_EACH_LEVEL_WITH_STEP(HC_LEVEL_STEP)
#undef HC_LEVEL_STEP
#define HC_LEVEL_ALARM(n) void kvl_Object_obj_LEVEL_##n##_Alarm_0(CInstance* self, CInstance* other);
HC_FOR_EACH_LEVEL_WITH_ALARM(HC_LEVEL_ALARM)
#undef HC_LEVEL_ALARM
