/*
 * Runs the ending screen: creation starts the title sound, sets the countdown for the picture's
 * appearance and arms the alarm that restarts the game.
 */
#include "game/levels/ending.h"

#include "game/game_frame.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "instance/instances/instance.h"
#include "runner/run/run_commands.h"

#include <cstdint>

namespace {

constexpr int32_t kPicture = 29;
constexpr double kSoundTitle = 6;
constexpr double kAppearFrames = 100;
// Counted from creation, so it includes the appearance: with one draw per step, the finished
// picture stands for about 500 of the 600 steps.
constexpr double kStepsToRestart = 600;

} // namespace

void kvl_Object_obj_END_Create_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_END_Create_0", self);
    frame.Line(1);
    Progress_WriteNumber(self, GV_Z, kAppearFrames);
    frame.Line(2);
    Play_SetAlarm(self, 0, kStepsToRestart);
    frame.Line(3);
    Progress_PlaySound(self, other, kSoundTitle);
}

void kvl_Object_obj_END_Alarm_0(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_END_Alarm_0", self);
    frame.Line(1);
    Command_GameRestart();
}

void kvl_Object_obj_END_Draw_0(CInstance* self, CInstance*) {
    GameFrame<4> frame("kvl_Object_obj_END_Draw_0", self);
    Progress_DrawAppearing(frame, self, kPicture);
}
