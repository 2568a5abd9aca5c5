/*
 * Lets scripts select shaders, look up uniforms and samplers, write uniform values and bind
 * textures to stages. A selected shader is pending until it is committed; the uniform setters see
 * to that by flushing the vertex batch and committing before they write. Array and buffer setters
 * first copy the script's data into a local vector, so the shader side receives plain numbers. Bad
 * shader handles, arrays and buffer ranges raise a script error, after which the body returns
 * without writing a uniform.
 */
#include "gfx/builtins/shader_builtins.h"

#include "gfx/matrix_state.h"
#include "gfx/script_values.h"
#include "gfx/shader/shader_table.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_handles.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"
#include "io/buffer/buffer_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/arg_settle.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <cstring>
#include <vector>

namespace {

// The shader of the first argument, or the error and null.
CShader* ShaderArg(const RValue* args) {
    CShader* shader = Shader_Get(Arg_GetInt32(args, 0));
    if (shader == nullptr) Code_RaiseErrorText("Illegal shader handle");
    return shader;
}

void FlushAndCommitIfDirty() {
    // The flush comes first so that geometry already batched is drawn before the shader or its
    // uniforms change. The commit then makes the pending shader the one that the following uniform
    // write applies to.
    GR_Batch_Flush();
    if (Shader_Dirty()) Shader_Commit();
}

// The elements of the second argument's array (at least minimum of them), or the error and false.
// The length of the array argument, at least minimum; -1 (after its error) otherwise.
int ArrayArg(const RValue* args, int minimum) {
    // A negative length means the value is not an array, which gets a different message from an
    // array that is too short. Since the plain array setters ask for at least 1, an empty array is
    // refused as well.
    const int length = Array_GetLengthOfValue(&args[1]);
    if (length < 0) {
        Code_RaiseErrorText("Illegal argument type");
        return -1;
    }
    if (length < minimum) {
        Code_RaiseErrorText("Illegal array count");
        return -1;
    }
    return length;
}

// The first count entries of the array argument, each read by read. Converting a struct entry runs
// script code, which may shrink the array or move its entries: each is looked up when it is read, and
// the reading stops where the array now ends.
template <typename T, typename Read> std::vector<T> ArrayValues(const RValue* args, int count, Read&& read) {
    // The result can be shorter than count. If an array of 8 shrinks to 5 while entry 2 is being
    // converted, the loop stops at i = 5 with five values, so callers must go by the vector's
    // size, not by the length they checked earlier.
    std::vector<T> values;
    for (int i = 0; i < count && i < RefArray_GetLength(args[1].arr); ++i)
        values.push_back(read(RefArray_GetItem(args[1].arr, i)));
    return values;
}

void F_ShaderSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Shader_Select(Arg_GetInt32(args, 0));
}

void F_ShaderGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int index = Arg_GetInt32(args, 0);
    if (!Shader_Exists(index)) {
        Code_RaiseError("Illegal shader index %d", index);
        return;
    }
    RValue_SetString(result, Shader_GetName(index));
}

void F_ShaderReset(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Shader_Reset();
}

// Reports the pending shader, so a script sees its own shader_set at once, even before a draw or
// uniform write has committed it. The answer is -1 when no shader is selected.
void F_ShaderCurrent(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    const CShader* pending = Shader_Pending();
    RValue_SetReal(result, pending != nullptr ? pending->index : -1);
}

void F_ShaderGetUniform(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Stored before the handle is checked, so a bad shader handle leaves -1 as the result after
    // the error.
    RValue_SetReal(result, -1);
    const CShader* shader = ShaderArg(args);
    if (shader != nullptr) RValue_SetReal(result, Shader_GetUniformHandle(shader, Arg_GetString(args, 1)));
}

void F_ShaderGetSamplerIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const CShader* shader = ShaderArg(args);
    if (shader != nullptr) RValue_SetReal(result, Shader_GetSamplerSlot(shader, Arg_GetString(args, 1)));
}

// Only the first four values after the handle are read; the count written never exceeds them.
void F_SetUniformI(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    FlushAndCommitIfDirty();
    // Zero-filled, so components the script leaves out are defined. With a handle and two values,
    // argc is 3: the loop fills values[0] and values[1], the rest stay 0, and the count passed on
    // is 2.
    int32_t values[4] = {};
    for (int i = 0; i < 4 && i + 1 < argc; ++i)
        values[i] = Arg_GetInt32(args, i + 1);
    Shader_SetUniformI(Arg_GetInt32(args, 0), argc - 1, values);
}

void F_SetUniformF(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    FlushAndCommitIfDirty();
    float values[4] = {};
    for (int i = 0; i < 4 && i + 1 < argc; ++i)
        values[i] = Arg_GetFloat(args, i + 1);
    Shader_SetUniformF(Arg_GetInt32(args, 0), argc - 1, values);
}

void F_SetUniformIArray(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Checked ahead of the flush, so a bad array argument costs neither a flush nor a shader
    // commit.
    const int length = ArrayArg(args, 1);
    if (length < 0) return;
    FlushAndCommitIfDirty();
    // The lambda treats an entry as a one-argument list, hence index 0, which gives array entries
    // the same conversion as ordinary arguments.
    const std::vector<int32_t> values =
        ArrayValues<int32_t>(args, length, [](const RValue* entry) { return Arg_GetInt32(entry, 0); });
    Shader_SetUniformInts(Arg_GetInt32(args, 0), static_cast<int>(values.size()), values.data());
}

void F_SetUniformFArray(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int length = ArrayArg(args, 1);
    if (length < 0) return;
    FlushAndCommitIfDirty();
    const std::vector<float> values =
        ArrayValues<float>(args, length, [](const RValue* entry) { return Arg_GetFloat(entry, 0); });
    Shader_SetUniformFloats(Arg_GetInt32(args, 0), static_cast<int>(values.size()), values.data());
}

