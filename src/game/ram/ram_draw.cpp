/*
 * Draws in two passes, the ellipse first so that the sprite covers it. The ellipse takes its
 * opacity from the shared draw alpha, while the sprite gets its own alpha as an argument.
 */
#include "game/ram/ram_draw.h"

#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "gfx/draw/draw_state.h"
#include "instance/instances/instance.h"
#include "instance/instances/sprite_draw_entry.h"
#include "runtime/conversions/value_convert.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFFu; // the blend colour white
constexpr double kShadowAlpha = 0.2;

} // namespace

void Ram_DrawBody(GameFrame<3>& frame, CInstance* self, CInstance* other, int32_t sprite) {
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    RValue* scale = frame.Temp(2);
    frame.Line(1);
    GR_Draw_SetAlpha(static_cast<float>(kShadowAlpha));
    frame.Line(2);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    const double px = RValue_ToReal(x), py = RValue_ToReal(y);
    // With x = 500 and y = 300 the ellipse spans 420 to 580 across and 270 to 310 down, reaching
    // further above the position than below it.
    const RValue left = Play_Number(px - 80), top = Play_Number(py - 30), right = Play_Number(px + 80),
                 bottom = Play_Number(py + 10), black = Play_Number(0), filled = Play_Bool(false);
    RValue result{};
    Play_Call(self, other, &result, GF_draw_ellipse_colour,
              {&left, &top, &right, &bottom, &black, &black, &filled});
    RValue_Free(&result);
    frame.Line(3);
    // The draw alpha outlives this call, so without the reset later shapes would be drawn at 0.2
    // too.
    GR_Draw_SetAlpha(1);
    frame.Line(4);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    Progress_Read(self, GV_image_xscale, scale);
    Graphics_DrawSpriteExt(self, sprite, -1, Play_Float(x), Play_Float(y), Play_Float(scale), 1, 0, kAllBits,
                           1);
}
