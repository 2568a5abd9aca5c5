// The shader table: one CShader per record of the game data file's shader chunk ("SHDR"), the shader
// scripts asked for (pending) and the one the device draws with (current). A shader record carries GLSL:
// its first source text is the vertex program and its second the fragment program, which become its
// device shader (device_shader.h). The table installs itself as the drawing code's user-shader link.
// Main thread only.
//
// SHDR: u32 count, then count record offsets (0 for an empty slot, skipped). A record is u32 words: name,
// type (top bit: the record has the extended part), six source-text offsets, the vertex and fragment blob
// offsets, n and n attribute-name offsets; extended: version v, for v > 0 four {offset, size} blob pairs,
// for v >= 2 two more offsets each followed by an unread word. Offsets count from the start of the file;
// 0 means absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDataReader;

// The engine uniforms a commit fills, in the order of CShader::engineUniforms.
enum EngineUniform {
    kUniformMatrices,
    kUniformLightsDirection,
    kUniformLightsPosRange,
    kUniformLightsColour,
    kUniformAmbientColour,
    kUniformLightingEnabled,
    kEngineUniformCount,
};

struct CShader {
    int index = 0;
    const char* name = "";
    uint32_t type = 0;
    const char* sources[6] = {};
    const char* vertexBlob = nullptr; // text at the blob offsets (a tool's message when it made no program)
    const char* pixelBlob = nullptr;
    uint32_t extendedVersion = 0;
    uint32_t blobs[4][2] = {};
    uint32_t further[2] = {};
    std::vector<const char*> attributes;
    std::string errorText; // empty when the shader was made
    bool hasError = false;
    int errorStage = 0; // 0 vertex, 1 fragment
    int deviceShader = -1;
    int baseTextureStage = -1;
    int engineUniforms[kEngineUniformCount] = {-1, -1, -1, -1, -1, -1};
};

// The shader whose error was raised last, for the error report of a failed shader (event type -1): its
// name (null before any, and once the table is emptied) and whether its fragment stage failed. Set when a
// shader with an error text is made current.
extern const char* g_ErrorShaderName;
extern bool g_ErrorShaderIsPixel;

// Replaces the table by the chunk's shaders and, when the device exists, makes each device shader. A shader
// that cannot be made keeps its index with an error text: "Vertex shader not compatible with this device" or
// "Pixel shader not compatible with this device" (the GL log on the debug console), a blob's text when only
// one blob is present, else "Invalid shader" (with "Invalid shader (is it marked as incompatible type for
// this target?) \"%s\":\n" on the debug console). False when the chunk's layout is broken.
bool Shader_LoadChunk(CDataReader& body);
// Makes the device shader of a record (load, and tests).
[[nodiscard]] bool Shader_Create(CShader* shader);
// Device creation: makes the device shaders of the shaders read before the device existed.
void Shader_CreateDeviceShaders();
// Empties the table; pending and current become none.
void Shader_FreeAll();

int Shader_Count();
CShader* Shader_Get(int index);
bool Shader_Exists(int index);
int Shader_FindByName(const char* name);
const char* Shader_GetName(int index);

// The texture stage of the shader's first sampler named name or "sampler__" + name, and the handle of its
// first uniform named name or "_" + name; -1 when there is none, and for no shader or one without a
// device shader.
int Shader_GetSamplerSlot(const CShader* shader, const char* name);
int Shader_GetUniformHandle(const CShader* shader, const char* name);
// When the shader has an error text: records its name and stage for the error report
// (g_ErrorShaderName) and raises the text as a script error.
void Shader_ReportError(CShader* shader);

// Records the shader for the next commit.
void Shader_SetPending(CShader* shader);
CShader* Shader_Pending();
CShader* Shader_Current();
bool Shader_Dirty();
// Submits the batch, makes the pending shader current and writes its engine uniforms (matrices and
// lights). A current shader with an error text raises it as a script error.
void Shader_Commit();
// Selects shader index for the draws that follow (shader_set, and a layer's shader around its draw):
// -1 the built-in shaders; an index that names no shader raises "Illegal shader handle" and changes
// nothing. The choice is committed at once when it differs from the current shader.
void Shader_Select(int index);
// Back to the built-in shaders, the batch submitted first (shader_reset, and the end of a layer's draw).
void Shader_Reset();
// The base texture stage: the current shader's, 0 without one.
int Shader_BaseTextureStage();

// Uniform writers on the current shader; false when the handle is negative, no shader is current, it has
// no device shader or the handle is out of range. count is clamped to 1..4 values of the four given.
bool Shader_SetUniformI(int handle, int count, const int32_t values[4]);
bool Shader_SetUniformF(int handle, int count, const float values[4]);
bool Shader_SetUniformFloats(int handle, int count, const float* values);
bool Shader_SetUniformInts(int handle, int count, const int32_t* values);
// count 4 x 4 matrices, each sixteen floats row by row.
bool Shader_SetUniformMatrices(int handle, int count, const float* matrices);

// Installs the table as the drawing code's user-shader link.
void Shader_InstallLink();
