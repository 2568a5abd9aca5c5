// Input layouts: how the vertices of one layout (a vertex-format id, or a built-in vertex size of 16,
// 24 or 36 bytes) feed the inputs of one vertex shader, cached per shader by layout. A layout that could
// not be made is cached too, so it is not tried again until the cache is emptied.
#pragma once

#include "platform/gpu/gpu_buffer.h"

#include <cstdint>
#include <vector>

// One vertex input of a shader: its usage (the vertex-format usages: 1 position, 2 colour, 3 normal,
// 4 texture coordinate, ...), its semantic index and the gpu layer's input location.
struct VertexSemantic {
    int usage;
    int index;
    int location;
};

struct InputLayoutEntry {
    uint32_t formatOrStride;
    bool made;
    GpuVertexLayout layout;
};

struct InputLayoutCache {
    int lastHit = -1;
    std::vector<InputLayoutEntry> entries;
};

// The layout for formatOrStride from the cache, or made now for the shader's inputs and cached: each input
// takes the first element of the vertex layout with its usage and semantic index (in a format, the index
// counts the earlier elements of the same usage). Null when the layout names no format or none of its
// elements feeds an input, and when some input finds no element ("Could not generate input layout (is
// there a mismatch between your shader and vertex format?)\n" on the debug console).
const GpuVertexLayout* Shader_CreateInputLayout(uint32_t formatOrStride, InputLayoutCache* cache,
                                                const VertexSemantic* semantics, int count);
void InputLayoutCache_Clear(InputLayoutCache* cache);
