/*
 * Stores light definitions in a shader table and passes them on to a second, device-side copy. The
 * Define functions and GR_Light_Enable write the table first and then call the matching
 * GR_Light_Set function, which changes the device copy and marks the lighting state dirty. The
 * state manager fetches that copy through the callback set by GR_Light_InstallSource, while the
 * uniform functions read only the table. Calling a device setter directly therefore leaves the
 * table, and what user shaders see, unchanged.
 */
#include "gfx/lights.h"

#include "gfx/draw/render_state_manager.h"
#include "gfx/device/state_objects.h"

#include <cmath>

namespace {

// Multiplying by this rounded 1/255 may differ in the last bit from the division used for the
// device colours and the ambient uniform.
constexpr float kByteScale = 0.003921569f;

LightTable g_table{};
DeviceLighting g_device{};

// The lowest byte comes first: 0x00ff8000 gives red 0, green 128/255, blue 1 and alpha 0.
void ColourOf(uint32_t word, float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>((word >> (8 * i)) & 0xff) * kByteScale;
}

void DeviceColourOf(uint32_t word, float out[4]) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>((word >> (8 * i)) & 0xff) / 255.0f;
    out[3] = 1.0f;
}

// Forcing the top byte to 255 makes the stored alpha 1 whatever the caller passed. The ambient
// word does not come through here and keeps its own alpha in the table.
void SetTableColour(int light, uint32_t word) {
    ColourOf(word | 0xff000000u, g_table.colour[light]);
}

void FillLighting(DeviceLighting* lighting) {
    *lighting = g_device;
}

} // namespace

const LightTable& GR_Light_Table() {
    return g_table;
}

void GR_Light_AmbientUniform(float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>((g_table.ambient >> (8 * i)) & 0xff) / 255.0f;
}

// Four floats per light, so green of light 3 is out[13]. A disabled light yields four zeros, alpha
// included.
void GR_Light_ColourUniform(float out[32]) {
    for (int light = 0; light < 8; ++light)
        for (int i = 0; i < 4; ++i)
            out[light * 4 + i] = g_table.colour[light][i] * g_table.enabled[light];
}

void GR_Light_DefineAmbient(uint32_t colour) {
    g_table.ambient = colour;
    GR_Light_SetAmbient(colour);
}

// For (3, 0, 4) the largest component is 4, giving (0.75, 0, 1) of length 1.25 and then (0.6, 0,
// 0.8). The device copy gets that vector, the table its negation.
void GR_Light_DefineDirection(int light, float dx, float dy, float dz, uint32_t colour) {
    float d[3] = {dx, dy, dz};
    // Infinite components point along their axes and outweigh the finite ones. The components are
    // divided by the largest first, so that huge ones do not square to infinity nor tiny ones to zero; a
    // zero direction, or one with a NaN, stays zero rather than reaching the shaders as NaN.
    if (std::isinf(d[0]) || std::isinf(d[1]) || std::isinf(d[2]))
        for (float& component : d)
            component = std::isinf(component) ? std::copysign(1.0f, component) : 0.0f;
    const float largest = std::fmax(std::fabs(d[0]), std::fmax(std::fabs(d[1]), std::fabs(d[2])));
    // fmax passes over a NaN when the other operand is a number, so (NaN, 1, 0) has a largest of 1
    // and each component needs its own NaN test.
    const bool none = !(largest > 0.0f) || std::isnan(d[0]) || std::isnan(d[1]) || std::isnan(d[2]);
    for (float& component : d)
        component = none ? 0.0f : component / largest;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& component : d)
        component = none ? 0.0f : component / length;
    float* direction = g_table.direction[light];
    direction[0] = -d[0], direction[1] = -d[1], direction[2] = -d[2], direction[3] = 1.0f;
    for (float& v : g_table.posRange[light])
        v = 0.0f;
    g_table.kind[light] = 0;
    SetTableColour(light, colour);
    GR_Light_SetDirectional(light, d[0], d[1], d[2], colour);
}

void GR_Light_DefinePoint(int light, float x, float y, float z, float range, uint32_t colour) {
    const float p[4] = {x, y, z, range};
    g_table.kind[light] = 1;
    for (int i = 0; i < 4; ++i) {
        g_table.direction[light][i] = 0.0f;
        g_table.posRange[light][i] = p[i];
    }
    SetTableColour(light, colour);
    GR_Light_SetPoint(light, x, y, z, range, colour);
}

void GR_Light_Enable(int light, bool on) {
    g_table.enabled[light] = on ? 1.0f : 0.0f;
    GR_Light_SetEnabled(light, on);
}

void GR_Light_SetDirectional(int light, float dx, float dy, float dz, uint32_t colour) {
    // The cast turns a negative number into a huge unsigned one, so this single comparison rejects
    // both ends of the range.
    if (static_cast<unsigned>(light) > 7) return;
    DeviceLight& device = g_device.lights[light];
    device.kind = 0;
    device.posdir[0] = dx, device.posdir[1] = dy, device.posdir[2] = dz;
    DeviceColourOf(colour, device.colour);
    StateManagerM_MarkDirty(kDirtyLighting);
}

void GR_Light_SetPoint(int light, float x, float y, float z, float range, uint32_t colour) {
    if (static_cast<unsigned>(light) > 7) return;
    DeviceLight& device = g_device.lights[light];
    device.kind = 1;
    device.posdir[0] = x, device.posdir[1] = y, device.posdir[2] = z;
    device.range = range;
    DeviceColourOf(colour, device.colour);
    StateManagerM_MarkDirty(kDirtyLighting);
}

// Defining a light leaves this flag alone, so a light may be enabled before or after it is
// defined.
void GR_Light_SetEnabled(int light, bool on) {
    if (static_cast<unsigned>(light) > 7) return;
    g_device.lights[light].enabled = on;
    StateManagerM_MarkDirty(kDirtyLighting);
}

void GR_Light_SetAmbient(uint32_t colour) {
    DeviceColourOf(colour, g_device.ambient);
    StateManagerM_MarkDirty(kDirtyLighting);
}

void GR_Light_SetLighting(bool on) {
    g_table.lightingOn = on ? 1 : 0;
    GR_SetLighting(on);
}

void GR_Light_InstallSource() {
    StateManagerM_SetLightSource(FillLighting);
}

void GR_Light_Reset() {
    g_table = LightTable{};
    g_device = DeviceLighting{};
    StateManagerM_MarkDirty(kDirtyLighting);
}
