// Hits and dying: the collisions of the enemies with the ram and with explosions' damage areas, and
// the smoke of a dying robot (Alarm 1).
#include "builtins/math/random_builtins.h"
#include "game/game_calls.h"
#include "game/game_objects.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/robots/robot_events.h"
#include "game/robots/robot_steps.h"
#include "runtime/values/rvalue.h"
#include "script/calls/compiled_operators.h"

namespace {

constexpr int32_t kViewShakeOfAHit = 10;
constexpr double kWobble = 20;
constexpr double kFirstSmoke = 4;
constexpr double kHitSound = 10;
constexpr int32_t kTurnAround = 180;
constexpr double kSmokePeriod = 4;
constexpr double kInvisibleSmokePeriod = 2;
constexpr double kScarecrowWobble = 20;

// The gate of every ram hit: the ram kicks (kick = 1) and does not rebound yet (bounce = 0).
bool RamKicks(RobotFrame& frame) {
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Play_ReadSlotOnObject(OBJ_RAM, GV_kick, value);
    if (!Progress_Equals(value, 1)) return false;
    Play_ReadSlotOnObject(OBJ_RAM, GV_bounce, value);
    return Progress_Equals(value, 0);
}

void ShakeView(RobotFrame& frame) {
    frame.Line(2);
    // hazards: no-script: view_shake holds a number: the game's code alone writes it, always a number.
    RValue_AddAssignInt(Game_GlobalSlot(GV_view_shake), kViewShakeOfAHit);
}

// Turns every ram around (the first one's direction + 180) and sets it rebounding.
void BounceRam(RobotFrame& frame) {
    RValue* direction = frame.Temp(0);
    frame.Line(30);
    Play_ReadOnObject(OBJ_RAM, GV_direction, direction);
    RValue_AddAssignInt(direction, kTurnAround);
    Play_WriteOnObject(OBJ_RAM, GV_direction, direction);
    frame.Line(31);
    const RValue one = Play_Number(1);
    Play_WriteSlotOnObject(OBJ_RAM, GV_bounce, &one);
}

// One hit on a robot: a flash while robot_health lasts, else (once) the start of the dying.
void TakeHit(RobotFrame& frame, CInstance* self) {
    RValue* value = frame.Temp(1);
    frame.Line(10);
    Progress_Read(self, GV_robot_health, value);
    if (Progress_Greater(value, 0)) {
        frame.Line(11);
        RValue_AddAssignInt(value, -1);
        Progress_Write(self, GV_robot_health, value);
        frame.Line(12);
        Progress_WriteNumber(self, GV_shake, kWobble);
        frame.Line(13);
        Progress_WriteNumber(self, GV_alpha, 1);
        return;
    }
    frame.Line(15);
    Progress_WriteNumber(self, GV_shake, kWobble);
    frame.Line(16);
    Progress_Read(self, GV_dead, value);
    if (!Progress_Equals(value, 0)) return;
    frame.Line(17);
    Play_SetAlarm(self, 1, kFirstSmoke);
    frame.Line(18);
    Progress_WriteNumber(self, GV_dead, 1);
}

void RamHit(const char* name, CInstance* self, CInstance* other) {
    RobotFrame frame(name, self);
    if (!RamKicks(frame)) return;
    ShakeView(frame);
    TakeHit(frame, self);
    frame.Line(20);
    Progress_PlaySound(self, other, kHitSound);
    BounceRam(frame);
}

// A damage area hurts only a robot whose last flash has faded (alpha = 0).
void BlastHit(const char* name, CInstance* self) {
    RobotFrame frame(name, self);
    RValue* alpha = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_alpha, alpha);
    if (!Progress_Equals(alpha, 0)) return;
    TakeHit(frame, self);
}

// Re-arms itself and leaves a puff of smoke near the dying robot.
void DyingSmoke(const char* name, CInstance* self, CInstance* other, double period) {
    RobotFrame frame(name, self);
    frame.Line(1);
    Play_SetAlarm(self, 1, period);
    frame.Line(2);
    const double dx = Math_IRandomRange(-50, 50);
    const double dy = Math_IRandomRange(-100, 10);
    Robot_CreateBeside(frame, self, other, dx, dy, OBJ_ROBOT_DEAD_TRAIL);
}

} // namespace

#define HC_HIT_EVENTS(object, smokePeriod)                                                                   \
    void kvl_Object_##object##_Collision_obj_RAM(CInstance* self, CInstance* other) {                        \
        RamHit("kvl_Object_" #object "_Collision_obj_RAM", self, other);                                     \
    }                                                                                                        \
    void kvl_Object_##object##_Collision_obj_BOOM_mask(CInstance* self, CInstance*) {                        \
        BlastHit("kvl_Object_" #object "_Collision_obj_BOOM_mask", self);                                    \
    }                                                                                                        \
    void kvl_Object_##object##_Alarm_1(CInstance* self, CInstance* other) {                                  \
        DyingSmoke("kvl_Object_" #object "_Alarm_1", self, other, smokePeriod);                              \
    }

HC_HIT_EVENTS(PUGALO_PRO, kSmokePeriod)
HC_HIT_EVENTS(obj_ROBOT_MINI_PRO, kSmokePeriod)
HC_HIT_EVENTS(obj_ROBOT_PRO, kSmokePeriod)
HC_HIT_EVENTS(obj_ROBOT_FLY_BOSS, kSmokePeriod)
HC_HIT_EVENTS(obj_ROBOT_FLY_INVISABLE, kInvisibleSmokePeriod)
HC_HIT_EVENTS(obj_ROBOT, kSmokePeriod)
HC_HIT_EVENTS(obj_ROBOT_FLY, kSmokePeriod)
HC_HIT_EVENTS(obj_ROBOT_MINI, kSmokePeriod)

#undef HC_HIT_EVENTS

// The scarecrow has no health: the first kick starts its 20-Draw wobble, every kick bounces the ram.
void kvl_Object_obj_PUGALO_Collision_obj_RAM(CInstance* self, CInstance* other) {
    RobotFrame frame("kvl_Object_obj_PUGALO_Collision_obj_RAM", self);
    RValue* hit = frame.Temp(1);
    if (!RamKicks(frame)) return;
    ShakeView(frame);
    frame.Line(3);
    Progress_Read(self, GV_D, hit);
    if (Progress_Equals(hit, 0)) {
        frame.Line(4);
        Progress_WriteNumber(self, GV_Z, kScarecrowWobble);
        frame.Line(5);
        Progress_WriteNumber(self, GV_D, 1);
    }
    frame.Line(7);
    Progress_PlaySound(self, other, kHitSound);
    BounceRam(frame);
}
