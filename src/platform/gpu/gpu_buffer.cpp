// GL buffer objects. Creating, updating and mapping go through the copy-write binding point, so they never
// disturb the vertex, index or uniform bindings that draws use.
#include "platform/gpu/gpu_device.h"

namespace {

// Subtracting after the offset check avoids the sum offset + size, which could wrap for huge
// values. With a buffer of 100 bytes, offset 60 and size 40 fit (40 <= 40), while size 41 does
// not; an empty range is refused.
bool RangeFits(const GpuBuffer* buffer, std::size_t offset, std::size_t size) {
    return size > 0 && offset <= buffer->size && size <= buffer->size - offset;
}

// Compares only the first `count` elements, so leftovers beyond them cannot make two layouts
// differ. `count` must not exceed kMaxElements.
bool SameLayout(const GpuVertexLayout& a, const GpuVertexLayout& b) {
    if (a.stride != b.stride || a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (a.elements[i].location != b.elements[i].location || a.elements[i].format != b.elements[i].format ||
            a.elements[i].offset != b.elements[i].offset)
            return false;
    return true;
}

} // namespace

GpuBuffer* Gpu_CreateBuffer(std::size_t size, GpuBufferUsage usage, const void* data) {
    const GlFunctions& gl = Gpu_Device().gl;
    if (size == 0) return nullptr;
    auto* buffer = new GpuBuffer;
    buffer->size = size;
    // Errors left by earlier calls would otherwise be taken for a failure of this allocation by
    // the GetError below.
    Gpu_ClearGlErrors(gl);
    gl.GenBuffers(1, &buffer->id);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, buffer->id);
    gl.BufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), data,
                  usage == GpuBufferUsage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (gl.GetError() != GL_NO_ERROR) {
        // Frees both the GL name and the record, so a failed creation leaves nothing behind.
        Gpu_DestroyBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

// The device state holds plain pointers to buffers, so each one is cleared before the record is
// deleted.
void Gpu_DestroyBuffer(GpuBuffer* buffer) {
    if (buffer == nullptr) return;
    GpuDevice& d = Gpu_Device();
    if (d.vertexBuffer == buffer) {
        d.vertexBuffer = nullptr;
        // Makes the next draw specify its inputs again. With the pointer cleared too, a new buffer
        // that lands at the same address is not mistaken for the one already set.
        d.vertexInputsDirty = true;
    }
    if (d.indexBuffer == buffer) d.indexBuffer = nullptr;
    for (GpuBuffer*& bound : d.uniformBuffers)
        if (bound == buffer) bound = nullptr;
    d.gl.DeleteBuffers(1, &buffer->id);
    delete buffer;
}

bool Gpu_UpdateBuffer(GpuBuffer* buffer, std::size_t offset, std::size_t size, const void* data) {
    const GlFunctions& gl = Gpu_Device().gl;
    // GL refuses BufferSubData on a buffer mapped this way, so a mapped buffer is turned down here
    // first.
    if (!RangeFits(buffer, offset, size) || buffer->mapped) return false;
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, buffer->id);
    gl.BufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                     data);
    return true;
}

void* Gpu_MapBuffer(GpuBuffer* buffer, GpuMapMode mode, std::size_t offset, std::size_t size) {
    const GlFunctions& gl = Gpu_Device().gl;
    if (!RangeFits(buffer, offset, size) || buffer->mapped) return nullptr;
    // Discard gives up the whole buffer even when only part is mapped; NoOverwrite drops GL's
    // waiting, which leaves the caller to keep clear of bytes in use.
    const GLbitfield access = GL_MAP_WRITE_BIT | (mode == GpuMapMode::Discard ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                                              : GL_MAP_UNSYNCHRONIZED_BIT);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, buffer->id);
    void* memory = gl.MapBufferRange(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset),
                                     static_cast<GLsizeiptr>(size), access);
    // A failed map leaves the flag false, so the buffer can still be updated or mapped again.
    buffer->mapped = memory != nullptr;
    return memory;
}

void Gpu_UnmapBuffer(GpuBuffer* buffer) {
    const GlFunctions& gl = Gpu_Device().gl;
    if (!buffer->mapped) return;
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, buffer->id);
    gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
    buffer->mapped = false;
}

// Setting again what is set leaves the vertex inputs alone: specifying them anew costs the driver a
// validation at the next draw.
void Gpu_SetVertexBuffer(GpuBuffer* buffer, std::size_t byteOffset, const GpuVertexLayout& layout) {
    GpuDevice& d = Gpu_Device();
    if (buffer == d.vertexBuffer && byteOffset == d.vertexOffset && SameLayout(layout, d.layout)) return;
    d.vertexBuffer = buffer;
    d.vertexOffset = byteOffset;
    d.layout = layout;
    // No GL call is made here; the flag leaves that work to the draw.
    d.vertexInputsDirty = true;
}

void Gpu_SetIndexBuffer(GpuBuffer* buffer, GpuIndexType type, std::size_t byteOffset) {
    GpuDevice& d = Gpu_Device();
    d.indexBuffer = buffer;
    d.indexType = type;
    d.indexOffset = byteOffset;
    // GL keeps this binding in the bound vertex array object, unlike the copy-write one.
    d.gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer != nullptr ? buffer->id : 0);
}

void Gpu_SetUniformBuffer(int slot, GpuBuffer* buffer) {
    GpuDevice& d = Gpu_Device();
    // With 36 entries, slots 0 to 35 pass.
    if (slot < 0 || static_cast<size_t>(slot) >= d.uniformBuffers.size()) return;
    d.uniformBuffers[slot] = buffer;
    d.gl.BindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(slot), buffer != nullptr ? buffer->id : 0);
}
