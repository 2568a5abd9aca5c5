/*
 * Keeps -1 from reaching Shader_Select, which would switch to the built-in shaders.
 */
#include "gfx/shader/layer_shader.h"

#include "gfx/shader/shader_table.h"

void Layer_SetShader(int index) {
    if (index != -1) Shader_Select(index);
}
