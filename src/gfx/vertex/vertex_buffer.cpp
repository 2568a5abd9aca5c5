/*
 * Keeps vertex buffers that callers address by number, the number being a slot in one table. A
 * buffer begins as growable memory and may be frozen, which moves its whole vertices into a static
 * device buffer and frees the memory. Memory contents are drawn by copying them into the batcher,
 * device contents by a direct draw that first flushes the batcher, so both kinds appear in call
 * order.
 */
#include "gfx/vertex/vertex_buffer.h"

#include "base/console/console.h"
#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/display/device_frame.h"
#include "gfx/gfx_integrity.h"
#include "gfx/shader_link.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"
#include "gfx/vertex/vertex_format.h"
#include "platform/gpu/gpu_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kChunkSize = 0x90000; // the batcher's chunk size
constexpr int32_t kMaxBatchVertices = 16384;
constexpr size_t kFirstTableSize = 32;

// The index is the buffer's id and null marks a free slot; the table owns the records it points
// to.
std::vector<ScriptVertexBuffer*> g_table;

// Leaves the frozen flag and the memory pointer alone, so a frozen buffer is left with neither
// copy of its vertices.
void ReleaseDevice(ScriptVertexBuffer* buffer) {
    if (buffer->device == nullptr) return;
    Gpu_DestroyBuffer(buffer->device->buffer);
    delete buffer->device;
    buffer->device = nullptr;
}

// The lowest free slot is taken, so the id of a deleted buffer is handed out again. A full table
// doubles (0 to 32, then 64) and the buffer takes the first added slot, such as 32.
int32_t AddToTable(ScriptVertexBuffer* buffer) {
    for (size_t i = 0; i < g_table.size(); ++i)
        if (g_table[i] == nullptr) {
            g_table[i] = buffer;
            return static_cast<int32_t>(i);
        }
    const size_t first = g_table.size();
    g_table.resize(first == 0 ? kFirstTableSize : first * 2, nullptr);
    g_table[first] = buffer;
    return static_cast<int32_t>(first);
}

} // namespace

int32_t VertexBuffer_Create(uint32_t capacity) {
    // At least one byte, so that an empty buffer has a block to grow.
    MemoryManagerPtr<uint8_t> data(static_cast<uint8_t*>(
        MemoryManager_Alloc(std::max<uint32_t>(capacity, 1), __FILE__, __LINE__, true)));
    if (data == nullptr) return -1;
    auto buffer = std::make_unique<ScriptVertexBuffer>();
    // The size asked for, so 0 stays 0 although the block has one byte.
    buffer->capacity = capacity;
    buffer->data = data.get();
    const int32_t id = AddToTable(buffer.get());
    // Ownership is given up only once the table holds the record; if growing the table threw, both
    // owners would still free their blocks.
    data.release();
    buffer.release();
    return id;
}

// The larger of the two sizes is allocated, so the copy always fits. The vertex count is stored
// unchecked; freezing and drawing limit it to the data.
int32_t VertexBuffer_CreateFromBytes(int32_t formatId, const uint8_t* bytes, uint32_t length,
                                     uint32_t capacity, int32_t vertexCount) {
    const int32_t id = VertexBuffer_Create(std::max(capacity, length));
    if (id < 0) return -1;
    ScriptVertexBuffer* buffer = g_table[static_cast<size_t>(id)];
    if (length > 0) std::memcpy(buffer->data, bytes, length);
    buffer->writeOffset = length;
    buffer->vertexCount = vertexCount;
    buffer->contentFormat = formatId;
    return id;
}

ScriptVertexBuffer* VertexBuffer_Get(int32_t id) {
    // The sign is tested first, because a negative id cast to size_t would become a huge index.
    if (id < 0 || static_cast<size_t>(id) >= g_table.size()) return nullptr;
    return g_table[static_cast<size_t>(id)];
}

void VertexBuffer_Delete(int32_t id) {
    ScriptVertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr) return;
    MemoryManager_Free(buffer->data);
    ReleaseDevice(buffer);
    delete buffer;
    g_table[static_cast<size_t>(id)] = nullptr;
}

void VertexBuffer_DeleteAll() {
    for (size_t i = 0; i < g_table.size(); ++i)
        VertexBuffer_Delete(static_cast<int32_t>(i));
    g_table.clear();
}

// Makes room for need bytes behind the write offset. With capacity 100, offset 90 and need 20, 110
// bytes are wanted and the block grows to 100 + 50 + 20 = 170. Nothing reports a refusal: the
// capacity simply stays, so callers must compare it before writing.
void VertexBuffer_Reserve(ScriptVertexBuffer* buffer, uint32_t need) {
    if (buffer->data == nullptr) return;
    const uint64_t wanted = uint64_t(buffer->writeOffset) + need;
    if (wanted <= buffer->capacity || wanted > UINT32_MAX) return;
    const uint64_t grown = std::min<uint64_t>(
        UINT32_MAX, std::max(uint64_t(buffer->capacity) + buffer->capacity / 2 + need, wanted));
    void* data = MemoryManager_Realloc(buffer->data, grown, __FILE__, __LINE__);
    if (data == nullptr) return;
    buffer->data = static_cast<uint8_t*>(data);
    buffer->capacity = static_cast<uint32_t>(grown);
}

