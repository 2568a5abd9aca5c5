// The shader a layer draws its contents with: the layer's draw selects it before the contents, as
// shader_set would, and resets it after them. Main thread only.
#pragma once

// -1 (the layer has no shader) does nothing; any other index is selected as shader_set selects it
// ("Illegal shader handle" for an index that names no shader).
void Layer_SetShader(int index);
