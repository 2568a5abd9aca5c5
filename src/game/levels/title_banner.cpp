/*
 * Moves the title banner through its life on one flag: D starts at 0, the play button's Destroy
 * event writes 1 into it, and from then on Step accelerates the banner upward until it is far
 * enough out of view to destroy itself. That destruction starts the looped music, so the music
 * waits until the banner is gone.
 */
#include "game/levels/title_banner.h"

#include "game/game_frame.h"
#include "game/progress/progress_steps.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runtime/conversions/value_compare.h"
#include "script/calls/compiled_operators.h"

namespace {

constexpr double kSoundTitle = 6;
constexpr double kSoundMusic = 0;
constexpr double kGoneAbove = -1000;

} // namespace

void kvl_Object_obj_NAME_Create_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_NAME_Create_0", self);
    frame.Line(1);
    Progress_WriteNumber(self, GV_D, 0);
    frame.Line(2);
    Progress_PlaySound(self, other, kSoundTitle);
}

void kvl_Object_obj_NAME_Step_0(CInstance* self, CInstance*) {
    GameFrame<1> frame("kvl_Object_obj_NAME_Step_0", self);
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_D, value);
    if (Progress_Equals(value, 1)) {
        frame.Line(2);
        Progress_Read(self, GV_vspeed, value);
        RValue_AddAssignInt(value, -1);
        Progress_Write(self, GV_vspeed, value);
    }
    frame.Line(3);
    Progress_Read(self, GV_y, value);
    RValue limit{};
    RValue_SetReal(&limit, kGoneAbove);
    // -1 means less; 0, 1 and the -2 of values that cannot be ordered all leave the banner alive.
    if (RValue_Compare(value, &limit, g_RuntimeEpsilon, false) != -1) return;
    frame.Line(4);
    instance_destroy_direct(self, self, 0, nullptr);
}

void kvl_Object_obj_NAME_Destroy_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_NAME_Destroy_0", self);
    frame.Line(1);
    Progress_PlaySound(self, other, kSoundMusic, true);
}
