// Script vertex buffers: geometry that scripts write vertex by vertex with the vertex_* built-ins in a
// vertex format of the format table, then draw with a primitive type and a texture. An unfrozen buffer
// lives in CPU memory and is copied into the batcher at every submit; a frozen one has been moved once
// into a static GPU buffer and is drawn directly (it can no longer be written).
//
// Ids index the buffer table (32 slots at first, doubling; freed slots are reused). Writing keeps its
// bytes inside the buffer's capacity whatever the script does: the fast (release-mode) writers validate
// nothing else, but never write or read outside the data. Main thread only.
#pragma once

#include <cstdint>

struct GpuBuffer;
struct DeviceTexture;

// The GPU side of a frozen buffer.
struct VertexBuffer {
    int32_t formatId = -1;
    int32_t stride = 0;
    uint32_t size = 0; // vertex count x stride
    GpuBuffer* buffer = nullptr;
};

struct ScriptVertexBuffer {
    uint8_t* data = nullptr;  // memory-manager block of capacity bytes; null once frozen
    uint32_t capacity = 0;    // bytes
    uint32_t writeOffset = 0; // start of the vertex being written (validating), next element (fast)
    int32_t elementIndex = 0; // elements written of the current vertex (fast writers)
    int32_t elementCount = 0; // elements per vertex of the building format
    int32_t writtenMask = 0;  // element bits written of the current vertex (validating writers)
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t buildingFormat = -1; // the format of vertex_begin while writing, else -1
    int32_t contentFormat = -1;  // the format of the finished content, -1 before the first vertex_end
    VertexBuffer* device = nullptr;
};

// A new buffer with capacity bytes (a block of at least one byte); its id, or -1 when the memory manager
// cannot give the data (it has reported the failure).
[[nodiscard]] int32_t VertexBuffer_Create(uint32_t capacity);
// A finished buffer holding a copy of length bytes read as vertexCount vertices of the format; its id, or
// -1 as VertexBuffer_Create.
[[nodiscard]] int32_t VertexBuffer_CreateFromBytes(int32_t formatId, const uint8_t* bytes, uint32_t length,
                                     uint32_t capacity, int32_t vertexCount);
// The record of an id, or null when the id names no buffer.
ScriptVertexBuffer* VertexBuffer_Get(int32_t id);
// Frees the data, the GPU buffer and the record; the slot becomes free.
void VertexBuffer_Delete(int32_t id);
// Moves the written bytes into a GPU buffer and frees the CPU data; 0, or -1 when the GPU buffer cannot
// be made (none for no vertices): reported as a failed device call, and the buffer stays unfrozen.
[[nodiscard]] int32_t VertexBuffer_Freeze(ScriptVertexBuffer* buffer);
// Grows the data (capacity + capacity / 2 + need) when fewer than need bytes remain after the write offset.
// When the memory manager cannot give the block (or the bytes would pass the 32-bit range) the data and
// capacity stay as they were: writers check the room again.
void VertexBuffer_Reserve(ScriptVertexBuffer* buffer, uint32_t need);

// One draw of vertexCount vertices from byteOffset of a frozen buffer with the texture at the current
// base-texture stage: submits the batch first; nothing without a GPU buffer.
void GR_D3D_DrawVertexBuffer(int type, int vertexCount, uint32_t byteOffset, int32_t formatId,
                             DeviceTexture* texture, const VertexBuffer* buffer);
// Draws a finished unfrozen buffer through the batcher: one reservation when it fits (under 0x90000
// bytes and 16384 vertices), else batches of whole primitives for point and line and triangle lists;
// other types that do not fit write "vertex_submit()::size exceeds maximum allowable size\n" to the
// debug console and draw nothing.
void VertexBuffer_SubmitThroughBatch(const ScriptVertexBuffer* buffer, int type, DeviceTexture* texture);
// Graphics shut-down and device reset: releases and deletes every GPU buffer. Frozen buffers then draw
// nothing.
void VertexBuilder_FreeAll();
// Deletes every buffer and empties the table (shut-down, tests).
void VertexBuffer_DeleteAll();
