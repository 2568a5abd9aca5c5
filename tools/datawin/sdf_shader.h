// The engine's signed-distance-field text shader as a shader record ("__qx_sdf_shader"), for the game's
// shader chunk and for tests: the engine's own program text (sprite/font/font_sdf_program.h).
#pragma once

#include "datawin/shader_chunk.h"

ShaderInfo DataWin_SdfShader();
