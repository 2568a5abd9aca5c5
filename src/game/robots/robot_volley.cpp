// The volley kinds: obj_ROBOT_FLY_BOSS, obj_ROBOT_FLY_INVISABLE and obj_ROBOT_FLY.
#include "game/game_objects.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/robots/robot_events.h"
#include "game/robots/robot_steps.h"
#include "script/calls/compiled_operators.h"

namespace {

// One row per kind, read by the events and changed by none; what varies during play sits in the
// instance as shoot, D, speed and the alarms.
struct VolleyKind {
    double imageSpeed;
    double health;
    double firstVolley; // bullets of the volley after the first stop
    double refill;      // bullets of every later volley
    double dashSpeed;
    double slowing;
};

// dashSpeed / slowing gives the length of a dash in steps: about 150 for kBoss, 50 for kInvisible
// and 100 for kFly.
constexpr VolleyKind kBoss{0.3, 15, 6, 6, 15, 0.1};
constexpr VolleyKind kInvisible{0.01, 10, 10, 8, 15, 0.3};
constexpr VolleyKind kFly{0.2, 2, 3, 3, 10, 0.1};
constexpr double kShotInterval = 30;
constexpr double kShotSound = 8;

// Wraps the constant because Robot_SlowOrArm takes its delay as a function and calls it only when
// it arms the alarm.
double ShotInterval() {
    return kShotInterval;
}

void VolleyCreate(const char* name, CInstance* self, const VolleyKind& kind) {
    RobotFrame frame(name, self);
    Robot_CreateCommon(frame, self, kind.imageSpeed, kind.health);
    frame.Line(7);
    Progress_WriteNumber(self, GV_shoot, kind.firstVolley);
}

// D at 0, from Create or from a dash, lets the first Step at rest arm alarm 2. D is then 1, which
// keeps the following Steps from setting the alarm again and putting the shot off.
void VolleyStep(const char* name, CInstance* self, const VolleyKind& kind) {
    RobotFrame frame(name, self);
    Robot_DepthFromY(frame, self);
    Robot_SlowOrArm(frame, self, kind.slowing, 2, ShotInterval);
    Robot_ShakeCountdown(frame, self);
}

// One shot of the volley; the run that finds it spent refills it and arms the dash.
void VolleyAlarm2(const char* name, CInstance* self, CInstance* other, const VolleyKind& kind) {
    RobotFrame frame(name, self);
    RValue* shoot = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_shoot, shoot);
    // With kFly the count of 3 fires at 30, 60 and 90 steps after the stop, and the run at 120
    // finds 0. That run fires nothing and leaves alarm 2 unset, so the volley ends and the dash
    // follows 30 to 90 steps later.
    if (Robot_AtMost(shoot, 0)) {
        frame.Line(2);
        Progress_WriteNumber(self, GV_shoot, kind.refill);
        frame.Line(3);
        Play_SetAlarm(self, 0, Robot_RestDelay());
        return;
    }
    frame.Line(5);
    Play_SetAlarm(self, 2, kShotInterval);
    frame.Line(6);
    Robot_CreateBeside(frame, self, other, 0, 0, OBJ_ROBOT_BULLET);
    frame.Line(7);
    Progress_Read(self, GV_shoot, shoot);
    RValue_AddAssignInt(shoot, -1);
    Progress_Write(self, GV_shoot, shoot);
    frame.Line(8);
    Progress_PlaySound(self, other, kShotSound);
}

// Closes the cycle: the dash sets D to 0 while speed is above 0, so the Steps first slow the robot
// and arm the next volley only once it has stopped.
void VolleyAlarm0(const char* name, CInstance* self, CInstance* other, const VolleyKind& kind) {
    RobotFrame frame(name, self);
    Robot_Dash(frame, self, other, kind.dashSpeed);
}

} // namespace

// object is both pasted into the function names and turned into the text given to the frame, so it
// has to be the bare object name.
#define HC_VOLLEY_EVENTS(object, kind)                                                                       \
    void kvl_Object_##object##_Create_0(CInstance* self, CInstance*) {                                       \
        VolleyCreate("kvl_Object_" #object "_Create_0", self, kind);                                         \
    }                                                                                                        \
    void kvl_Object_##object##_Step_0(CInstance* self, CInstance*) {                                         \
        VolleyStep("kvl_Object_" #object "_Step_0", self, kind);                                             \
    }                                                                                                        \
    void kvl_Object_##object##_Alarm_0(CInstance* self, CInstance* other) {                                  \
        VolleyAlarm0("kvl_Object_" #object "_Alarm_0", self, other, kind);                                   \
    }                                                                                                        \
    void kvl_Object_##object##_Alarm_2(CInstance* self, CInstance* other) {                                  \
        VolleyAlarm2("kvl_Object_" #object "_Alarm_2", self, other, kind);                                   \
    }

HC_VOLLEY_EVENTS(obj_ROBOT_FLY_BOSS, kBoss)
HC_VOLLEY_EVENTS(obj_ROBOT_FLY_INVISABLE, kInvisible)
HC_VOLLEY_EVENTS(obj_ROBOT_FLY, kFly)

#undef HC_VOLLEY_EVENTS
