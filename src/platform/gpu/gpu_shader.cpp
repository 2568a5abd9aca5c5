// GLSL programs, their reflection and their default-block uniforms.
//
// Without glClipControl the vertex shader is compiled with a wrapper: its own main is renamed by a macro
// placed after the #version line, and a new main calls it and then flips y for render targets (through a
// uniform the draw keeps up to date) and maps z from 0..w to GL's -w..w.
#include "platform/gpu/gpu_device.h"

#include <cstring>

namespace {

// Both users must spell this name alike: WrapVertexSource declares the uniform under it, and
// Reflect looks for it to store the location and to keep the uniform out of the reflected list.
constexpr const char* kFlipUniform = "hcgpu_FlipY";

std::string WrapVertexSource(const char* source) {
    std::string text = source;
    size_t insertAt = 0;
    int linesBefore = 0;
    // A source without #version leaves insertAt and linesBefore at 0, so the macro goes in front
    // of everything and the numbering restarts at 1.
    const size_t version = text.find("#version");
    if (version != std::string::npos) {
        const size_t lineEnd = text.find('\n', version);
        insertAt = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        for (size_t i = 0; i < insertAt; ++i)
            linesBefore += text[i] == '\n';
        // When the #version line ends the text without a newline, one is added and stepped over;
        // otherwise the #define would be glued onto the directive.
        if (lineEnd == std::string::npos) text += '\n', ++insertAt, ++linesBefore;
    }
    // #line keeps the compiler's line numbers those of the source as given.
    text.insert(insertAt, "#define main hcgpu_main\n#line " + std::to_string(linesBefore + 1) + "\n");
    // The leading newline closes a last source line that has none, such as a // comment. The
    // #undef has to come before the new main, which the macro would otherwise rename as well.
    text += "\n#undef main\nuniform float ";
    text += kFlipUniform;
    text += ";\nvoid main() {\n    hcgpu_main();\n    gl_Position.y *= ";
    text += kFlipUniform;
    // The remap needs the position that hcgpu_main has already written. With w = 1, a z of 0
    // becomes -1, 0.25 becomes -0.5 and 1 stays 1; GL's default depth range then turns -0.5 back
    // into a depth of 0.25.
    text += ";\n    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
    return text;
}

// Returns a shader object the caller has to delete, or 0 with the GL log in *error. On success
// *error is left untouched.
GLuint CompileStage(const GlFunctions& gl, GLenum kind, const char* source, std::string* error) {
    const GLuint shader = gl.CreateShader(kind);
    // The null length array makes GL read the source up to its terminating zero.
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's length includes the terminating zero. At least one byte is reserved so that an empty
    // log still gives GL a valid buffer, and assigning through c_str() afterwards drops the
    // terminator and anything behind it.
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    gl.GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    *error = log.c_str();
    gl.DeleteShader(shader);
    return 0;
}

// The value type, columns and rows of a GL uniform or attribute type.
void DescribeType(GLenum glType, GpuValueType* type, int* columns, int* rows) {
    *columns = 1, *rows = 1;
    // Scalars need only their value type, since columns and rows already stand at 1. Vectors raise
    // the columns alone, so rows above 1 mean a matrix, which Gpu_SetShaderUniform relies on.
    switch (glType) {
    case GL_FLOAT:
        *type = GpuValueType::Float;
        return;
    case GL_FLOAT_VEC2:
        *type = GpuValueType::Float, *columns = 2;
        return;
    case GL_FLOAT_VEC3:
        *type = GpuValueType::Float, *columns = 3;
        return;
    case GL_FLOAT_VEC4:
        *type = GpuValueType::Float, *columns = 4;
        return;
    case GL_FLOAT_MAT2:
        *type = GpuValueType::Float, *columns = 2, *rows = 2;
        return;
    case GL_FLOAT_MAT3:
        *type = GpuValueType::Float, *columns = 3, *rows = 3;
        return;
    case GL_FLOAT_MAT4:
        *type = GpuValueType::Float, *columns = 4, *rows = 4;
        return;
    // GL names matrices columns first: a mat2x3 has 2 columns of 3 rows each.
    case GL_FLOAT_MAT2x3:
        *type = GpuValueType::Float, *columns = 2, *rows = 3;
        return;
    case GL_FLOAT_MAT2x4:
        *type = GpuValueType::Float, *columns = 2, *rows = 4;
        return;
    case GL_FLOAT_MAT3x2:
        *type = GpuValueType::Float, *columns = 3, *rows = 2;
        return;
    case GL_FLOAT_MAT3x4:
        *type = GpuValueType::Float, *columns = 3, *rows = 4;
        return;
    case GL_FLOAT_MAT4x2:
        *type = GpuValueType::Float, *columns = 4, *rows = 2;
        return;
    case GL_FLOAT_MAT4x3:
        *type = GpuValueType::Float, *columns = 4, *rows = 3;
        return;
    case GL_INT:
        *type = GpuValueType::Int;
        return;
    case GL_INT_VEC2:
        *type = GpuValueType::Int, *columns = 2;
        return;
    case GL_INT_VEC3:
        *type = GpuValueType::Int, *columns = 3;
        return;
    case GL_INT_VEC4:
        *type = GpuValueType::Int, *columns = 4;
        return;
    case GL_UNSIGNED_INT:
        *type = GpuValueType::UInt;
        return;
    case GL_UNSIGNED_INT_VEC2:
        *type = GpuValueType::UInt, *columns = 2;
        return;
    case GL_UNSIGNED_INT_VEC3:
        *type = GpuValueType::UInt, *columns = 3;
        return;
    case GL_UNSIGNED_INT_VEC4:
        *type = GpuValueType::UInt, *columns = 4;
        return;
    case GL_BOOL:
        *type = GpuValueType::Bool;
        return;
    case GL_BOOL_VEC2:
        *type = GpuValueType::Bool, *columns = 2;
        return;
    case GL_BOOL_VEC3:
        *type = GpuValueType::Bool, *columns = 3;
        return;
    case GL_BOOL_VEC4:
        *type = GpuValueType::Bool, *columns = 4;
        return;
    // Only plain 2D samplers are recognised. Other sampler types fall to Other, and
    // Gpu_SetShaderUniform refuses those.
    case GL_SAMPLER_2D:
        *type = GpuValueType::Sampler;
        return;
    default:
        *type = GpuValueType::Other;
        return;
    }
}

// GL reports an array under its first element, so "bones[0]" becomes "bones". Only a suffix is
// cut: "lights[0].colour" stays whole.
std::string WithoutArraySuffix(const char* name) {
    std::string text = name;
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0) text.resize(text.size() - 3);
    return text;
}

