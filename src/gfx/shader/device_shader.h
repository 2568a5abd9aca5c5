// Device shaders: the device side of a game shader. A GLSL vertex and fragment program is compiled and
// linked by the gpu layer, and its reflection becomes the tables scripts address the shader by:
// - constant buffers: one per std140 uniform block (uploaded to a gpu-layer uniform buffer on the block's
//   own slot), and one more for the uniforms of the default block, kept as a CPU copy laid out as a
//   std140 block would be (each array element and matrix column 16 bytes apart) and committed uniform by
//   uniform; every buffer has a zeroed CPU copy and a dirty flag;
// - uniforms (the index is the script's handle): name, buffer, byte offset and size within it, value type,
//   columns, rows and array element count (0 for a uniform that is not an array);
// - samplers: every sampler uniform gets its own texture stage, in reflection order;
// - vertex semantics: each vertex input by its name (an "in_" prefix and case ignored, trailing digits
//   the semantic index; "COLOUR" reads as COLOR and "TEXTURECOORD" as TEXCOORD); names that are no
//   usage of the vertex formats count as texture coordinates.
// Device shaders live in one table by index until shut-down; a device reset releases their device
// objects and rebuilds them from the kept sources, keeping the CPU copies and so the uniform values.
// Main thread only.
#pragma once

#include "gfx/vertex/input_layout.h"
#include "platform/gpu/gpu_shader.h"

#include <cstdint>
#include <string>
#include <vector>

struct GpuBuffer;

struct ShaderConstantBuffer {
    int slot = -1; // the gpu layer's uniform-buffer slot; -1 for the default block
    int size = 0;
    std::vector<uint8_t> cpu;
    GpuBuffer* buffer = nullptr;
    bool dirty = true;
};

struct ShaderSampler {
    std::string name;
    int slot = -1;
};

struct ShaderUniform {
    std::string name;
    int buffer = 0; // index into the constant buffers
    int offset = 0, size = 0;
    GpuValueType kind = GpuValueType::Float;
    int columns = 1, rows = 1;
    int elements = 0;
    int gpuUniform = -1; // the gpu layer's handle of a default-block uniform
    int elementStride = 16, pieceStride = 16;
};

struct DeviceShader {
    std::string vertexSource, fragmentSource;
    GpuShader* shader = nullptr;
    std::vector<ShaderConstantBuffer> buffers;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<VertexSemantic> semantics;
    InputLayoutCache layouts;
};

// Compiles and links the program and builds its tables. The index in the device shader table; -1 when
// the vertex stage did not compile, -2 when the fragment stage did not or the program did not link, with
// the gpu layer's log in *log.
[[nodiscard]] int DeviceShader_Create(const char* vertexSource, const char* fragmentSource, std::string* log);
DeviceShader* DeviceShader_Get(int index);

// First sampler named name or "sampler__" + name: its stage, or -1. First uniform named name or "_" +
// name: its handle, or -1.
int DeviceShader_FindSampler(const DeviceShader& shader, const char* name);
int DeviceShader_FindUniform(const DeviceShader& shader, const char* name);

// Writes byteCount bytes into uniform handle's place in its CPU copy and marks the buffer dirty. An array
// of scalars or short vectors takes the packed elements given 16 bytes apart: no whole element gives
// "Trying to set too little data for shader uniform %s...\n", more elements than it holds "Trying to set
// too much data for shader uniform %s...\n" (release console) and nothing is written; anything else
// copies at most the uniform's size. False for a handle out of range.
bool DeviceShader_SetUniformData(DeviceShader* shader, int handle, const void* data, int byteCount);

// Makes the program the gpu layer's shader, uploads the dirty buffers and binds the blocks; answers the
// vertex layout for formatOrStride (cached per layout), or null when the inputs cannot be fed from it.
const GpuVertexLayout* DeviceShader_PrepareDraw(DeviceShader* shader, uint32_t formatOrStride);

// Device reset and shut-down; recreation after a new device (a shader that fails keeps no device objects).
void DeviceShader_ReleaseAll();
void DeviceShader_RecreateAll();
// Shut-down: releases and forgets every device shader.
void DeviceShader_FreeAll();
