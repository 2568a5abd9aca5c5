// Inside the gpu layer only: the OpenGL entry points it calls, as a table that Gpu_Init fills from the
// context's loader. The GL types and constants come from the system's core-profile header; its function
// declarations serve only to type the table (nothing links against them). To call another entry point,
// add it to HC_GL_FUNCTIONS; the loader picks it up and fails loudly when the context lacks it.
#pragma once

// Builds a table of GL function pointers whose types are taken from the system header's
// declarations, so no signatures are written out by hand. The names sit in two lists: Gpu_Init
// refuses a context that lacks an entry of the required one, while an optional entry may stay null
// and its users must check for that. Both lists expand into one struct, which the device keeps and
// the GPU code calls through. This macro must come before the include, because the header declares
// the functions only when it is defined, and the struct's decltype needs those declarations.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

// X(name without the "gl" prefix): OpenGL 3.3 core.
#define HC_GL_FUNCTIONS(X)                                                                                   \
    X(ActiveTexture)                                                                                         \
    X(AttachShader)                                                                                          \
    X(BindBuffer)                                                                                            \
    X(BindBufferBase)                                                                                        \
    X(BindFramebuffer)                                                                                       \
    X(BindRenderbuffer)                                                                                      \
    X(BindSampler)                                                                                           \
    X(BindTexture)                                                                                           \
    X(BindVertexArray)                                                                                       \
    X(BlendFuncSeparate)                                                                                     \
    X(BlitFramebuffer)                                                                                       \
    X(BufferData)                                                                                            \
    X(BufferSubData)                                                                                         \
    X(CheckFramebufferStatus)                                                                                \
    X(Clear)                                                                                                 \
    X(ClearColor)                                                                                            \
    X(ClearDepth)                                                                                            \
    X(ClearStencil)                                                                                          \
    X(ColorMask)                                                                                             \
    X(CompileShader)                                                                                         \
    X(CreateProgram)                                                                                         \
    X(CreateShader)                                                                                          \
    X(CullFace)                                                                                              \
    X(DeleteBuffers)                                                                                         \
    X(DeleteFramebuffers)                                                                                    \
    X(DeleteProgram)                                                                                         \
    X(DeleteRenderbuffers)                                                                                   \
    X(DeleteSamplers)                                                                                        \
    X(DeleteShader)                                                                                          \
    X(DeleteTextures)                                                                                        \
    X(DeleteVertexArrays)                                                                                    \
    X(DepthFunc)                                                                                             \
    X(DepthMask)                                                                                             \
    X(Disable)                                                                                               \
    X(DisableVertexAttribArray)                                                                              \
    X(DrawArrays)                                                                                            \
    X(DrawBuffers)                                                                                           \
    X(DrawElementsBaseVertex)                                                                                \
    X(Enable)                                                                                                \
    X(EnableVertexAttribArray)                                                                               \
    X(Finish)                                                                                                \
    X(Flush)                                                                                                 \
    X(FramebufferRenderbuffer)                                                                               \
    X(FramebufferTexture2D)                                                                                  \
    X(FrontFace)                                                                                             \
    X(GenBuffers)                                                                                            \
    X(GenFramebuffers)                                                                                       \
    X(GenRenderbuffers)                                                                                      \
    X(GenSamplers)                                                                                           \
    X(GenTextures)                                                                                           \
    X(GenVertexArrays)                                                                                       \
    X(GetActiveAttrib)                                                                                       \
    X(GetActiveUniform)                                                                                      \
    X(GetActiveUniformBlockName)                                                                             \
    X(GetActiveUniformBlockiv)                                                                               \
    X(GetActiveUniformsiv)                                                                                   \
    X(GetAttribLocation)                                                                                     \
    X(GetError)                                                                                              \
    X(GetIntegerv)                                                                                           \
    X(GetProgramInfoLog)                                                                                     \
    X(GetProgramiv)                                                                                          \
    X(GetSamplerParameterfv)                                                                                 \
    X(GetShaderInfoLog)                                                                                      \
    X(GetShaderiv)                                                                                           \
    X(GetString)                                                                                             \
    X(GetStringi)                                                                                            \
    X(GetUniformLocation)                                                                                    \
    X(LinkProgram)                                                                                           \
    X(MapBufferRange)                                                                                        \
    X(PixelStorei)                                                                                           \
    X(PolygonMode)                                                                                           \
    X(ProvokingVertex)                                                                                       \
    X(ReadBuffer)                                                                                            \
    X(ReadPixels)                                                                                            \
    X(RenderbufferStorage)                                                                                   \
    X(RenderbufferStorageMultisample)                                                                        \
    X(SamplerParameterf)                                                                                     \
    X(SamplerParameteri)                                                                                     \
    X(Scissor)                                                                                               \
    X(ShaderSource)                                                                                          \
    X(StencilFunc)                                                                                           \
    X(StencilMask)                                                                                           \
    X(StencilOp)                                                                                             \
    X(TexImage2D)                                                                                            \
    X(TexParameteri)                                                                                         \
    X(TexSubImage2D)                                                                                         \
    X(Uniform1f)                                                                                             \
    X(Uniform1fv)                                                                                            \
    X(Uniform2fv)                                                                                            \
    X(Uniform3fv)                                                                                            \
    X(Uniform4fv)                                                                                            \
    X(Uniform1iv)                                                                                            \
    X(Uniform2iv)                                                                                            \
    X(Uniform3iv)                                                                                            \
    X(Uniform4iv)                                                                                            \
    X(Uniform1uiv)                                                                                           \
    X(Uniform2uiv)                                                                                           \
    X(Uniform3uiv)                                                                                           \
    X(Uniform4uiv)                                                                                           \
    X(UniformBlockBinding)                                                                                   \
    X(UniformMatrix2fv)                                                                                      \
    X(UniformMatrix3fv)                                                                                      \
    X(UniformMatrix4fv)                                                                                      \
    X(UniformMatrix2x3fv)                                                                                    \
    X(UniformMatrix2x4fv)                                                                                    \
    X(UniformMatrix3x2fv)                                                                                    \
    X(UniformMatrix3x4fv)                                                                                    \
    X(UniformMatrix4x2fv)                                                                                    \
    X(UniformMatrix4x3fv)                                                                                    \
    X(UnmapBuffer)                                                                                           \
    X(UseProgram)                                                                                            \
    X(VertexAttribIPointer)                                                                                  \
    X(VertexAttribPointer)                                                                                   \
    X(Viewport)

