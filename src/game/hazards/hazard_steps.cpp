#include "game/hazards/hazard_steps.h"

#include "builtins/math_builtins.h"
#include "builtins/random_builtins.h"
#include "game/game_calls.h"
#include "game/game_objects.h"
#include "game/progress/progress_steps.h"
#include "gfx/draw/draw_state.h"
#include "instance/instance.h"
#include "instance/variable_target.h"
#include "runtime/rvalue.h"
#include "runtime/value_compare.h"
#include "runtime/value_convert.h"
#include "runtime/variable_access.h"

#include <vector>

namespace {

constexpr double kShadowAlpha = 0.2;

RValue Number(double number) {
    RValue value{};
    RValue_SetReal(&value, number);
    return value;
}

RValue Bool(bool truth) {
    RValue value{};
    RValue_SetBool(&value, truth);
    return value;
}

// Calls f with the arguments (numbers and bools) and drops its result; answers whether it was true.
bool CallWith(CInstance* self, CInstance* other, GameFunction f, std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& arg : args)
        pointers.push_back(&arg);
    RValue result{};
    Game_Call(self, other, &result, f, static_cast<int32_t>(pointers.size()), pointers.data());
    const bool truth = RValue_ToBool(&result);
    RValue_Free(&result);
    return truth;
}

float RamNumber(GameVariable v) {
    RValue value{};
    VM_GetTargetVariable(OBJ_RAM, Game_VariableId(v), ARRAY_INDEX_NONE, &value);
    const float number = static_cast<float>(RValue_ToReal(&value));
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
    Progress_WriteNumber(self, GV_depth, -Hazard_Number(self, v));
}

void Hazard_SetAlarm(CInstance* self, int32_t n, double steps) {
    RValue value{};
    RValue_SetReal(&value, steps);
    Variable_SetValue(self, Game_VariableId(GV_alarm), n, &value);
}

bool Hazard_Less(const RValue* value, double number) {
    RValue right{};
    RValue_SetReal(&right, number);
    const int order = RValue_Compare(value, &right, g_RuntimeEpsilon, false);
    return order < 0 && order != -2;
}

bool Hazard_RamExists(CInstance* self, CInstance* other) {
    return CallWith(self, other, GF_instance_exists, {Number(OBJ_RAM)});
}

void Hazard_AimAtRam(CInstance* self) {
    const float x = static_cast<float>(Hazard_Number(self, GV_x));
    const float y = static_cast<float>(Hazard_Number(self, GV_y));
    const float ramX = RamNumber(GV_x);
    const float ramY = RamNumber(GV_y);
    Progress_WriteNumber(self, GV_direction, Math_PointDirection(x, y, ramX, ramY));
}

void Hazard_DeactivateSelf(CInstance* self, CInstance* other) {
    RValue id{};
    Progress_Read(self, GV_id, &id);
    RValue* pointers[1] = {&id};
    RValue result{};
    Game_Call(self, other, &result, GF_instance_deactivate_object, 1, pointers);
    RValue_Free(&result);
    RValue_Free(&id);
}

void Hazard_Explode(CInstance* self, CInstance* other) {
    Progress_InstanceCreate(self, other, Hazard_Number(self, GV_x), Hazard_Number(self, GV_y), OBJ_BOOM);
}

void Hazard_DrawShadow(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2) {
    GR_Draw_SetAlpha(static_cast<float>(kShadowAlpha));
    CallWith(self, other, GF_draw_ellipse_colour,
             {Number(x1), Number(y1), Number(x2), Number(y2), Number(0), Number(0), Bool(false)});
    GR_Draw_SetAlpha(1.0f);
}

void Hazard_DrawRectangle(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2,
                          double colour) {
    CallWith(self, other, GF_draw_rectangle_colour,
             {Number(x1), Number(y1), Number(x2), Number(y2), Number(colour), Number(colour), Number(colour),
              Number(colour), Bool(false)});
}

void Hazard_Choose(RValue* out, std::initializer_list<double> values) {
    std::vector<RValue> choices(values.size());
    std::vector<RValue*> pointers;
    size_t i = 0;
    for (double value : values) {
        RValue_SetReal(&choices[i], value);
        pointers.push_back(&choices[i++]);
    }
    RValue_Free(out);
    Math_Choose(out, static_cast<int32_t>(pointers.size()), pointers.data());
}