// count floats read from the buffer at the byte offset, all inside it.
void F_SetUniformFBuffer(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 1);
    const IBuffer* buffer = Buffer_GetFromIndex(index);
    if (buffer == nullptr) {
        Code_RaiseError("Illegal Buffer Index %d", index);
        return;
    }
    const uint8_t* data = buffer->data;
    // A buffer without a data block counts as size 0, so any positive count is refused below and
    // the null pointer is never read.
    const int32_t size = data != nullptr ? buffer->size : 0;
    const int32_t offset = Arg_GetInt32(args, 2);
    if (offset < 0) {
        Code_RaiseError("Illegal Buffer Offset %d", offset);
        return;
    }
    const int32_t count = Arg_GetInt32(args, 3);
    // The sum is done in 64 bits because count * 4 can overflow 32 bits. For a 24-byte buffer and
    // offset 8, a count of 4 ends exactly at 24 and passes, while 5 would end at 28 and is
    // refused.
    if (count <= 0 || int64_t{offset} + int64_t{count} * 4 > size) {
        Code_RaiseError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    FlushAndCommitIfDirty();
    std::vector<float> values(static_cast<size_t>(count));
    // Copied byte by byte because the offset need not be a multiple of 4, so the source may not be
    // aligned for floats.
    std::memcpy(values.data(), data + offset, values.size() * sizeof(float));
    Shader_SetUniformFloats(Arg_GetInt32(args, 0), count, values.data());
}

// The script passes just the uniform handle; the matrix sent is the current world matrix.
void F_SetUniformMatrix(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    FlushAndCommitIfDirty();
    Matrix4 world;
    GR_Matrix_Get(MATRIX_WORLD, &world);
    Shader_SetUniformMatrices(Arg_GetInt32(args, 0), 1, world.m);
}

void F_SetUniformMatrixArray(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int length = ArrayArg(args, 16);
    if (length < 0) return;
    FlushAndCommitIfDirty();
    // Rounds down to whole matrices: an array of 40 entries yields 32 values, that is 2 matrices,
    // and the last 8 are ignored.
    std::vector<float> values =
        ArrayValues<float>(args, length / 16 * 16, [](const RValue* entry) { return Arg_GetFloat(entry, 0); });
    // Rounded again because the array may have shrunk during the reading: 20 values read become
    // 16, so no partial matrix is sent.
    values.resize(values.size() / 16 * 16);
    Shader_SetUniformMatrices(Arg_GetInt32(args, 0), static_cast<int>(values.size() / 16), values.data());
}

void F_ShaderIsCompiled(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const CShader* shader = ShaderArg(args);
    if (shader != nullptr) RValue_SetReal(result, shader->hasError ? 0 : 1);
}

void F_ShadersAreSupported(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 1);
}

void F_TextureSetStage(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Batched geometry must be drawn with the texture that was bound when it was queued, so it
    // goes out before the stage changes.
    GR_Batch_Flush();
    const int stage = Arg_GetInt32(args, 0);
    const int64_t handle = Arg_GetPtrOrInt(args, 1);
    const int id = Texture_ResolveHandle(handle);
    if (id >= 0) {
        const CTexture* texture = GR_Texture_GetInfo(id);
        GR_D3D_SetTexture(stage, texture != nullptr ? texture->texture : nullptr);
        return;
    }
    // The handle did not resolve to a texture id. One that is still a texture page entry leaves
    // the stage as it was; any other kind clears the stage.
    TexturePageEntry* entry = nullptr;
    if (Texture_ClassifyHandle(handle, &entry) != TextureHandleKind::Entry) GR_D3D_SetTexture(stage, nullptr);
}

const CTexture* ResolvedTexture(const RValue* args) {
    const int id = Texture_ResolveHandle(Arg_GetPtrOrInt(args, 0));
    return id >= 0 ? GR_Texture_GetInfo(id) : nullptr;
}

// A handle that yields no texture gives 1.0, as if the texture were one texel wide; the height
// call does the same.
void F_TextureGetTexelWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTexture* texture = ResolvedTexture(args);
    RValue_SetReal(result, texture != nullptr ? texture->texelWidth : 1.0);
}

void F_TextureGetTexelHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTexture* texture = ResolvedTexture(args);
    RValue_SetReal(result, texture != nullptr ? texture->texelHeight : 1.0);
}

} // namespace

void Shader_InitFunctions() {
    Shader_InstallLink();
    // The last number is the argument count; -1 lets shader_set_uniform_i and shader_set_uniform_f
    // take a varying number of values, which they check through argc.
    Function_Add("shader_set", F_ShaderSet, 1);
    Function_Add("shader_get_name", F_ShaderGetName, 1);
    Function_Add("shader_reset", F_ShaderReset, 1);
    Function_Add("shader_current", F_ShaderCurrent, 0);
    Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
    Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
    Function_Add("shader_set_uniform_i", F_SetUniformI, -1);
    Function_Add("shader_set_uniform_i_array", F_SetUniformIArray, 2);
    Function_Add("shader_set_uniform_f", F_SetUniformF, -1);
    Function_Add("shader_set_uniform_f_array", F_SetUniformFArray, 2);
    // The numbers are settled before the buffer's block is taken: converting one may free or resize it.
    Function_Add("shader_set_uniform_f_buffer", Arg_Settled<F_SetUniformFBuffer, ArgShape{ArgBits(0, 1, 2, 3)}>, 4);
    Function_Add("shader_set_uniform_matrix", F_SetUniformMatrix, 1);
    Function_Add("shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2);
    Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
    Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
    Function_Add("texture_set_stage", F_TextureSetStage, 2);
    Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1);
    Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1);
}