// Fills the reflection of a linked program. The entries of info.uniforms and shader->locations are
// pushed in pairs, so one handle indexes both; a uniform that is skipped must be skipped in both.
void Reflect(const GlFunctions& gl, GpuShader* shader) {
    const GLuint program = shader->program;
    GpuShaderInfo& info = shader->info;
    char name[256];
    GLint count = 0;

    gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum glType = 0;
        gl.GetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &glType, name);
        const GLint location = gl.GetAttribLocation(program, name);
        if (location < 0) continue; // built-ins such as gl_VertexID
        GpuShaderInput input;
        input.name = name;
        input.location = location;
        // DescribeType needs somewhere to put the rows, but GpuShaderInput has no field for them.
        int rows = 1;
        DescribeType(glType, &input.type, &input.components, &rows);
        info.inputs.push_back(input);
    }

    gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    for (GLint i = 0; i < count; ++i) {
        GpuShaderBlock block;
        gl.GetActiveUniformBlockName(program, static_cast<GLuint>(i), sizeof name, nullptr, name);
        block.name = name;
        gl.GetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &block.size);
        // This also replaces a binding written in the GLSL source, so callers must pick other
        // slots through Gpu_SetShaderBlockSlot.
        gl.UniformBlockBinding(program, static_cast<GLuint>(i), 0);
        info.blocks.push_back(block);
    }

    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLuint index = static_cast<GLuint>(i);
        GLint size = 0;
        GLenum glType = 0;
        gl.GetActiveUniform(program, index, sizeof name, nullptr, &size, &glType, name);
        // Leaving the wrapper's uniform out means handles are not GL's uniform indices: if it has
        // GL index 1, the uniform at GL index 2 gets handle 1.
        if (std::strcmp(name, kFlipUniform) == 0) {
            shader->flipLocation = gl.GetUniformLocation(program, name);
            continue;
        }
        GpuShaderUniform uniform;
        uniform.name = WithoutArraySuffix(name);
        // A shorter name shows that "[0]" was cut: "bones" has 5 characters against 8 in
        // "bones[0]". The size alone could not tell a one-element array from a plain uniform.
        uniform.array = uniform.name.size() != std::strlen(name);
        DescribeType(glType, &uniform.type, &uniform.columns, &uniform.rows);
        uniform.arraySize = size;
        // GL answers -1 for a uniform of the default block, here and in the offset and stride
        // queries below.
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &uniform.block);
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &uniform.offset);
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &uniform.arrayStride);
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &uniform.matrixStride);
        // Block members have no location of their own. The -1 holds their place in the list and
        // makes Gpu_SetShaderUniform turn them down.
        shader->locations.push_back(uniform.block < 0 ? gl.GetUniformLocation(program, name) : -1);
        info.uniforms.push_back(uniform);
    }
}

} // namespace

