// The shader built-ins: shader_set, shader_get_name, shader_reset, shader_current, shader_get_uniform,
// shader_get_sampler_index, the shader_set_uniform_* writers, shader_is_compiled, shaders_are_supported,
// texture_set_stage and texture_get_texel_width/height. The uniform writers commit a pending shader first,
// so values always go to the shader that will draw.
//
// Script errors: "Illegal shader handle", "Illegal shader index %d", "Illegal argument type", "Illegal array
// count", and for shader_set_uniform_f_buffer "Illegal Buffer Index %d", "Illegal Buffer Offset %d" and
// "Illegal Buffer Count %d. Trying to read outside of the buffer.".
#pragma once

// Registers the built-ins in the order above and installs the shader table as the user-shader link.
void Shader_InitFunctions();
