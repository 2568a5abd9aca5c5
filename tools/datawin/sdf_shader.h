// The engine's signed-distance-field text shader as a shader record ("__qx_sdf_shader"), for the game's
// shader chunk and for tests: GLSL for the 24-byte textured layout whose fragment stage turns the distance
// in the texture's alpha (0.5 at the glyph's edge) into coverage, smoothed over one screen pixel.
#pragma once

#include "datawin/shader_chunk.h"

ShaderInfo DataWin_SdfShader();
