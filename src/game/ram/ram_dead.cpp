// obj_RAM_dead: the fallen ram, its slide and the white fade that restarts the game.
#include "game/game_calls.h"
#include "game/game_frame.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/ram/ram_draw.h"
#include "game/ram/ram_events.h"
#include "gfx/draw/draw_state.h"
#include "instance/instances/instance.h"
#include "runner/run/run_commands.h"
#include "runtime/conversions/value_convert.h"
#include "script/calls/compiled_operators.h"

namespace {

// Losing 0.1 a Step from 8, the slide takes about 80 Steps.
constexpr double kSlideSpeed = 8, kSlideBrake = 0.1;
constexpr double kFadeStep = 0.01;
constexpr double kGuiWidth = 1920, kGuiHeight = 1080;
constexpr double kWhite = 16777215;
constexpr double kSoundDeath = 11;
constexpr int32_t kSpriteDead = 3;

} // namespace

void kvl_Object_obj_RAM_dead_Create_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_RAM_dead_Create_0", self);
    frame.Line(1);
    Progress_WriteNumber(self, GV_image_speed, 0.1);
    frame.Line(2);
    Progress_WriteNumber(self, GV_speed, kSlideSpeed);
    frame.Line(3);
    Progress_WriteNumber(self, GV_alpha, 0);
    frame.Line(4);
    // Here dead is a flag, 0 while sliding and 1 once the fade may start; in obj_RAM the same
    // variable holds the fallen ram's instance.
    Progress_WriteNumber(self, GV_dead, 0);
    frame.Line(5);
    Progress_PlaySound(self, other, kSoundDeath);
}

void kvl_Object_obj_RAM_dead_Step_0(CInstance* self, CInstance*) {
    GameFrame<1> frame("kvl_Object_obj_RAM_dead_Step_0", self);
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_y, value);
    Progress_WriteNumber(self, GV_depth, -RValue_ToReal(value));
    frame.Line(2);
    Progress_Read(self, GV_speed, value);
    if (Progress_Greater(value, 0)) {
        frame.Line(3);
        const RValue brake = Play_Number(kSlideBrake);
        RValue_SubAssign(value, &brake);
        Progress_Write(self, GV_speed, value);
        // Leaving here keeps dead at 0, so the fade waits for the slide to end.
        return;
    }
    frame.Line(5);
    // Repeated subtraction of 0.1 seldom lands on exactly 0, so the remainder is cleared to stop
    // the body fully.
    Progress_WriteNumber(self, GV_speed, 0);
    frame.Line(6);
    Progress_WriteNumber(self, GV_dead, 1);
}

// Runs the fade once the slide is over. Alpha rises by 0.01 per call, so about a hundred calls
// reach full white, and the next one asks for the restart.
void kvl_Object_obj_RAM_dead_Draw_64(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_RAM_dead_Draw_64", self);
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_dead, value);
    if (!Progress_Equals(value, 1)) return;
    frame.Line(2);
    Progress_Read(self, GV_alpha, value);
    if (Play_Less(value, 1)) {
        frame.Line(3);
        RValue_AddAssignReal(value, kFadeStep);
        Progress_Write(self, GV_alpha, value);
    } else {
        frame.Line(5);
        Command_GameRestart();
    }
    // Also runs after the restart call, so that frame is still covered in white.
    frame.Line(6);
    Progress_Read(self, GV_alpha, value);
    GR_Draw_SetAlpha(Play_Float(value));
    frame.Line(7);
    // The last argument of draw_rectangle_colour is its outline flag, so false paints the whole
    // area.
    const RValue left = Play_Number(0), top = Play_Number(0), right = Play_Number(kGuiWidth),
                 bottom = Play_Number(kGuiHeight), white = Play_Number(kWhite), filled = Play_Bool(false);
    RValue result{};
    Play_Call(self, other, &result, GF_draw_rectangle_colour,
              {&left, &top, &right, &bottom, &white, &white, &white, &white, &filled});
    RValue_Free(&result);
    frame.Line(8);
    // The draw alpha is shared state; left at the fade's value it would make later drawing
    // translucent.
    GR_Draw_SetAlpha(1);
}

// Uses the same body drawing as the living ram, with the fallen sprite.
void kvl_Object_obj_RAM_dead_Draw_0(CInstance* self, CInstance* other) {
    GameFrame<3> frame("kvl_Object_obj_RAM_dead_Draw_0", self);
    Ram_DrawBody(frame, self, other, kSpriteDead);
}
