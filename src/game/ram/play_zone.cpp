// obj_ZONE: the centre of the play area; the ram dies as soon as its box leaves the ellipse around it.
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/ram/ram_events.h"
#include "instance/instances/instance.h"
#include "instance/instances/sprite_draw_entry.h"
#include "runtime/conversions/value_convert.h"

namespace {

// These are half axes: a zone at (960, 540) spans 210 to 1710 across and 60 to 1020 down.
constexpr double kHalfWidth = 750, kHalfHeight = 480;
constexpr int32_t kSpriteZone = 4;

} // namespace

// The existence test comes first because the later reads of x and y go to the ram itself. This
// event only puts an OBJ_BOOM on the ram; it does not destroy the ram.
void kvl_Object_obj_ZONE_Step_0(CInstance* self, CInstance* other) {
    GameFrame<2> frame("kvl_Object_obj_ZONE_Step_0", self);
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    frame.Line(1);
    const RValue ram = Play_Number(OBJ_RAM);
    if (!Play_CallTest(self, other, GF_instance_exists, {&ram})) return;
    frame.Line(2);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    const double cx = RValue_ToReal(x), cy = RValue_ToReal(y);
    const RValue left = Play_Number(cx - kHalfWidth), top = Play_Number(cy - kHalfHeight),
                 right = Play_Number(cx + kHalfWidth), bottom = Play_Number(cy + kHalfHeight),
                 precise = Play_Bool(false), notMe = Play_Bool(true);
    // Any overlap counts as inside, so the ram may stick out over the edge while part of its box
    // still touches the ellipse. With precise off, the box is tested rather than the sprite's
    // pixels.
    if (Play_CallTest(self, other, GF_collision_ellipse,
                      {&left, &top, &right, &bottom, &ram, &precise, &notMe}))
        return;
    frame.Line(3);
    // The temporaries are free for the ram's position because the zone's own centre is already in
    // cx and cy.
    Play_ReadOnObject(OBJ_RAM, GV_x, x);
    Play_ReadOnObject(OBJ_RAM, GV_y, y);
    RValue made{};
    Play_Create(self, other, RValue_ToReal(x), RValue_ToReal(y), OBJ_BOOM, &made);
    RValue_Free(&made);
}

void kvl_Object_obj_ZONE_Draw_0(CInstance* self, CInstance*) {
    GameFrame<2> frame("kvl_Object_obj_ZONE_Draw_0", self);
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    frame.Line(1);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    Graphics_DrawSprite(self, kSpriteZone, 0, Play_Float(x), Play_Float(y));
}
