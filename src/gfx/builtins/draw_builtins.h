// The script built-ins of drawing: the shapes and the user primitive, the draw state, and colours.
// Each registers its names (every name with "colour" beside its "color" twin, one body for both).
// They read numbers as 32-bit floats, colours and integers as 32-bit integers and flags as booleans,
// and do not test the argument count.
#pragma once

// draw_point .. draw_healthbar, draw_clear, draw_clear_alpha, draw_primitive_*, draw_vertex*.
void DrawShape_InitFunctions();
// draw_set/get_colour, alpha and circle precision, draw_enable_drawevent, shader_enable_corner_id and
// the vector and skeleton sprite switches.
void DrawState_InitFunctions();
// make_colour_rgb/hsv, merge_colour and colour_get_*.
void Colour_InitFunctions();
