// What the drawing code needs of the user shaders (the shader table and its device shaders, which live
// beside this code and install these functions when they start). Without them no user shader is ever
// current and the built-in shaders draw everything.
#pragma once

#include "gfx/matrix.h"
#include "platform/gpu/gpu_buffer.h"

#include <cstdint>

enum class UserShaderState {
    None,   // no user shader is current: the built-in shaders draw
    Ready,  // the current shader has its device shader
    Failed, // the current shader's device shader could not be made
};

struct UserShaderLink {
    UserShaderState (*current)() = nullptr;
    // The texture stage of the current shader's base texture; 0 without a current shader.
    int (*baseTextureStage)() = nullptr;
    // For a Ready shader: makes its program the gpu layer's shader, uploads its changed constant buffers
    // and binds them; answers its vertex layout for formatOrStride, or null when the shader's inputs
    // cannot be fed from that layout.
    const GpuVertexLayout* (*prepareDraw)(uint32_t formatOrStride) = nullptr;
    // Writes the current-matrix block (count matrices) to the current shader's matrix uniform.
    void (*setMatrices)(const Matrix4* block, int count) = nullptr;
    // The current shader as a handle (null for none), and making a handle current again as a commit
    // does, which uploads the matrices; null selects none.
    void* (*get)() = nullptr;
    void (*select)(void* shader) = nullptr;
};

void GR_SetUserShaderLink(const UserShaderLink& link);

UserShaderState UserShader_Current();
int UserShader_BaseTextureStage();
const GpuVertexLayout* UserShader_PrepareDraw(uint32_t formatOrStride);
void UserShader_SetMatrices(const Matrix4* block, int count);
void* UserShader_Get();
void UserShader_Select(void* shader);
