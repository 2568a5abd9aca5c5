// GPU shaders: a GLSL vertex and fragment program compiled from source (each text complete with its
// #version line, 330 core or what the context offers), with the reflection the engine needs to feed it:
// its vertex inputs, its uniforms (in the default block or in uniform blocks) and its uniform blocks.
// Names beginning with "hcgpu_" belong to the layer's vertex shader wrapper (gpu.h).
//
// Matrices are uploaded as given, 16 floats for a mat4: a matrix the engine stores row by row for row
// vectors (v x M) is used in GLSL as `M * v`. Uniform blocks follow their declared layout (std140 puts
// array elements and matrix columns 16 bytes apart); the reflection gives every member's offset.
#pragma once

#include <string>
#include <vector>

struct GpuShader;

enum class GpuShaderStage { Vertex, Fragment, Link };

// Compiles and links the program. Null on failure, with the stage that failed and the GL log in the two
// out parameters (both required).
[[nodiscard]] GpuShader* Gpu_CreateShader(const char* vertexSource, const char* fragmentSource, GpuShaderStage* failedStage,
                            std::string* error);
// Destroys the shader (unbinding it when it is set); null does nothing.
void Gpu_DestroyShader(GpuShader* shader);
// The shader the next draws use; null for none (draws then draw nothing).
void Gpu_SetShader(GpuShader* shader);

enum class GpuValueType { Float, Int, UInt, Bool, Sampler, Other };

struct GpuShaderInput {
    std::string name;
    int location = -1; // what GpuVertexElement::location names
    GpuValueType type = GpuValueType::Float;
    int components = 1;
};

struct GpuShaderUniform {
    std::string name; // as declared, without a trailing "[0]" for arrays
    GpuValueType type = GpuValueType::Float;
    int columns = 1, rows = 1; // a vecN has N columns and 1 row; a matCxR has C columns and R rows
    int arraySize = 1;
    bool array = false; // declared as an array (of one element too), which the name's dropped "[0]" told
    int block = -1; // the uniform block it lives in, -1 for the default block (set by Gpu_SetShaderUniform)
    int offset = -1, arrayStride = 0, matrixStride = 0; // bytes within its block
};

struct GpuShaderBlock {
    std::string name;
    int size = 0; // bytes the buffer bound to it must hold
};

struct GpuShaderInfo {
    std::vector<GpuShaderInput> inputs;
    std::vector<GpuShaderUniform> uniforms; // the index into this is the uniform's handle
    std::vector<GpuShaderBlock> blocks;     // the index into this is the block's handle
};
const GpuShaderInfo& Gpu_GetShaderInfo(const GpuShader* shader);

// Feeds a uniform block from the uniform-buffer slot (Gpu_SetUniformBuffer); every block starts on slot 0.
// Handles or slots out of range are ignored.
void Gpu_SetShaderBlockSlot(GpuShader* shader, int block, int slot);

// Sets a default-block uniform from byteCount bytes of packed values: 4 bytes per component (floats for
// Float, 32-bit integers for the rest, a stage number for a sampler), columns x rows of them per array
// element, matrices column after column. Samplers start on stage 0. Whole elements given are written from
// element 0, at most arraySize. False (nothing written) for a handle out of range, a block member, a type of
// Other, or fewer bytes than one element.
bool Gpu_SetShaderUniform(GpuShader* shader, int uniform, const void* data, int byteCount);
