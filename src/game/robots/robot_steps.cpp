/*
 * Moves robots through a cycle of sliding, resting and dashing, and supplies the shake, depth and
 * creation helpers around it. The state lives in the instance's own variables, with D as the latch
 * between Step and alarm: Robot_SlowOrArm sets it when it arms the alarm, and Robot_Dash clears it
 * when the robot sets off. Robot_CreateCommon has to run first, so that these variables hold
 * numbers before they are read.
 */
#include "game/robots/robot_steps.h"

#include "builtins/math/random_builtins.h"
#include "game/compat/compat_support.h"
#include "game/game_objects.h"
#include "game/hazards/hazard_steps.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/value_convert.h"
#include "script/calls/compiled_operators.h"

namespace {

int Compare(const RValue* value, double number) {
    RValue right{};
    RValue_SetReal(&right, number);
    return Compat_Compare(value, &right);
}

constexpr double kRestShortest = 30;
constexpr double kRestLongest = 90;

} // namespace

bool Robot_AtMost(const RValue* value, double number) {
    // Just 0 and -1 count as "at most"; any other negative result of the comparison is refused.
    const int order = Compare(value, number);
    return order == 0 || order == -1;
}

bool Robot_AtLeast(const RValue* value, double number) {
    return Compare(value, number) >= 0;
}

void Robot_CreateCommon(RobotFrame& frame, CInstance* self, double imageSpeed, double health) {
    frame.Line(1);
    Progress_WriteNumber(self, GV_image_speed, imageSpeed);
    // D = 0 lets the first Robot_SlowOrArm at rest arm the alarm; dead = 0 and alpha = 0 mean
    // alive with no flash showing.
    constexpr GameVariable kZeroed[4] = {GV_shake, GV_alpha, GV_dead, GV_D};
    frame.Line(2);
    Progress_WriteNumber(self, GV_robot_health, health);
    for (int32_t i = 0; i < 4; ++i) {
        frame.Line(3 + i);
        Progress_WriteNumber(self, kZeroed[i], 0);
    }
}

// A bound of 20 gives a whole number from -20 to 20, both ends included; 0 gives 0.
double Robot_Wobble(const RValue* bound) {
    // The bounds convert as irandom_range's arguments do: NaN gives 0, a bound past the 64-bit range
    // its end (a debugger may write any number into shake or Z).
    const double b = RValue_ToReal(bound);
    return Math_IRandomRange(Double_ToInt64(-b), Double_ToInt64(b));
}

void Robot_DepthFromY(RobotFrame& frame, CInstance* self) {
    RValue* y = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_y, y);
    Progress_WriteNumber(self, GV_depth, -RValue_ToReal(y));
}

void Robot_ShakeCountdown(RobotFrame& frame, CInstance* self) {
    RValue* shake = frame.Temp(0);
    frame.Line(20);
    Progress_Read(self, GV_shake, shake);
    // Anything at or below zero is written back as 0, so a shake of 0.5, lowered to -0.5, settles
    // at 0 on the next call.
    if (Robot_AtMost(shake, 0)) {
        frame.Line(21);
        Progress_WriteNumber(self, GV_shake, 0);
        return;
    }
    frame.Line(22);
    RValue_AddAssignInt(shake, -1);
    Progress_Write(self, GV_shake, shake);
}

void Robot_SlowOrArm(RobotFrame& frame, CInstance* self, double slowing, int32_t alarm, double (*delay)()) {
    RValue* value = frame.Temp(1);
    frame.Line(3);
    Progress_Read(self, GV_speed, value);
    if (!Robot_AtMost(value, 0)) {
        frame.Line(10);
        RValue step{};
        RValue_SetReal(&step, slowing);
        RValue_SubAssign(value, &step);
        Progress_Write(self, GV_speed, value);
        return;
    }
    frame.Line(4);
    Progress_Read(self, GV_D, value);
    if (!Progress_Equals(value, 0)) return;
    frame.Line(5);
    // The delay function runs just when the alarm is armed, so each rest draws its own length. D =
    // 1 then stops later Steps from setting the alarm again, which would keep pushing its end
    // away.
    Play_SetAlarm(self, alarm, delay());
    frame.Line(6);
    Progress_WriteNumber(self, GV_D, 1);
}

double Robot_RestDelay() {
    return Math_IRandomRange(static_cast<int64_t>(kRestShortest), static_cast<int64_t>(kRestLongest));
}

void Robot_Dash(RobotFrame& frame, CInstance* self, CInstance* other, double dashSpeed) {
    frame.Line(1);
    // Without a ram, speed and D stay as they are; while D is 1, Robot_SlowOrArm does not arm the
    // alarm again.
    if (!Hazard_RamExists(self, other)) return;
    frame.Line(2);
    Hazard_AimAtRam(self);
    frame.Line(3);
    Progress_WriteNumber(self, GV_speed, dashSpeed);
    frame.Line(4);
    Progress_WriteNumber(self, GV_D, 0);
}

void Robot_CreateBeside(RobotFrame& frame, CInstance* self, CInstance* other, double dx, double dy,
                        int32_t object) {
    // Overwrites temporaries 2 and 3, so a caller's values in 0 and 1 survive.
    RValue* x = frame.Temp(2);
    RValue* y = frame.Temp(3);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    Progress_InstanceCreate(self, other, RValue_ToReal(x) + dx, RValue_ToReal(y) + dy, object);
}
