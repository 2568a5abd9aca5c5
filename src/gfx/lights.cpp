#include "gfx/lights.h"

#include "gfx/draw/render_state_manager.h"
#include "gfx/script_values.h"
#include "gfx/state_objects.h"
#include "runtime/arg_access.h"
#include "runtime/code_error.h"
#include "runtime/code_function.h"
#include "runtime/rvalue.h"

#include <cmath>

namespace {

constexpr float kByteScale = 0.003921569f;

LightTable g_table{};
DeviceLighting g_device{};

const char kIndexError[] = "Light index out of range - must be between 0 and 7 (inclusive)";

// A light number in 0..7, else the error and false.
bool CheckedLight(const RValue* args, int* light) {
    *light = Arg_GetInt32(args, 0);
    if (static_cast<uint32_t>(*light) <= 7) return true;
    Code_RaiseErrorText(kIndexError);
    return false;
}

void ColourOf(uint32_t word, float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>((word >> (8 * i)) & 0xff) * kByteScale;
}

void DeviceColourOf(uint32_t word, float out[4]) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>((word >> (8 * i)) & 0xff) / 255.0f;
    out[3] = 1.0f;
}

void SetTableColour(int light, uint32_t word) {
    ColourOf(word | 0xff000000u, g_table.colour[light]);
}

void FillLighting(DeviceLighting* lighting) {
    *lighting = g_device;
}

void F_DefineAmbient(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    g_table.ambient = static_cast<uint32_t>(Arg_GetInt32(args, 0));
    DeviceColourOf(g_table.ambient, g_device.ambient);
    StateManagerM_MarkDirty(kDirtyLighting);
}

void F_DefineDirection(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    int light = 0;
    if (!CheckedLight(args, &light)) return;
    float d[3] = {Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)};
    const uint32_t colour = static_cast<uint32_t>(Arg_GetInt32(args, 4));
    // A zero direction stays zero rather than becoming NaN on its way to the shaders.
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& component : d)
        component = length > 0.0f ? component / length : 0.0f;
    float* direction = g_table.direction[light];
    direction[0] = -d[0], direction[1] = -d[1], direction[2] = -d[2], direction[3] = 1.0f;
    for (float& v : g_table.posRange[light])
        v = 0.0f;
    g_table.kind[light] = 0;
    SetTableColour(light, colour);
    DeviceLight& device = g_device.lights[light];
    device.kind = 0;
    for (int i = 0; i < 3; ++i)
        device.posdir[i] = d[i];
    DeviceColourOf(colour, device.colour);
    StateManagerM_MarkDirty(kDirtyLighting);
}

void F_DefinePoint(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    int light = 0;
    if (!CheckedLight(args, &light)) return;
    const float p[4] = {Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        Arg_GetFloat(args, 4)};
    const uint32_t colour = static_cast<uint32_t>(Arg_GetInt32(args, 5));
    g_table.kind[light] = 1;
    for (int i = 0; i < 4; ++i) {
        g_table.direction[light][i] = 0.0f;
        g_table.posRange[light][i] = p[i];
    }
    SetTableColour(light, colour);
    DeviceLight& device = g_device.lights[light];
    device.kind = 1;
    for (int i = 0; i < 3; ++i)
        device.posdir[i] = p[i];
    device.range = p[3];
    DeviceColourOf(colour, device.colour);
    StateManagerM_MarkDirty(kDirtyLighting);
}

void F_Enable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    int light = 0;
    if (!CheckedLight(args, &light)) return;
    const bool on = Arg_GetBool(args, 1);
    g_table.enabled[light] = on ? 1.0f : 0.0f;
    g_device.lights[light].enabled = on;
    StateManagerM_MarkDirty(kDirtyLighting);
}

void F_SetLighting(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const bool on = Arg_GetBool(args, 0);
    g_table.lightingOn = on ? 1 : 0;
    GR_SetLighting(on);
}

void F_GetLighting(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, g_table.lightingOn != 0 ? 1 : 0);
}

void F_GetAmbient(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, g_table.ambient);
}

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
    const float* vector = g_table.kind[light] == 0 ? g_table.direction[light] : g_table.posRange[light];
    uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
        colour |= (static_cast<uint32_t>(g_table.colour[light][i] * 255.0f) & 0xff) << (8 * i);
    const double values[7] = {g_table.enabled[light] != 0.0f ? 1.0 : 0.0,
                              double(g_table.kind[light]),
                              vector[0],
                              vector[1],
                              vector[2],
                              vector[3],
                              double(colour)};
    Graphics_ReturnRealArray(result, self, values, 7);
}

} // namespace

const LightTable& GR_Light_Table() {
    return g_table;
}

void GR_Light_AmbientUniform(float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>((g_table.ambient >> (8 * i)) & 0xff) / 255.0f;
}

void GR_Light_ColourUniform(float out[32]) {
    for (int light = 0; light < 8; ++light)
        for (int i = 0; i < 4; ++i)
            out[light * 4 + i] = g_table.colour[light][i] * g_table.enabled[light];
}

void GR_Light_Reset() {
    g_table = LightTable{};
    g_device = DeviceLighting{};
    StateManagerM_MarkDirty(kDirtyLighting);
}

void Light_InitFunctions() {
    StateManagerM_SetLightSource(FillLighting);
    Function_Add("draw_light_define_ambient", F_DefineAmbient, 1);
    Function_Add("draw_light_define_direction", F_DefineDirection, 5);
    Function_Add("draw_light_define_point", F_DefinePoint, 6);
    Function_Add("draw_light_enable", F_Enable, 2);
    Function_Add("draw_set_lighting", F_SetLighting, 1);
    Function_Add("draw_light_get_ambient", F_GetAmbient, 0);
    Function_Add("draw_light_get", F_Get, 1);
    Function_Add("draw_get_lighting", F_GetLighting, 0);
}
