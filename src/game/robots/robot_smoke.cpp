// obj_ROBOT_dead_trail: the puff of smoke that a dying robot leaves, rising in front of everything
// until its animation ends.
#include "game/hazards/hazard_steps.h"
#include "game/progress/progress_steps.h"
#include "game/robots/robot_events.h"
#include "game/robots/robot_steps.h"
#include "instance/instances/instance_commands.h"

namespace {

constexpr double kDepth = -2000;
constexpr double kImageSpeed = 0.2;

} // namespace

void kvl_Object_obj_ROBOT_dead_trail_Create_0(CInstance* self, CInstance*) {
    RobotFrame frame("kvl_Object_obj_ROBOT_dead_trail_Create_0", self);
    frame.Line(1);
    Progress_WriteNumber(self, GV_depth, kDepth);
    frame.Line(2);
    Progress_WriteNumber(self, GV_image_speed, kImageSpeed);
    frame.Line(3);
    RValue* rise = frame.Temp(0);
    Hazard_Choose(rise, {-1, -2, -3});
    Progress_Write(self, GV_vspeed, rise);
}

void kvl_Object_obj_ROBOT_dead_trail_Other_7(CInstance* self, CInstance*) {
    RobotFrame frame("kvl_Object_obj_ROBOT_dead_trail_Other_7", self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
}