// Entry points the context may lack; null then (OpenGL 4.5 or its extension).
#define HC_GL_OPTIONAL_FUNCTIONS(X) X(ClipControl)

// All members start null. Gpu_Init fills a local table first and copies it into the device after
// the version check, so a failed start leaves the device's table alone. Gpu_Shutdown takes a
// non-null DeleteVertexArrays as the sign that loading succeeded and GL objects exist to delete,
// then resets the device, so a second shutdown makes no GL calls. ClipControl can be null in a
// loaded table: the device's clipControl flag is set when it was found, and ApplyTargets tests
// that flag before calling it.
struct GlFunctions {
// For Clear this expands to decltype(&::glClear) Clear = nullptr. decltype does not evaluate its
// operand, so the address is never taken and the linker needs no glClear. The type carries the
// header's full signature and calling convention, and a name the header does not declare stops the
// build here. The leading :: picks the global function.
#define HC_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    // Gpu_Init expands this list again to load and check its members, so an entry added here needs
    // no further loading code. The optional list on the next line gives its entries a member and
    // nothing more: each needs a lookup of its own, as Gpu_Init does for ClipControl once the
    // version is at least 4.5 or the extension is present. Moving a name from the optional list to
    // this one makes contexts without it fail at start-up.
    HC_GL_FUNCTIONS(HC_GL_MEMBER)
    HC_GL_OPTIONAL_FUNCTIONS(HC_GL_MEMBER)
#undef HC_GL_MEMBER
};
