// The eight lights, the ambient colour and the lighting switch that scripts define with the draw_light_*
// built-ins. Each change is kept twice: in the light table that user shaders receive as their light
// uniforms at each shader commit, and in the device copy from which the built-in lit shader's lighting
// buffer is filled (every device-copy write marks that buffer dirty). The lights keep their values for the
// whole process. A light number is 0..7. Main thread only.
#pragma once

#include <cstdint>

struct LightTable {
    float enabled[8];      // 1.0 or 0.0
    int32_t kind[8];       // 0 directional, 1 point
    float direction[8][4]; // (-dx, -dy, -dz, 1) of the normalised direction; zero for a point light
    float posRange[8][4];  // (x, y, z, range); zero for a directional light
    float colour[8][4];    // red, green, blue, alpha bytes / 255
    uint32_t ambient;      // the colour word as given
    uint8_t lightingOn;
};

const LightTable& GR_Light_Table();

// The light uniforms as the shader commit writes them: ambient as four bytes / 255, and each light's colour
// times its enabled value.
void GR_Light_AmbientUniform(float out[4]);
void GR_Light_ColourUniform(float out[32]);

// The ambient colour word.
void GR_Light_DefineAmbient(uint32_t colour);
// Light n as a directional light along (dx, dy, dz), normalised (infinite components along their axes;
// a zero direction, or one with a NaN component, stays zero), or as a
// point light at (x, y, z) reaching range; the colour word's alpha is taken as opaque.
void GR_Light_DefineDirection(int light, float dx, float dy, float dz, uint32_t colour);
void GR_Light_DefinePoint(int light, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int light, bool on);
// The lighting switch, in the table and on the device.
void GR_Light_SetLighting(bool on);
// The device copy alone (the definitions above write it through these): light n as directional along
// the normalised (dx, dy, dz), or as a point light; its enabled byte; the ambient colour (red, green, blue
// bytes / 255, alpha 1). A light number above 7 does nothing.
void GR_Light_SetDirectional(int light, float dx, float dy, float dz, uint32_t colour);
void GR_Light_SetPoint(int light, float x, float y, float z, float range, uint32_t colour);
void GR_Light_SetEnabled(int light, bool on);
void GR_Light_SetAmbient(uint32_t colour);
// Installs the device copy as the source of the lighting buffer.
void GR_Light_InstallSource();
// Everything back to zero (lights off, black, lighting off), in the table and the device copy.
void GR_Light_Reset();
