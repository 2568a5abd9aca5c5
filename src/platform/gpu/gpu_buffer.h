// GPU buffers: vertex, index and uniform (constant) data are all one kind of buffer; where it is bound
// decides what it feeds. A static buffer is written now and then with Gpu_UpdateBuffer; a dynamic one is
// rewritten often through Gpu_MapBuffer. Conventions of the whole layer: gpu.h.
#pragma once

#include <cstddef>

struct GpuBuffer;

enum class GpuBufferUsage { Static, Dynamic };

// A buffer of `size` bytes holding `data` (null: contents undefined until written). Null when size is 0
// or the device cannot make it.
[[nodiscard]] GpuBuffer* Gpu_CreateBuffer(std::size_t size, GpuBufferUsage usage, const void* data);
// Destroys the buffer and unbinds it wherever it is bound; null does nothing.
void Gpu_DestroyBuffer(GpuBuffer* buffer);
// Copies size bytes into the buffer at offset; false (and nothing written) when the range does not fit.
bool Gpu_UpdateBuffer(GpuBuffer* buffer, std::size_t offset, std::size_t size, const void* data);

enum class GpuMapMode {
    // The whole buffer's contents become undefined (earlier draws still see the old data): for restarting
    // a buffer from its beginning without waiting for the draws that use it.
    Discard,
    // The caller promises not to touch bytes that draws already issued still read: for appending behind
    // earlier data, with no wait and the rest of the buffer kept.
    NoOverwrite,
};

// Maps size bytes from offset for writing and returns where byte `offset` is; null when the range does
// not fit or the buffer is mapped already. Unmap before the buffer is drawn from.
[[nodiscard]] void* Gpu_MapBuffer(GpuBuffer* buffer, GpuMapMode mode, std::size_t offset, std::size_t size);
void Gpu_UnmapBuffer(GpuBuffer* buffer);

// Vertex element types: floats, four bytes read as 0..1 (colours, red in the first byte), and four bytes
// read as unsigned integers (a uvec4 shader input).
enum class GpuVertexFormat { Float1, Float2, Float3, Float4, UByte4Norm, UByte4 };

struct GpuVertexElement {
    int location = 0; // the shader input it feeds (GpuShaderInput::location)
    GpuVertexFormat format = GpuVertexFormat::Float4;
    int offset = 0; // bytes from the start of the vertex
};

// How the vertices of a buffer feed the shader's inputs. Inputs that no element feeds read (0, 0, 0, 1);
// elements whose location the context does not have are skipped.
struct GpuVertexLayout {
    static constexpr int kMaxElements = 16;
    int stride = 0; // bytes from one vertex to the next
    int count = 0;
    GpuVertexElement elements[kMaxElements];
};

// The buffer the next draws read their vertices from: vertex 0 starts at byteOffset.
void Gpu_SetVertexBuffer(GpuBuffer* buffer, std::size_t byteOffset, const GpuVertexLayout& layout);

enum class GpuIndexType { UInt16, UInt32 };

// The buffer indexed draws read their indices from: index 0 starts at byteOffset.
void Gpu_SetIndexBuffer(GpuBuffer* buffer, GpuIndexType type, std::size_t byteOffset);

// Binds the buffer (null: none) to a uniform-buffer slot, which feeds the uniform blocks of every shader
// that has a block on that slot (Gpu_SetShaderBlockSlot). The context offers at least 36 slots; slots out
// of range are ignored.
void Gpu_SetUniformBuffer(int slot, GpuBuffer* buffer);
