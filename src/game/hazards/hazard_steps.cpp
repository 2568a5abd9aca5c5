/*
 * Wraps variable access and built-in calls so that event code can work with plain numbers. Reads
 * go through a temporary value that is released once converted, and calls box their numbers into
 * values that live until the call returns. The helpers push no stack frame of their own, so an
 * error inside one is reported under the event that called it.
 */
#include "game/hazards/hazard_steps.h"

#include "builtins/math/math_builtins.h"
#include "builtins/math/random_builtins.h"
#include "game/game_objects.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "gfx/draw/draw_state.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"

#include <vector>

namespace {

constexpr double kShadowAlpha = 0.2;

// Reads through the object index, not an instance, so a ram must exist; callers test
// Hazard_RamExists first.
float RamNumber(GameVariable v) {
    RValue value{};
    Play_ReadOnObject(OBJ_RAM, v, &value);
    const float number = Play_Float(&value);
    RValue_Free(&value);
    return number;
}

} // namespace

double Hazard_Number(CInstance* self, GameVariable v) {
    RValue value{};
    Progress_Read(self, v, &value);
    const double number = RValue_ToReal(&value);
    RValue_Free(&value);
    return number;
}

void Hazard_DepthFrom(CInstance* self, GameVariable v) {
    // Lower depths are drawn in front, so an instance further down the screen covers those above
    // it: y 300 gives -300, in front of y 200 at -200.
    Progress_WriteNumber(self, GV_depth, -Hazard_Number(self, v));
}

bool Hazard_RamExists(CInstance* self, CInstance* other) {
    const RValue ram = Play_Number(OBJ_RAM);
    return Play_CallTest(self, other, GF_instance_exists, {&ram});
}

void Hazard_AimAtRam(CInstance* self) {
    const float x = static_cast<float>(Hazard_Number(self, GV_x));
    const float y = static_cast<float>(Hazard_Number(self, GV_y));
    const float ramX = RamNumber(GV_x);
    const float ramY = RamNumber(GV_y);
    // Directions are in degrees, counter-clockwise from the right, with y growing downwards: from
    // (100, 100) to a ram at (100, 300) the result is 270. It is worked out once, so the ram's
    // later moves do not bend the path.
    Progress_WriteNumber(self, GV_direction, Math_PointDirection(x, y, ramX, ramY));
}

void Hazard_DeactivateSelf(CInstance* self, CInstance* other) {
    RValue id{};
    Progress_Read(self, GV_id, &id);
    RValue result{};
    Play_Call(self, other, &result, GF_instance_deactivate_object, {&id});
    RValue_Free(&result);
    RValue_Free(&id);
}

void Hazard_Explode(CInstance* self, CInstance* other) {
    Progress_InstanceCreate(self, other, Hazard_Number(self, GV_x), Hazard_Number(self, GV_y), OBJ_BOOM);
}

void Hazard_DrawShadow(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2) {
    GR_Draw_SetAlpha(static_cast<float>(kShadowAlpha));
    // The last argument of the call is the outline flag, so false is what gives a filled ellipse.
    const RValue left = Play_Number(x1), top = Play_Number(y1), right = Play_Number(x2),
                 bottom = Play_Number(y2), black = Play_Number(0), filled = Play_Bool(false);
    RValue result{};
    Play_Call(self, other, &result, GF_draw_ellipse_colour,
              {&left, &top, &right, &bottom, &black, &black, &filled});
    RValue_Free(&result);
    // Alpha is shared drawing state. It goes back to 1, not to what it was before, so a caller
    // using another alpha must set it again.
    GR_Draw_SetAlpha(1.0f);
}

void Hazard_DrawRectangle(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2,
                          double colour) {
    // As with the ellipse, false asks for no outline. One colour at all four corners gives an even
    // fill.
    const RValue left = Play_Number(x1), top = Play_Number(y1), right = Play_Number(x2),
                 bottom = Play_Number(y2), corner = Play_Number(colour), filled = Play_Bool(false);
    RValue result{};
    Play_Call(self, other, &result, GF_draw_rectangle_colour,
              {&left, &top, &right, &bottom, &corner, &corner, &corner, &corner, &filled});
    RValue_Free(&result);
}

void Hazard_Choose(RValue* out, std::initializer_list<double> values) {
    std::vector<RValue> choices;
    for (double value : values)
        choices.push_back(Play_Number(value));
    // The pointers are taken in a second pass because push_back may move the elements of choices
    // while it is still growing.
    std::vector<RValue*> pointers;
    for (RValue& choice : choices)
        pointers.push_back(&choice);
    // What out held is released before the pick overwrites it, so out must already be a valid
    // value.
    RValue_Free(out);
    Math_Choose(out, static_cast<int32_t>(pointers.size()), pointers.data());
}
