// The texture built-ins of the texture table: texture_get_width, texture_get_height, texture_get_uvs,
// texture_preload, texture_set_priority and texture_global_scale.
#pragma once

void Texture_InitFunctions();
