// The eight lights, the ambient colour and the lighting switch that scripts define with the draw_light_*
// built-ins. Each change is kept twice: in the light table that user shaders receive as their light
// uniforms at each shader commit, and in the device copy from which the built-in lit shader's lighting
// buffer is filled (every device-copy write marks that buffer dirty). The lights keep their values for the
// whole process. Main thread only.
//
// Script errors: a light number outside 0..7 raises "Light index out of range - must be between 0 and 7
// (inclusive)" (draw_light_get: "draw_light_get() - light index out of range", and a count other than 1
// "draw_light_get() - wrong number of arguments - should take light index") and changes nothing.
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

// Registers draw_light_define_ambient, draw_light_define_direction, draw_light_define_point,
// draw_light_enable, draw_set_lighting, draw_light_get_ambient, draw_light_get and draw_get_lighting (in
// that order), and installs the device copy as the source of the lighting buffer.
void Light_InitFunctions();
// Everything back to zero (lights off, black, lighting off), in the table and the device copy.
void GR_Light_Reset();
