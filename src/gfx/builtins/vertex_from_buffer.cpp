/*
 * Makes finished vertex buffers straight from the bytes of a data buffer, without vertex_begin or
 * the writers. The short form takes the whole buffer and works out the vertex count from its size;
 * the extended form takes an offset and a count and copies that range into a new buffer. Both read
 * their numbers first, then find the buffer and format, then create, and answer -1 until that has
 * succeeded.
 */
#include "gfx/builtins/vertex_from_buffer.h"

#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_copy.h"
#include "io/buffer/buffer_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/arg_settle.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>

namespace {

// The checks shared by both forms, in their order, on the ids read before anything is looked up (a
// conversion may run script code that destroys the buffer or the format); the buffer and format, or null
// after the error.
const VertexFormat* Check(const char* name, int32_t bufferId, int32_t formatId, IBuffer** buffer) {
    *buffer = Buffer_GetFromIndex(bufferId);
    if (*buffer == nullptr) {
        Code_RaiseError("%s: specified buffer doesn't exists", name);
        return nullptr;
    }
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(formatId));
    // A stride of 0 has to be refused here because F_FromBuffer divides by it.
    if (format == nullptr || format->stride <= 0) {
        Code_RaiseError("%s: specified vertex format doesn't exist", name);
        return nullptr;
    }
    return format;
}

bool CountIsLegal(const char* name, int32_t argc, int32_t wanted) {
    if (argc == wanted) return true;
    Code_RaiseError("%s: Illegal argument count", name);
    return false;
}

void F_FromBuffer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    constexpr const char* kName = "vertex_create_buffer_from_buffer";
    if (!CountIsLegal(kName, argc, 2)) return;
    const int32_t bufferId = Arg_GetInt32(args, 0), formatId = Arg_GetInt32(args, 1);
    IBuffer* buffer = nullptr;
    const VertexFormat* format = Check(kName, bufferId, formatId, &buffer);
    if (format == nullptr) return;
    const uint32_t size = static_cast<uint32_t>(std::max(buffer->size, 0));
    // Bytes beyond the last whole vertex don't count: 100 bytes at a stride of 24 give 4 vertices,
    // with 4 bytes left over.
    const int32_t vertices = static_cast<int32_t>(size / static_cast<uint32_t>(format->stride));
    // At least 256 bytes are asked for, the same minimum vertex_create_buffer_ext applies, so a
    // 100-byte source gets 256.
    const int32_t id = VertexBuffer_CreateFromBytes(format->id, buffer->data, size, std::max(size, 256u), vertices);
    if (id < 0) {
        Code_RaiseErrorText("vertex_create_buffer_from_buffer: could not create vertex buffer");
        return;
    }
    RValue_SetReal(result, id);
}

void F_FromBufferExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    constexpr const char* kName = "vertex_create_buffer_from_buffer_ext";
    if (!CountIsLegal(kName, argc, 4)) return;
    const int32_t bufferId = Arg_GetInt32(args, 0), formatId = Arg_GetInt32(args, 1);
    const int64_t offset = Arg_GetInt32(args, 2);
    // A negative count is taken as 0, which keeps the byte count below from going negative.
    const int64_t vertices = std::max(Arg_GetInt32(args, 3), 0);
    IBuffer* buffer = nullptr;
    const VertexFormat* format = Check(kName, bufferId, formatId, &buffer);
    if (format == nullptr) return;
    // The product is made in 64 bits, so the limit test sees the true size. 100000000 vertices of
    // 24 bytes need 2400000000, above INT32_MAX, and are refused before the cast below could
    // shorten anything.
    const int64_t bytes = vertices * format->stride;
    if (bytes > INT32_MAX) {
        Code_RaiseErrorText("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
        return;
    }
    // The vertices are copied straight into the new buffer's zero-filled data.
    const int32_t id = VertexBuffer_CreateFromBytes(format->id, nullptr, 0, static_cast<uint32_t>(bytes),
                                                    static_cast<int32_t>(vertices));
    if (id < 0) {
        Code_RaiseErrorText("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
        return;
    }
    ScriptVertexBuffer* made = VertexBuffer_Get(id);
    // The copy is given the sizes of both sides and whether the source is a wrapping buffer. The
    // vertex count isn't adjusted afterwards, so vertices the copy doesn't reach stay zero.
    const int64_t end = Buffer_CopyRaw(made->data, bytes, buffer->data, buffer->size, offset, bytes, 0, false,
                                       buffer->kind == buffer_wrap);
    // A negative answer from the copy is stored as a write offset of 0.
    made->writeOffset = end < 0 ? 0 : static_cast<uint32_t>(end);
    RValue_SetReal(result, id);
}

} // namespace

// ArgBits lists the argument positions to settle, two for the short form and four for the extended
// one, so an argument added to either needs its position there as well.
void VertexFromBuffer_InitFunctions() {
    // The numbers are settled before the buffer and format are found: converting one may delete either.
    Function_Add("vertex_create_buffer_from_buffer", Arg_Settled<F_FromBuffer, ArgShape{ArgBits(0, 1)}>, 2);
    Function_Add("vertex_create_buffer_from_buffer_ext", Arg_Settled<F_FromBufferExt, ArgShape{ArgBits(0, 1, 2, 3)}>,
                 4);
}
