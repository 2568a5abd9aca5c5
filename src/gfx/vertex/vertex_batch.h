// The vertex batcher: every draw of the engine that is not a user vertex buffer asks here for room for N
// vertices of a primitive type, a texture and a vertex layout, writes them, and returns. Requests join
// the pending batch while nothing that affects the draw has changed and it holds at most 384 vertices; the
// batch is submitted when something does, as one draw (a list of more than 384 vertices, which a single
// request can make, as draws of 384). Submitted vertices are appended to a ring of large dynamic vertex
// buffers (DynamicVertexChunk) without waiting, and a chunk is restarted only from a later frame. Main
// thread only.
//
// Primitive types: 1 point list, 2 line list, 3 line strip, 4 triangle list, 5 triangle strip, 6 triangle
// fan (turned into a list when submitted); any other value draws as a point list. Strips and fans never
// join a pending batch.
//
// The layout argument formatOrStride is a vertex-format id (bit kVertexFormatIdBit set) or the size of a
// built-in layout: 16 bytes (position float3, colour), 24 (texture coordinate float2, colour, position
// float3), 36 (position float3, normal float3, colour, texture coordinate float2). Colours are the
// engine's word 0xAABBGGRR, so their bytes are red, green, blue, alpha.
#pragma once

#include <cstddef>
#include <cstdint>

struct DeviceTexture;
struct GpuBuffer;

enum PrimitiveType {
    PR_POINTLIST = 1,
    PR_LINELIST = 2,
    PR_LINESTRIP = 3,
    PR_TRIANGLELIST = 4,
    PR_TRIANGLESTRIP = 5,
    PR_TRIANGLEFAN = 6,
};

struct DynamicVertexChunk {
    DynamicVertexChunk* next = nullptr;
    GpuBuffer* buffer = nullptr;
    int size = 0;        // bytes
    int writeOffset = 0; // bytes filled in the current use
    uint64_t lastFrame = 0;
};

struct VertexBatch {
    int pendingType = -1;
    DeviceTexture* pendingTexture = nullptr;
    uint32_t pendingLayout = 0;
    int stride = 0;
    int pendingCount = 0;
    bool notJoinable = false;
    uint8_t* vertexMemory = nullptr;
    int capacity = 0; // bytes
    DynamicVertexChunk* firstChunk = nullptr;
    DynamicVertexChunk* currentChunk = nullptr;
    int chunkCount = 0;
    uint64_t frame = 1;
    int drawCounter = 0; // draws of batch submissions and vertex buffers; zeroed at each frame start
};

// Room for n vertices; the caller writes exactly n vertices there before its next call into the batcher
// or into anything that may flush. Null (nothing reserved) for a negative n, for more than 256 MB of
// vertices, and when the vertex memory cannot grow.
[[nodiscard]] void* GR_Batch_AllocVertices(int type, DeviceTexture* texture, uint32_t formatOrStride, int n);
// Gives back the last n reserved vertices that were not written.
void GR_Batch_ReturnVertices(int n);
// Submits the pending batch, if any, then lets the render-state manager write its dirty states.
void GR_Batch_Flush();
// The frame end, right after a flush: a new frame number, nothing pending.
void GR_Batch_EndFrame();
// The batch no longer draws with this texture (it is being released).
void GR_Batch_ForgetTexture(DeviceTexture* texture);
// Releases the chunk ring, the device buffers of kept vertices (retained_vertices.h) and the built-in
// shaders (device reset, shut-down); the vertex memory and the pending batch stay.
void GR_Batch_ReleaseDeviceObjects();
// Frees the vertex memory at shut-down, nothing pending; the next request allocates it again.
void GR_Batch_FreeVertexMemory();
// Draws count vertices of a list type (points, lines or triangles) that the caller keeps in a device
// buffer of its own (vertices: the same bytes in memory) as the batcher draws a batch of them: the pending
// batch submitted first, then draws of at most as many vertices as a batch joins, each reported to the
// observer and counted. Without a device (or without a buffer) only the observer sees them.
void GR_Batch_DrawKept(int type, DeviceTexture* texture, uint32_t formatOrStride, const uint8_t* vertices,
                       int count, GpuBuffer* buffer);
const VertexBatch& GR_Batch_State();

// Called with every batch as it is submitted, before a fan is turned into a list, with or without a
// device: the vertices as written and their count. For tools that record what is drawn; null for none.
using BatchObserver = void (*)(int type, DeviceTexture* texture, uint32_t formatOrStride,
                               const uint8_t* vertices, int count);
void GR_Batch_SetObserver(BatchObserver observer);
int& GR_Batch_DrawCounter();

// One draw of vertexCount vertices from byteOffset of a vertex buffer, with the current user shader or
// the built-in shader pair the layout needs. Skipped, with "Draw failed due to invalid input layout\n" on
// the debug console, when the shader's inputs cannot be fed from the layout.
void GR_D3D_DrawPrimitive(int type, int vertexCount, size_t byteOffset, uint32_t formatOrStride,
                          GpuBuffer* buffer);

// Clears the bound targets (the window frame when none is bound): flags bit 0 the colour (colour word
// 0xAABBGGRR), bit 1 depth (to 1.0) and stencil (to 0). With the viewport over the whole target the
// targets are cleared directly; otherwise a quad over the viewport clears only the viewport.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t flags);
