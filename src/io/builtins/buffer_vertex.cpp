// The built-ins that copy the raw vertex data of vertex buffers into buffers, byte for byte.
#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_copy.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <climits>

namespace {

// A script vertex buffer as the transfers read it: empty when it has no vertices or no format. A format
// deleted since the vertices were written still counts as a format, but gives no vertex size.
struct BufferVertexSource {
    const uint8_t* data = nullptr; // vertexCount x vertexSize bytes once the vertex size is known
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t formatId = -1;   // -1: no format
    int32_t vertexSize = -1; // the format's vertex size in bytes; -1 when the format cannot be found
};

// Fills source and answers true for an existing vertex buffer.
bool FindVertexBuffer(int32_t id, BufferVertexSource* source) {
    const ScriptVertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr) return false;
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(buffer->contentFormat));
    source->data = buffer->data;
    source->frozen = buffer->frozen;
    source->formatId = buffer->contentFormat;
    source->vertexSize = format != nullptr ? format->stride : -1;
    source->vertexCount = std::max(buffer->vertexCount, 0);
    if (source->vertexSize > 0) {
        // Only whole vertices inside the data are ever read.
        const uint64_t fit =
            buffer->data != nullptr ? buffer->capacity / static_cast<uint32_t>(format->stride) : 0;
        source->vertexCount = static_cast<int32_t>(std::min<uint64_t>(source->vertexCount, fit));
    }
    return true;
}

bool IsEmpty(const BufferVertexSource& source) {
    return source.vertexCount <= 0 || source.formatId == -1;
}

// Raises prefix + text and answers false.
bool Refuse(const char* prefix, const char* text) {
    Code_RaiseError("%s%s", prefix, text);
    return false;
}

// A vertex buffer that is neither frozen nor empty; false (after the error) for the others.
bool CheckUsable(const char* prefix, const BufferVertexSource& source, const char* frozen,
                 const char* empty) {
    if (source.frozen) return Refuse(prefix, frozen);
    if (IsEmpty(source)) return Refuse(prefix, empty);
    return true;
}

// The checks shared by the two create built-ins, in their order; false (after the error) when one
// refuses.
bool CheckForCreate(const char* prefix, bool found, const BufferVertexSource& source, int32_t alignment) {
    if (!found) return Refuse(prefix, "Specified vertex buffer doesn't exist.");
    if (!CheckUsable(prefix, source, "Can't create buffer from frozen vertex buffer.",
                     "Can't create buffer from empty vertex buffer."))
        return false;
    if (alignment < 1 || alignment > 1024) return Refuse(prefix, "Illegal alignment size");
    return true;
}

// The checks of a run of vertices shared by the ext and copy built-ins, in their order; false (after the
// error) when one refuses.
bool CheckRun(const char* prefix, const BufferVertexSource& source, int32_t first, int32_t count) {
    if (count <= 0) return Refuse(prefix, "Specified number of verts invalid.");
    if (first < 0 || first >= source.vertexCount)
        return Refuse(prefix, "Specified start vertex out of range.");
    if (source.vertexSize <= 0) return Refuse(prefix, "vertex format is invalid.");
    return true;
}

// A new buffer of kind and alignment holding count vertices from first; its id, or -1 after the error.
int32_t CreateFrom(const BufferVertexSource& source, int32_t kind, int32_t alignment, int32_t first,
                   int32_t count) {
    const int64_t bytes = static_cast<int64_t>(count) * source.vertexSize;
    const int32_t id = bytes <= INT32_MAX ? Buffer_Create(static_cast<int32_t>(bytes), kind, alignment) : -1;
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) {
        Code_RaiseErrorText("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    IBuffer_CopyBlock(buffer, source.data + static_cast<int64_t>(first) * source.vertexSize, bytes, 0, bytes,
                      0, false, false, false);
    return id;
}

void F_BufferCreateFromVertexBuffer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t vertexBuffer = Arg_GetInt32(args, 0);
    const int32_t kind = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    BufferVertexSource source;
    const bool found = FindVertexBuffer(vertexBuffer, &source);
    if (!CheckForCreate("buffer_create_from_vertex_buffer: ", found, source, alignment)) return;
    if (source.vertexSize <= 0) {
        Code_RaiseErrorText("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    RValue_SetReal(result, CreateFrom(source, kind, alignment, 0, source.vertexCount));
}

void F_BufferCreateFromVertexBufferExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t vertexBuffer = Arg_GetInt32(args, 0);
    const int32_t kind = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    const int32_t first = Arg_GetInt32(args, 3);
    int32_t count = Arg_GetInt32(args, 4);
    constexpr const char* kPrefix = "buffer_create_from_vertex_buffer_ext: ";
    BufferVertexSource source;
    const bool found = FindVertexBuffer(vertexBuffer, &source);
    if (!CheckForCreate(kPrefix, found, source, alignment) || !CheckRun(kPrefix, source, first, count))
        return;
    count = std::min(count, source.vertexCount - first);
    RValue_SetReal(result, CreateFrom(source, kind, alignment, first, count));
}

void F_BufferCopyFromVertexBuffer(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t vertexBuffer = Arg_GetInt32(args, 0);
    const int32_t first = Arg_GetInt32(args, 1);
    int32_t count = Arg_GetInt32(args, 2);
    const int32_t destinationId = Arg_GetInt32(args, 3);
    const int32_t destinationOffset = Arg_GetInt32(args, 4);
    constexpr const char* kPrefix = "buffer_copy_from_vertex_buffer: ";
    BufferVertexSource source;
    const bool found = FindVertexBuffer(vertexBuffer, &source);
    if (!found) {
        Refuse(kPrefix, "Illegal Vertex Buffer Index");
        return;
    }
    if (!CheckUsable(kPrefix, source, "Can't copy from frozen vertex buffer.",
                     "Can't copy from empty vertex buffer."))
        return;
    if (!CheckRun(kPrefix, source, first, count)) return;
    IBuffer* destination = Buffer_GetFromIndex(destinationId);
    if (destination == nullptr) {
        Refuse(kPrefix, "Illegal Destination Buffer Index");
        return;
    }
    count = std::min(count, source.vertexCount - first);
    const int64_t bytes = static_cast<int64_t>(count) * source.vertexSize;
    IBuffer_CopyBlock(destination, source.data + static_cast<int64_t>(first) * source.vertexSize, bytes, 0,
                      bytes, destinationOffset, destination->kind == buffer_grow || destination->size == 0,
                      destination->kind == buffer_wrap, false);
}

} // namespace

void BufferVertex_InitFunctions() {
    Function_Add("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3);
    Function_Add("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5);
    Function_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
}
