// obj_RAM_kick_trail and obj_RAM_trail: one pass of their sprite's animation behind the ram.
#include "builtins/math/random_builtins.h"
#include "game/game_frame.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/ram/ram_events.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runtime/conversions/value_convert.h"

namespace {

constexpr double kTrailAnimation = 0.2;

// depth = -y; image_speed = 0.2.
void TrailStart(GameFrame<1>& frame, CInstance* self) {
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_y, value);
    // A lower depth is drawn in front, so a trail at y = 400 (depth -400) covers one at y = 300.
    // The depth is taken once, at creation, so a puff that rises afterwards keeps it.
    Progress_WriteNumber(self, GV_depth, -RValue_ToReal(value));
    frame.Line(2);
    Progress_WriteNumber(self, GV_image_speed, kTrailAnimation);
}

// Serves the animation-end event of both trails; the frame needs no temporaries because no
// variable is read.
void TrailEnd(const char* name, CInstance* self) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
}

} // namespace

void kvl_Object_obj_RAM_kick_trail_Create_0(CInstance* self, CInstance*) {
    GameFrame<1> frame("kvl_Object_obj_RAM_kick_trail_Create_0", self);
    TrailStart(frame, self);
}

void kvl_Object_obj_RAM_kick_trail_Other_7(CInstance* self, CInstance*) {
    TrailEnd("kvl_Object_obj_RAM_kick_trail_Other_7", self);
}

void kvl_Object_obj_RAM_trail_Create_0(CInstance* self, CInstance*) {
    GameFrame<1> frame("kvl_Object_obj_RAM_trail_Create_0", self);
    TrailStart(frame, self);
    frame.Line(3);
    // Negative vspeed moves up the room, as y grows downwards.
    RValue rises[3] = {Play_Number(-1), Play_Number(-2), Play_Number(-3)};
    RValue* choices[3] = {&rises[0], &rises[1], &rises[2]};
    RValue* rise = frame.Temp(0);
    // Temporary 0 still holds the y that TrailStart read, so it is released before Math_Choose
    // fills it with one of the three rises.
    RValue_Free(rise);
    Math_Choose(rise, 3, choices);
    Progress_Write(self, GV_vspeed, rise);
}

void kvl_Object_obj_RAM_trail_Other_7(CInstance* self, CInstance*) {
    TrailEnd("kvl_Object_obj_RAM_trail_Other_7", self);
}
