// The draw_light_* built-ins over the light table (gfx/lights.h).
//
// Script errors: a light number outside 0..7 raises "Light index out of range - must be between 0 and 7
// (inclusive)" (draw_light_get: "draw_light_get() - light index out of range", and a count other than 1
// "draw_light_get() - wrong number of arguments - should take light index") and changes nothing.
#pragma once

// Registers draw_light_define_ambient, draw_light_define_direction, draw_light_define_point,
// draw_light_enable, draw_set_lighting, draw_light_get_ambient, draw_light_get and draw_get_lighting (in
// that order), and installs the device copy as the source of the lighting buffer.
void Light_InitFunctions();
