/*
 * Runs an explosion as two instances: a visible blast and a separate damage area. The blast's
 * Create event sets up the effect and places the area, after which the two live and end
 * independently, the blast by its Other_7 event and the area by its alarm. They share no
 * variables, so changing the length of the animation does not change how long the area lasts.
 */
#include "game/hazards/explosions.h"

#include "game/game_calls.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/hazards/hazard_steps.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runtime/values/rvalue.h"
#include "script/calls/compiled_operators.h"

#include <cstdint>

namespace {

constexpr double kShake = 20;
constexpr double kAnimationSpeed = 0.2;
constexpr double kExplosionSound = 2;
constexpr double kDamageSteps = 10;

} // namespace

void kvl_Object_obj_BOOM_Create_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_BOOM_Create_0", self);
    frame.Line(1);
    Hazard_DepthFrom(self, GV_y);
    frame.Line(2);
    Progress_WriteNumber(self, GV_image_speed, kAnimationSpeed);
    frame.Line(3);
    RValue shake{};
    RValue_SetReal(&shake, kShake);
    // Stores a fixed 20 and does not add to the old value. The local holds a plain real, so it has
    // nothing to release.
    RValue_Assign(Game_GlobalSlot(GV_view_shake), &shake);
    frame.Line(4);
    Progress_InstanceCreate(self, other, Hazard_Number(self, GV_x), Hazard_Number(self, GV_y), OBJ_BOOM_MASK);
    frame.Line(5);
    Progress_PlaySound(self, other, kExplosionSound);
}

// The blast plays its sprite once and goes.
void kvl_Object_obj_BOOM_Other_7(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_BOOM_Other_7", self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
}

void kvl_Object_obj_BOOM_mask_Create_0(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_BOOM_mask_Create_0", self);
    frame.Line(1);
    // Alarm 0 is the area's only way out in these events; without it the area would stay and keep
    // colliding.
    Play_SetAlarm(self, 0, kDamageSteps);
}

void kvl_Object_obj_BOOM_mask_Alarm_0(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_BOOM_mask_Alarm_0", self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
}