// Stops at the first failure, so a fragment error shows only once the vertex stage compiles. Each
// failing path deletes the GL objects made so far; on success the caller owns the result and frees
// it with Gpu_DestroyShader.
GpuShader* Gpu_CreateShader(const char* vertexSource, const char* fragmentSource, GpuShaderStage* failedStage,
                            std::string* error) {
    const GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    // The wrapped text is kept in a local because CompileStage reads it through c_str(). With clip
    // control it stays empty and the source is compiled as given.
    const std::string wrapped = d.clipControl ? std::string() : WrapVertexSource(vertexSource);
    const GLuint vertex =
        CompileStage(gl, GL_VERTEX_SHADER, d.clipControl ? vertexSource : wrapped.c_str(), error);
    if (vertex == 0) {
        *failedStage = GpuShaderStage::Vertex;
        return nullptr;
    }
    const GLuint fragment = CompileStage(gl, GL_FRAGMENT_SHADER, fragmentSource, error);
    if (fragment == 0) {
        gl.DeleteShader(vertex);
        *failedStage = GpuShaderStage::Fragment;
        return nullptr;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    // Deleting an attached shader only marks it, and GL frees it together with the program. Doing
    // so before the link check covers both outcomes.
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
        gl.GetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        *error = log.c_str();
        *failedStage = GpuShaderStage::Link;
        gl.DeleteProgram(program);
        return nullptr;
    }
    auto* shader = new GpuShader;
    shader->program = program;
    Reflect(gl, shader);
    // Only a program with an active flip uniform gets here, which a source compiled without the
    // wrapper normally lacks.
    if (shader->flipLocation >= 0) {
        // The wrapper's flip starts at 1 (the window frame); the draw's target sets it.
        gl.UseProgram(program);
        gl.Uniform1f(shader->flipLocation, 1.0f);
        // Puts back the program of the shader that is set, or none, so creating a shader in
        // between draws does not disturb them.
        gl.UseProgram(d.shader != nullptr ? d.shader->program : 0);
    }
    return shader;
}

void Gpu_DestroyShader(GpuShader* shader) {
    if (shader == nullptr) return;
    GpuDevice& d = Gpu_Device();
    // Unbinding comes first so that d.shader does not point at freed memory after the delete.
    if (d.shader == shader) Gpu_SetShader(nullptr);
    d.gl.DeleteProgram(shader->program);
    delete shader;
}

// The order matters: Gpu_UpdateShaderFlip reads d.shader and writes to the program in use, so both
// must be switched before it runs. With null it returns at once.
void Gpu_SetShader(GpuShader* shader) {
    GpuDevice& d = Gpu_Device();
    d.shader = shader;
    d.gl.UseProgram(shader != nullptr ? shader->program : 0);
    Gpu_UpdateShaderFlip();
}

// Acts on the set shader alone and expects its program to be in use, because glUniform writes to
// the current program.
void Gpu_UpdateShaderFlip() {
    GpuDevice& d = Gpu_Device();
    GpuShader* shader = d.shader;
    if (shader == nullptr || shader->flipLocation < 0) return;
    const float flip = d.renderTarget ? -1.0f : 1.0f;
    // Uniform values stay with their program, so the last value sent is remembered per shader and
    // remains valid while other shaders are set.
    if (shader->flip == flip) return;
    d.gl.Uniform1f(shader->flipLocation, flip);
    shader->flip = flip;
}