int32_t VertexBuffer_Freeze(ScriptVertexBuffer* buffer) {
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(buffer->contentFormat));
    int32_t stride = 1;
    if (format != nullptr)
        stride = format->stride;
    else
        DebugConsole().Output("Invalid vertex format: 0x%x\n", static_cast<uint32_t>(buffer->contentFormat));
    // Ten vertices of 24 bytes make a 240-byte device buffer; if only 200 bytes were written, only
    // those are uploaded.
    const uint64_t size = uint64_t(std::max(buffer->vertexCount, 0)) * static_cast<uint64_t>(stride);
    // The GPU copy holds the written bytes up to the whole vertices, never past the data.
    const uint32_t upload =
        static_cast<uint32_t>(std::min<uint64_t>({size, buffer->writeOffset, buffer->capacity}));
    // The record first, then the device buffer it holds: a refused record leaves no device buffer behind.
    auto device = std::make_unique<VertexBuffer>(
        VertexBuffer{buffer->contentFormat, stride, static_cast<uint32_t>(size), nullptr});
    // A size of zero takes the same path as a refused buffer: -1, with the memory kept and the
    // buffer not frozen.
    GpuBuffer* gpu = size > 0 ? Gpu_CreateBuffer(size, GpuBufferUsage::Static, nullptr) : nullptr;
    if (gpu == nullptr) {
        GR_D3D_CheckResult(kDeviceFailed, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        return -1;
    }
    if (upload > 0) Gpu_UpdateBuffer(gpu, 0, upload, buffer->data);
    device->buffer = gpu;
    buffer->device = device.release();
    buffer->frozen = true;
    MemoryManager_Free(buffer->data);
    buffer->data = nullptr;
    return 0;
}

void GR_D3D_DrawVertexBuffer(int type, int vertexCount, uint32_t byteOffset, int32_t formatId,
                             DeviceTexture* texture, const VertexBuffer* buffer) {
    if (buffer == nullptr || buffer->buffer == nullptr || vertexCount <= 0) return;
    // Earlier batched vertices must be drawn first, and submitting them sets their own texture, so
    // ours is set afterwards.
    GR_Batch_Flush();
    GR_D3D_SetTexture(UserShader_BaseTextureStage(), texture);
    // Without the id bit the layout would be read as a built-in vertex size in bytes.
    GR_D3D_DrawPrimitive(type, vertexCount, byteOffset, static_cast<uint32_t>(formatId) | kVertexFormatIdBit,
                         buffer->buffer);
    ++GR_Batch_DrawCounter();
}

void VertexBuffer_SubmitThroughBatch(const ScriptVertexBuffer* buffer, int type, DeviceTexture* texture) {
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(buffer->contentFormat));
    if (format == nullptr || format->stride <= 0 || buffer->data == nullptr) return;
    const uint32_t stride = static_cast<uint32_t>(format->stride);
    // Only whole vertices that lie inside the data are drawn.
    const int32_t count = static_cast<int32_t>(std::min<uint64_t>(
        static_cast<uint64_t>(std::max(buffer->vertexCount, 0)), buffer->capacity / stride));
    if (count == 0) return;
    const uint32_t layout = static_cast<uint32_t>(buffer->contentFormat) | kVertexFormatIdBit;
    // At 36 bytes a vertex both limits meet at 16384 vertices; smaller vertices reach the count
    // limit first, larger ones the byte limit.
    if (uint64_t(count) * stride < kChunkSize && count < kMaxBatchVertices) {
        void* room = GR_Batch_AllocVertices(type, texture, layout, count);
        if (room != nullptr) std::memcpy(room, buffer->data, static_cast<size_t>(count) * stride);
        return;
    }
    // Vertices per primitive. Strips and fans share vertices between neighbours and cannot be cut,
    // so they get 0 and are refused.
    const int32_t group = type == PR_POINTLIST      ? 1
                          : type == PR_LINELIST     ? 2
                          : type == PR_TRIANGLELIST ? 3
                                                    : 0;
    if (group == 0) {
        DebugConsole().Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    int32_t piece = std::min(static_cast<int32_t>(kChunkSize / stride), kMaxBatchVertices);
    // Cuts fall between primitives: a triangle list with 24-byte vertices goes in pieces of 16383,
    // not 16384.
    piece -= piece % group;
    // A vertex too large for the chunk gives a piece of 0, with which the loop below would never
    // advance.
    if (piece <= 0) return;
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(piece, count - done);
        // Each piece is a batch of its own: joined pieces would only be copied again.
        if (done > 0) GR_Batch_Flush();
        void* room = GR_Batch_AllocVertices(type, texture, layout, n);
        if (room == nullptr) return;
        std::memcpy(room, buffer->data + static_cast<size_t>(done) * stride, static_cast<size_t>(n) * stride);
        done += n;
    }
}

// Drops only the device copies; records, ids and memory contents stay.
void VertexBuilder_FreeAll() {
    for (ScriptVertexBuffer* buffer : g_table)
        if (buffer != nullptr) ReleaseDevice(buffer);
}

void VertexBuffer_CheckIntegrity(IntegrityReport& report) {
    for (size_t i = 0; i < g_table.size(); ++i) {
        const ScriptVertexBuffer* buffer = g_table[i];
        if (buffer == nullptr) continue;
        const auto id = static_cast<int64_t>(i);
        // A frozen buffer without a device copy is accepted, since VertexBuilder_FreeAll leaves
        // that state.
        if (buffer->frozen) {
            if (buffer->data != nullptr) report.Broken(id, "frozen buffer keeps its data");
        } else {
            if (buffer->data == nullptr) report.Broken(id, "buffer that is not frozen has no data");
            if (buffer->device != nullptr) report.Broken(id, "buffer that is not frozen holds a GPU buffer");
            if (buffer->writeOffset > buffer->capacity)
                report.Broken(id, "write offset %u passes the capacity %u", buffer->writeOffset, buffer->capacity);
        }
        if (buffer->vertexCount < 0) report.Broken(id, "vertex count %d is negative", buffer->vertexCount);
    }
}
