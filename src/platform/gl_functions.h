// The OpenGL 3.3 core entry points the engine uses, as a table filled by Gpu_Init from the context's
// loader. Self-contained: it declares the few GL scalar types and constants itself, so engine code that
// includes it sees no system GL header. To use another entry point, add it to HC_GL_FUNCTIONS (and its
// constants below); the loader picks it up and fails loudly when the context lacks it.
#pragma once

#include <cstddef>

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLubyte = unsigned char;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLchar = char;
using GLsizeiptr = std::ptrdiff_t;

// X(return type, name without the "gl" prefix, parameter list)
#define HC_GL_FUNCTIONS(X)                                                                                   \
    X(void, ActiveTexture, (GLenum texture))                                                                 \
    X(void, AttachShader, (GLuint program, GLuint shader))                                                   \
    X(void, BindBuffer, (GLenum target, GLuint buffer))                                                      \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer))                                            \
    X(void, BindTexture, (GLenum target, GLuint texture))                                                    \
    X(void, BindVertexArray, (GLuint array))                                                                 \
    X(void, BlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha))             \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                    \
    X(void, Clear, (GLbitfield mask))                                                                        \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                           \
    X(void, CompileShader, (GLuint shader))                                                                  \
    X(GLuint, CreateProgram, ())                                                                             \
    X(GLuint, CreateShader, (GLenum type))                                                                   \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                                               \
    X(void, DeleteProgram, (GLuint program))                                                                 \
    X(void, DeleteShader, (GLuint shader))                                                                   \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                             \
    X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays))                                           \
    X(void, Disable, (GLenum cap))                                                                           \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                           \
    X(void, Enable, (GLenum cap))                                                                            \
    X(void, EnableVertexAttribArray, (GLuint index))                                                         \
    X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                                       \
    X(void, GenTextures, (GLsizei n, GLuint * textures))                                                     \
    X(void, GenVertexArrays, (GLsizei n, GLuint * arrays))                                                   \
    X(GLenum, GetError, ())                                                                                  \
    X(void, GetIntegerv, (GLenum pname, GLint * data))                                                       \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog))        \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                                    \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog))          \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                                      \
    X(const GLubyte*, GetString, (GLenum name))                                                              \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                                       \
    X(void, LinkProgram, (GLuint program))                                                                   \
    X(void, PixelStorei, (GLenum pname, GLint param))                                                        \
    X(void, ReadPixels,                                                                                      \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels))           \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))  \
    X(void, TexImage2D,                                                                                      \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,        \
       GLenum format, GLenum type, const void* pixels))                                                      \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                                       \
    X(void, Uniform1i, (GLint location, GLint v0))                                                           \
    X(void, UseProgram, (GLuint program))                                                                    \
    X(void, VertexAttribPointer,                                                                             \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer))    \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))

// Table of raw function pointers that all start out null, so a default-constructed GlFunctions
// doubles as the "not loaded" state that Gpu_Shutdown restores. It owns nothing and copies as a
// plain value, which lets Gpu_Init fill a local table and publish it in one assignment. A call
// through a member that is still null is undefined behaviour, so the table must be loaded before
// use.
struct GlFunctions {
// The parameter list arrives with its own parentheses, so its commas stay inside one macro
// argument. For example X(GLuint, CreateShader, (GLenum type)) becomes
// GLuint(*CreateShader)(GLenum type) = nullptr. The member drops the "gl" prefix, and the loader
// puts it back when it builds the name to look up.
#define HC_GL_MEMBER(ret, name, params) ret(*name) params = nullptr;
    // Gpu_Init expands this same list to load the table, so a member declared here is also looked
    // up and checked for null there.
    HC_GL_FUNCTIONS(HC_GL_MEMBER)
#undef HC_GL_MEMBER
};

// Typed GLboolean, a single byte, to match the normalized parameter of VertexAttribPointer.
constexpr GLboolean GL_FALSE = 0;
constexpr GLboolean GL_TRUE = 1;
constexpr GLenum GL_NO_ERROR = 0;
// Same number as GL_NO_ERROR: a GL constant has a meaning only together with the call that takes
// it. This one is a blend factor that drops its term from the sum.
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;

