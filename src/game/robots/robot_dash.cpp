// The dash kinds: PUGALO_PRO, obj_ROBOT_MINI_PRO and obj_ROBOT_MINI.
#include "game/robots/robot_events.h"
#include "game/robots/robot_steps.h"

namespace {

// The numbers that set one dash kind apart from another; dash speed and rest delay are common to
// all three.
struct DashKind {
    double imageSpeed;
    double health;
    double slowing; // per step: the dash of 4 comes to rest after 4 / slowing steps
};

// With slowing 0.1 a dash lasts about 4 / 0.1 = 40 steps, with 0.05 about 80. Health 5 means that
// five hits only flash the robot and the sixth starts its dying.
constexpr DashKind kPugaloPro{0.4, 5, 0.1};
constexpr DashKind kMiniPro{0.4, 15, 0.05};
constexpr DashKind kMini{0.2, 2, 0.05};
constexpr double kDashSpeed = 4;

void DashCreate(const char* name, CInstance* self, const DashKind& kind) {
    RobotFrame frame(name, self);
    Robot_CreateCommon(frame, self, kind.imageSpeed, kind.health);
}

// Lowers the speed while the robot slides; at rest it arms alarm 0 a single time, and DashAlarm0
// then sets the speed again and reopens the arming.
void DashStep(const char* name, CInstance* self, const DashKind& kind) {
    RobotFrame frame(name, self);
    Robot_DepthFromY(frame, self);
    // Index 0 has to match the Alarm_0 event defined by the macro below, which starts the next
    // dash.
    Robot_SlowOrArm(frame, self, kind.slowing, 0, Robot_RestDelay);
    Robot_ShakeCountdown(frame, self);
}

void DashAlarm0(const char* name, CInstance* self, CInstance* other) {
    RobotFrame frame(name, self);
    Robot_Dash(frame, self, other, kDashSpeed);
}

} // namespace

// The object name is pasted into both the function name and the frame's string, so it must be
// spelled as in robot_events.h.
#define HC_DASH_EVENTS(object, kind)                                                                         \
    void kvl_Object_##object##_Create_0(CInstance* self, CInstance*) {                                       \
        DashCreate("kvl_Object_" #object "_Create_0", self, kind);                                           \
    }                                                                                                        \
    void kvl_Object_##object##_Step_0(CInstance* self, CInstance*) {                                         \
        DashStep("kvl_Object_" #object "_Step_0", self, kind);                                               \
    }                                                                                                        \
    void kvl_Object_##object##_Alarm_0(CInstance* self, CInstance* other) {                                  \
        DashAlarm0("kvl_Object_" #object "_Alarm_0", self, other);                                           \
    }

HC_DASH_EVENTS(PUGALO_PRO, kPugaloPro)
HC_DASH_EVENTS(obj_ROBOT_MINI_PRO, kMiniPro)
HC_DASH_EVENTS(obj_ROBOT_MINI, kMini)

#undef HC_DASH_EVENTS
