/*
 * Turns script calls into changes of one shared light table and reads that table back. The setters
 * put -1 in the result, check the light number where there is one, convert the other arguments and
 * pass them to the GR_Light functions. The getters read GR_Light_Table directly, so they need no
 * flush to see an earlier setter's change.
 */
#include "gfx/builtins/light_builtins.h"

#include "gfx/lights.h"
#include "gfx/script_values.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

const char kIndexError[] = "Light index out of range - must be between 0 and 7 (inclusive)";

// A light number in 0..7, else the error and false.
bool CheckedLight(const RValue* args, int* light) {
    *light = Arg_GetInt32(args, 0);
    // The unsigned compare catches negative numbers in the same test: -1 becomes 4294967295, which
    // is above 7. The number is stored even when it is rejected, so callers must return on false.
    if (static_cast<uint32_t>(*light) <= 7) return true;
    Code_RaiseErrorText(kIndexError);
    return false;
}

void F_DefineAmbient(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    GR_Light_DefineAmbient(static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

void F_DefineDirection(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Set before the check, so a rejected light number still answers -1 beside the error.
    RValue_SetReal(result, -1);
    int light = 0;
    if (!CheckedLight(args, &light)) return;
    const float dx = Arg_GetFloat(args, 1), dy = Arg_GetFloat(args, 2), dz = Arg_GetFloat(args, 3);
    GR_Light_DefineDirection(light, dx, dy, dz, static_cast<uint32_t>(Arg_GetInt32(args, 4)));
}

void F_DefinePoint(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    int light = 0;
    if (!CheckedLight(args, &light)) return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), z = Arg_GetFloat(args, 3);
    const float range = Arg_GetFloat(args, 4);
    GR_Light_DefinePoint(light, x, y, z, range, static_cast<uint32_t>(Arg_GetInt32(args, 5)));
}

void F_Enable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    int light = 0;
    if (!CheckedLight(args, &light)) return;
    GR_Light_Enable(light, Arg_GetBool(args, 1));
}

void F_SetLighting(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    GR_Light_SetLighting(Arg_GetBool(args, 0));
}

void F_GetLighting(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Any nonzero flag in the table is reported as exactly 1.
    RValue_SetReal(result, GR_Light_Table().lightingOn != 0 ? 1 : 0);
}

void F_GetAmbient(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, GR_Light_Table().ambient);
}

// Answers seven reals in one array, or -1 with an error. The count is checked before args[0] is
// read.
void F_Get(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Code_RaiseErrorText("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int light = Arg_GetInt32(args, 0);
    if (static_cast<uint32_t>(light) > 7) {
        Code_RaiseErrorText("draw_light_get() - light index out of range");
        return;
    }
    const LightTable& table = GR_Light_Table();
    // Kind 0 reports its direction, any other kind its position and range. Scripts tell the two
    // apart by the second element of the result.
    const float* vector = table.kind[light] == 0 ? table.direction[light] : table.posRange[light];
    // Packs the four float channels into bytes, channel 0 lowest, dropping fractions: {1, 0.5, 0,
    // 1} gives 255, 127, 0, 255 and so 0xff007fff.
    uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
        colour |= (static_cast<uint32_t>(table.colour[light][i] * 255.0f) & 0xff) << (8 * i);
    // The colour is converted from unsigned, so a set top byte gives a large positive real, not a
    // negative one.
    const double values[7] = {table.enabled[light] != 0.0f ? 1.0 : 0.0,
                              double(table.kind[light]),
                              vector[0],
                              vector[1],
                              vector[2],
                              vector[3],
                              double(colour)};
    Graphics_ReturnRealArray(result, self, values, 7);
}

} // namespace

void Light_InitFunctions() {
    GR_Light_InstallSource();
    Function_Add("draw_light_define_ambient", F_DefineAmbient, 1);
    Function_Add("draw_light_define_direction", F_DefineDirection, 5);
    Function_Add("draw_light_define_point", F_DefinePoint, 6);
    Function_Add("draw_light_enable", F_Enable, 2);
    Function_Add("draw_set_lighting", F_SetLighting, 1);
    Function_Add("draw_light_get_ambient", F_GetAmbient, 0);
    Function_Add("draw_light_get", F_Get, 1);
    Function_Add("draw_get_lighting", F_GetLighting, 0);
}