// A GLbitfield rather than a GLenum because Clear takes a mask, in which several buffer bits may
// be combined with |.
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x4000;
// Every three vertices make a triangle of their own, so 6 vertices give 2 triangles.
constexpr GLenum GL_TRIANGLES = 0x0004;
// Each vertex after the first two adds a triangle that shares an edge with the one before, so 4
// vertices are enough for a rectangle of 2 triangles.
constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;

// As the source factor, with GL_ONE_MINUS_SRC_ALPHA as the destination factor, this gives ordinary
// transparency: a source of 0.8 with alpha 0.25 over 0.4 yields 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
constexpr GLenum GL_SRC_ALPHA = 0x0302;
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
// A capability for Enable and Disable. While it is off, the factors given to BlendFuncSeparate
// have no effect and the source replaces the destination.
constexpr GLenum GL_BLEND = 0x0BE2;
// This test limits Clear as well as draws: with it enabled, pixels outside the scissor box keep
// their old contents.
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;

// Row alignment of pixel data going into GL, as in TexImage2D. The default is 4, so tightly packed
// rows whose byte length is not a multiple of 4 need 1 here, or GL skips bytes between rows.
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
// The counterpart for pixel data coming out of GL; Gpu_ReadFrame sets it before ReadPixels.
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_FLOAT = 0x1406;
// The layout of pixels in client memory, passed as a format together with a component type such as
// GL_UNSIGNED_BYTE. GL_RGBA8 is the sized format a texture is stored in.
constexpr GLenum GL_RGBA = 0x1908;
// This and the next two are names for GetString, which can return null, so test the result before
// making a string of it.
constexpr GLenum GL_VENDOR = 0x1F00;
constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
// Accepts just GL_NEAREST or GL_LINEAR, since mipmaps play no part in magnification.
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
// The default minification filter uses mipmaps, so a texture given level 0 alone is incomplete and
// does not sample properly until this is set to GL_NEAREST or GL_LINEAR.
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
constexpr GLenum GL_RGBA8 = 0x8058;
// The default wrap mode repeats the texture, which lets linear filtering blend in texels from the
// opposite edge; clamping prevents that.
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
// GL knows this query from version 3.0 on. An older context raises an error and leaves the output
// untouched, which is why Gpu_Init starts its version numbers at 0: they then fail the version
// test.
constexpr GLenum GL_MAJOR_VERSION = 0x821B;
constexpr GLenum GL_MINOR_VERSION = 0x821C;
// Base of a consecutive range: ActiveTexture takes GL_TEXTURE0 + i, so unit 2 is 0x84C2. A sampler
// uniform set through Uniform1i takes the plain index 2 instead.
constexpr GLenum GL_TEXTURE0 = 0x84C0;
// VertexAttribPointer records the buffer bound here at the time of the call, so bind the vertex
// buffer first; rebinding later does not change attributes already set up.
constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
// A usage hint for BufferData, for data written once and drawn many times. It guides where the
// driver places the buffer and does not forbid later writes.
constexpr GLenum GL_STATIC_DRAW = 0x88E4;
constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
// Read with GetShaderiv after CompileShader, which itself returns nothing; a failed compile shows
// up here as GL_FALSE.
constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
// Read with GetProgramiv after LinkProgram. Shaders that each compile can still fail to link, for
// instance when their interfaces do not match, so both states need a check.
constexpr GLenum GL_LINK_STATUS = 0x8B82;
// The length counts the terminating null character and is 0 when there is no log.
constexpr GLenum GL_INFO_LOG_LENGTH = 0x8B84;
// The read binding is separate from the draw binding, so a read-back can switch its source without
// moving where draws go.
constexpr GLenum GL_READ_FRAMEBUFFER = 0x8CA8;
// A query name for GetIntegerv, not a bind target: it yields the framebuffer currently bound to
// GL_READ_FRAMEBUFFER, which Gpu_ReadFrame uses to put the binding back.
constexpr GLenum GL_READ_FRAMEBUFFER_BINDING = 0x8CAA;
