// The still scarecrow obj_PUGALO: its Create and the burst of puffs that its Destroy leaves.
#include "builtins/math/random_builtins.h"
#include "game/game_objects.h"
#include "game/progress/progress_steps.h"
#include "game/robots/robot_events.h"
#include "game/robots/robot_steps.h"

namespace {

constexpr double kImageSpeed = 0.2;
constexpr int32_t kPuffs = 10;

} // namespace

void kvl_Object_obj_PUGALO_Create_0(CInstance* self, CInstance*) {
    RobotFrame frame("kvl_Object_obj_PUGALO_Create_0", self);
    frame.Line(1);
    Progress_WriteNumber(self, GV_image_speed, kImageSpeed);
    Robot_DepthFromY(frame, self);
    // Robot_CreateCommon is not used here: this Create zeroes Z as well and sets no robot_health,
    // shake or dead.
    constexpr GameVariable kZeroed[3] = {GV_alpha, GV_D, GV_Z};
    for (int32_t i = 0; i < 3; ++i) {
        frame.Line(3 + i);
        Progress_WriteNumber(self, kZeroed[i], 0);
    }
}

void kvl_Object_obj_PUGALO_Destroy_0(CInstance* self, CInstance* other) {
    RobotFrame frame("kvl_Object_obj_PUGALO_Destroy_0", self);
    for (int32_t puff = 0; puff < kPuffs; ++puff) {
        frame.Line(2);
        // Two statements fix the order of the draws; as arguments of one call their order would be
        // unspecified and the random sequence could change. y grows downward, so the puffs start
        // up to 100 above the scarecrow.
        const double dx = Math_IRandomRange(-40, 40);
        const double dy = Math_IRandomRange(-100, 0);
        Robot_CreateBeside(frame, self, other, dx, dy, OBJ_RAM_TRAIL);
    }
}
