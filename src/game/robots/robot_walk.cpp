// The walkers: obj_ROBOT_PRO and obj_ROBOT.
#include "builtins/math/math_builtins.h"
#include "builtins/math/random_builtins.h"
#include "game/game_objects.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/robots/robot_events.h"
#include "game/robots/robot_steps.h"
#include "runtime/conversions/value_convert.h"
#include "script/calls/compiled_operators.h"

namespace {

// The two walkers differ only in these values; after Create both run the same Step and alarms.
struct WalkKind {
    double imageSpeed;
    double health;
};

constexpr WalkKind kPro{0.1, 15};
constexpr WalkKind kRobot{0.2, 2};
constexpr double kWalkPeak = 2;   // the speed at the middle of a walk
constexpr double kPhaseEnd = 90;  // the walk phase runs from -90 to this, one degree a step
// Both delays count from the Step that starts the pause, so the shot falls halfway through it,
// before alarm 0 picks the next heading.
constexpr double kShotDelay = 30; // steps into the pause
constexpr double kPause = 60;     // steps
// The half axes of the ellipse around the zone inside which a walker picks a free heading.
constexpr double kHalfWidth = 550;
constexpr double kHalfHeight = 280;
constexpr double kShotSound = 9;

// S at -90 starts the first walk from speed 0, and D, set to 0 by Robot_CreateCommon, lets it
// begin with the first Step. No heading is chosen here; the first walk follows the direction the
// instance already has.
void WalkCreate(const char* name, CInstance* self, const WalkKind& kind) {
    RobotFrame frame(name, self);
    Robot_CreateCommon(frame, self, kind.imageSpeed, kind.health);
    frame.Line(7);
    Progress_WriteNumber(self, GV_S, -kPhaseEnd);
    frame.Line(8);
    Progress_WriteNumber(self, GV_Z, 1);
}

// D selects the phase: 0 walks with S as the counter, 1 waits for the alarms, and WalkAlarm0 puts
// both back. Depth, Z and shake are updated in either phase.
void WalkStep(const char* name, CInstance* self) {
    RobotFrame frame(name, self);
    RValue* value = frame.Temp(1);
    Robot_DepthFromY(frame, self);
    frame.Line(3);
    Progress_Read(self, GV_D, value);
    if (Progress_Equals(value, 0)) {
        frame.Line(4);
        Progress_Read(self, GV_S, value);
        // S climbs from -90 to 90 in 180 Steps; the Step after that finds 90 and starts the pause.
        if (Play_Less(value, kPhaseEnd)) {
            frame.Line(5);
            RValue_AddAssignInt(value, 1);
            Progress_Write(self, GV_S, value);
            frame.Line(6);
            Progress_Read(self, GV_S, value);
            // This is 2 * cos(S): 0 at -90, 1 at -60, 2 at 0, 1 at 60 and 0 at 90. The speed thus
            // rises and falls smoothly, and the robot is at rest when the pause begins.
            Progress_WriteNumber(self, GV_speed,
                                 Math_LengthDirX(kWalkPeak, Double_ToFloat(RValue_ToReal(value))));
        } else {
            frame.Line(9);
            Play_SetAlarm(self, 2, kShotDelay);
            frame.Line(10);
            Play_SetAlarm(self, 0, kPause);
            frame.Line(11);
            // Without this, the later Steps of the pause would set both alarms anew and neither
            // would run out.
            Progress_WriteNumber(self, GV_D, 1);
        }
    }
    frame.Line(14);
    Progress_Read(self, GV_hspeed, value);
    // Read after the speed was written, so it follows this Step's motion. At rest hspeed is 0 and
    // gives 1, even if the robot walked left before.
    Progress_WriteNumber(self, GV_Z, Robot_AtLeast(value, 0) ? 1 : -1);
    Robot_ShakeCountdown(frame, self);
}

void WalkAlarm2(const char* name, CInstance* self, CInstance* other) {
    RobotFrame frame(name, self);
    frame.Line(1);
    Robot_CreateBeside(frame, self, other, 0, 0, OBJ_ROBOT_BULLET);
    frame.Line(2);
    Progress_PlaySound(self, other, kShotSound);
}

// Whether the robot's bounding box touches the ellipse around the zone centre (cx, cy).
bool NearZone(CInstance* self, CInstance* other, double cx, double cy, RValue* id) {
    // The id limits the test to this one robot. The slot belongs to the caller and is overwritten.
    Progress_Read(self, GV_id, id);
    // The ellipse is given by the corners of its box: a centre of (1000, 500) gives (450, 220) and
    // (1550, 780).
    const RValue x1 = Play_Number(cx - kHalfWidth), y1 = Play_Number(cy - kHalfHeight);
    const RValue x2 = Play_Number(cx + kHalfWidth), y2 = Play_Number(cy + kHalfHeight);
    // The first false asks for bounding boxes instead of precise masks. The second keeps the
    // calling instance in the test, which is needed because it is the very one looked for.
    const RValue no = Play_Bool(false);
    return Play_CallTest(self, other, GF_collision_ellipse, {&x1, &y1, &x2, &y2, id, &no, &no});
}

// A new heading: free inside the zone's ellipse, else straight back to its centre.
void WalkAlarm0(const char* name, CInstance* self, CInstance* other) {
    RobotFrame frame(name, self);
    RValue* cx = frame.Temp(0);
    RValue* cy = frame.Temp(1);
    RValue* x = frame.Temp(2);
    RValue* y = frame.Temp(3);
    frame.Line(1);
    Play_ReadOnObject(OBJ_ZONE, GV_x, cx);
    frame.Line(2);
    Play_ReadOnObject(OBJ_ZONE, GV_y, cy);
    frame.Line(3);
    if (NearZone(self, other, RValue_ToReal(cx), RValue_ToReal(cy), x)) {
        frame.Line(4);
        Progress_WriteNumber(self, GV_direction, Math_IRandom(360));
    } else {
        frame.Line(6);
        Progress_Read(self, GV_x, x);
        Progress_Read(self, GV_y, y);
        Progress_WriteNumber(self, GV_direction,
                             Math_PointDirection(static_cast<float>(RValue_ToReal(x)),
                                                 static_cast<float>(RValue_ToReal(y)),
                                                 static_cast<float>(RValue_ToReal(cx)),
                                                 static_cast<float>(RValue_ToReal(cy))));
    }
    frame.Line(8);
    // S and D go back together: D = 0 reopens the walking branch, and the next Step starts it at S
    // = -89, so the new heading is taken up from rest.
    Progress_WriteNumber(self, GV_S, -kPhaseEnd);
    frame.Line(9);
    Progress_WriteNumber(self, GV_D, 0);
}

} // namespace

#define HC_WALK_EVENTS(object, kind)                                                                         \
    void kvl_Object_##object##_Create_0(CInstance* self, CInstance*) {                                       \
        WalkCreate("kvl_Object_" #object "_Create_0", self, kind);                                           \
    }                                                                                                        \
    void kvl_Object_##object##_Step_0(CInstance* self, CInstance*) {                                         \
        WalkStep("kvl_Object_" #object "_Step_0", self);                                                     \
    }                                                                                                        \
    void kvl_Object_##object##_Alarm_0(CInstance* self, CInstance* other) {                                  \
        WalkAlarm0("kvl_Object_" #object "_Alarm_0", self, other);                                           \
    }                                                                                                        \
    void kvl_Object_##object##_Alarm_2(CInstance* self, CInstance* other) {                                  \
        WalkAlarm2("kvl_Object_" #object "_Alarm_2", self, other);                                           \
    }

HC_WALK_EVENTS(obj_ROBOT_PRO, kPro)
HC_WALK_EVENTS(obj_ROBOT, kRobot)

#undef HC_WALK_EVENTS