// The reference points into the shader and ends with Gpu_DestroyShader.
const GpuShaderInfo& Gpu_GetShaderInfo(const GpuShader* shader) {
    return shader->info;
}

void Gpu_SetShaderBlockSlot(GpuShader* shader, int block, int slot) {
    const GpuDevice& d = Gpu_Device();
    if (block < 0 || static_cast<size_t>(block) >= shader->info.blocks.size() || slot < 0 ||
        static_cast<size_t>(slot) >= d.uniformBuffers.size())
        return;
    // This call names its program, so unlike glUniform it needs no glUseProgram and works for a
    // shader that is not set.
    d.gl.UniformBlockBinding(shader->program, static_cast<GLuint>(block), static_cast<GLuint>(slot));
}

bool Gpu_SetShaderUniform(GpuShader* shader, int uniform, const void* data, int byteCount) {
    const GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    if (uniform < 0 || static_cast<size_t>(uniform) >= shader->info.uniforms.size()) return false;
    const GpuShaderUniform& u = shader->info.uniforms[uniform];
    const GLint location = shader->locations[uniform];
    if (location < 0 || u.type == GpuValueType::Other) return false;
    // A vec3 takes 3 x 1 x 4 = 12 bytes and a mat4 64. DescribeType gives at least 1 column and
    // row, so the division below never meets a zero.
    const int elementBytes = u.columns * u.rows * 4;
    // The division drops an incomplete last element: 40 bytes for a vec3 array make 3 elements,
    // and the last 4 bytes are ignored.
    int elements = byteCount / elementBytes;
    // With an arraySize of 2 those 3 elements become 2. For a uniform that is not an array, GL
    // rejects a count above 1 as an error.
    if (elements > u.arraySize) elements = u.arraySize;
    if (elements < 1) return false;

    // glUniform writes to the program in use, so another shader's program is switched in for the
    // write and the set one restored at the end. d.shader itself does not change.
    if (d.shader != shader) gl.UseProgram(shader->program);
    const auto* floats = static_cast<const GLfloat*>(data);
    const auto* ints = static_cast<const GLint*>(data);
    const auto* uints = static_cast<const GLuint*>(data);
    if (u.type == GpuValueType::Float && u.rows > 1) {
        using MatrixSetter = decltype(gl.UniformMatrix4fv);
        // Indexed by columns - 2, then rows - 2: a mat3x4 picks [1][2], UniformMatrix3x4fv.
        const MatrixSetter setters[3][3] = {
            {gl.UniformMatrix2fv, gl.UniformMatrix2x3fv, gl.UniformMatrix2x4fv},
            {gl.UniformMatrix3x2fv, gl.UniformMatrix3fv, gl.UniformMatrix3x4fv},
            {gl.UniformMatrix4x2fv, gl.UniformMatrix4x3fv, gl.UniformMatrix4fv},
        };
        setters[u.columns - 2][u.rows - 2](location, elements, GL_FALSE, floats);
    } else if (u.type == GpuValueType::Float) {
        using Setter = decltype(gl.Uniform1fv);
        const Setter setters[4] = {gl.Uniform1fv, gl.Uniform2fv, gl.Uniform3fv, gl.Uniform4fv};
        setters[u.columns - 1](location, elements, floats);
    } else if (u.type == GpuValueType::UInt) {
        using Setter = decltype(gl.Uniform1uiv);
        // GL does not accept the signed setters for unsigned uniforms, so these have their own
        // table.
        const Setter setters[4] = {gl.Uniform1uiv, gl.Uniform2uiv, gl.Uniform3uiv, gl.Uniform4uiv};
        setters[u.columns - 1](location, elements, uints);
    } else {
        using Setter = decltype(gl.Uniform1iv);
        // Int, Bool and Sampler end here. GL takes sampler stages only through the integer
        // setters, and for a bool any value but 0 counts as true.
        const Setter setters[4] = {gl.Uniform1iv, gl.Uniform2iv, gl.Uniform3iv, gl.Uniform4iv};
        setters[u.columns - 1](location, elements, ints);
    }
    if (d.shader != shader) gl.UseProgram(d.shader != nullptr ? d.shader->program : 0);
    return true;
}
