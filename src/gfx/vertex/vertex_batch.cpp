// Reservation joins a request to the pending batch only when texture, type, layout and render states are
// the same, the batch stays within kJoinLimit vertices and the vertex memory holds it; anything else submits
// first. Submission copies the batch into the current chunk behind what this frame already wrote (mapped
// without waiting), or into a chunk last written in an earlier frame (mapped with discard), or into a new
// chunk.
#include "gfx/vertex/vertex_batch.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/builtin_shaders.h"
#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/device/render_state_link.h"
#include "gfx/matrix_state.h"
#include "gfx/vertex/retained_vertices.h"
#include "gfx/shader_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_format.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_shader.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kChunkSize = 0x90000;
// The most vertices a request joins a pending batch up to. A software rasteriser shades and clips a draw
// in segments, and one triangle reaching past the target's edge sends its whole segment through the
// clipping path, whose cost grows with the square of the segment's length: short draws keep that cost
// small for the sprites that overlap an edge, at one draw call per 64 quads.
constexpr int kJoinLimit = 384;
// The most bytes one request may reserve: its batch, even as a fan turned into a list (three times the
// bytes), and the chunk it goes to stay within the 32-bit sizes.
constexpr int64_t kMaxRequestBytes = int64_t{1} << 28;

VertexBatch g_batch;
BatchObserver g_observer = nullptr;

// One draw of vertexCount vertices from firstVertex, the buffer's vertex 0 at byteOffset. oneColour: every
// vertex drawn has the same colour.
void DrawFrom(int type, int vertexCount, size_t byteOffset, int firstVertex, uint32_t formatOrStride,
              GpuBuffer* buffer, bool oneColour);

int ResolveStride(uint32_t formatOrStride) {
    if ((formatOrStride & kVertexFormatIdBit) == 0) return static_cast<int>(formatOrStride);
    const VertexFormat* format = VertexFormat_Find(formatOrStride);
    if (format == nullptr) {
        DebugConsole().Output("Invalid vertex format: 0x%x\n", formatOrStride);
        return 1;
    }
    return format->stride;
}

GpuTopology Topology(int type) {
    switch (type) {
    case PR_LINELIST:
        return GpuTopology::LineList;
    case PR_LINESTRIP:
        return GpuTopology::LineStrip;
    case PR_TRIANGLELIST:
    case PR_TRIANGLEFAN:
        return GpuTopology::TriangleList;
    case PR_TRIANGLESTRIP:
        return GpuTopology::TriangleStrip;
    default:
        return GpuTopology::PointList;
    }
}

size_t NextPowerOfTwo(size_t value) {
    size_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// How a draw without a working user shader is fed: the built-in pair, and either the layout of a built-in
// size or a custom format's layout made for the pair. Layouts no pair draws, and a user shader whose device
// shader failed, fall back to the untextured pair with the 36-byte layout.
struct BuiltinChoice {
    BuiltinPair pair;
    int size;
    bool customLayout;
};

BuiltinChoice ChooseBuiltin(uint32_t formatOrStride, UserShaderState user) {
    if (user == UserShaderState::Failed) return {kPairUntextured, 36, false};
    const bool custom = (formatOrStride & kVertexFormatIdBit) != 0;
    uint32_t kind = formatOrStride;
    if (custom) {
        const VertexFormat* format = VertexFormat_Find(formatOrStride);
        const int mask = format != nullptr ? format->usageMask : 0;
        kind = mask == 6 ? 16 : mask == 22 ? 24 : mask == 30 ? 36 : 0;
    }
    switch (kind) {
    case 16:
        return {kPairUntextured, 16, custom};
    case 24:
        return {kPairTextured, 24, custom};
    case 36:
        return {GR_D3D_LightingEnabled() ? kPairLitOn : kPairLitOff, 36, custom};
    default:
        return {kPairUntextured, 36, false};
    }
}

// Whether the count vertices all have the colour of the first; false for layouts other than the built-in
// sizes.
bool OneColour(const uint8_t* vertices, int count, uint32_t formatOrStride) {
    const int offset = formatOrStride == 16 ? 12 : formatOrStride == 24 ? 8 : formatOrStride == 36 ? 24 : -1;
    if (offset < 0 || count <= 0) return false;
    const size_t stride = formatOrStride;
    uint32_t first;
    std::memcpy(&first, vertices + offset, sizeof first);
    for (int i = 1; i < count; ++i) {
        uint32_t colour;
        std::memcpy(&colour, vertices + stride * i + offset, sizeof colour);
        if (colour != first) return false;
    }
    return true;
}

// w stays exactly 1 through the current transform (no perspective divide), so an attribute that is the
// same at every vertex is interpolated to exactly that value.
bool AffineTransform() {
    const float* m = GR_Matrix_Block()[4].m;
    return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
}

// A new chunk at the end of the ring, or null (and nothing added) when its buffer cannot be made.
DynamicVertexChunk* AddChunk(int bytes, int stride) {
    int size = bytes > kChunkSize ? bytes : kChunkSize;
    size -= size % stride;
    // The record first, owned until listed: a refusal of either block leaves neither behind.
    auto chunk = std::make_unique<DynamicVertexChunk>();
    chunk->buffer = Gpu_CreateBuffer(static_cast<size_t>(size), GpuBufferUsage::Dynamic, nullptr);
    if (chunk->buffer == nullptr) {
        GR_D3D_CheckResult(kDeviceFailed, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        return nullptr;
    }
    chunk->size = size;
    DynamicVertexChunk** link = &g_batch.firstChunk;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = chunk.release();
    ++g_batch.chunkCount;
    return *link;
}

// The chunk the batch of `bytes` bytes goes to, with its write offset where the batch starts.
DynamicVertexChunk* ChooseChunk(int bytes, int stride) {
    VertexBatch& b = g_batch;
    DynamicVertexChunk* current = b.currentChunk;
    if (current != nullptr) {
        const int remainder = current->writeOffset % stride;
        if (remainder != 0) current->writeOffset += stride - remainder;
        if (current->writeOffset <= current->size - bytes) return current;
        for (DynamicVertexChunk* chunk = current->next != nullptr ? current->next : b.firstChunk;
             chunk != current; chunk = chunk->next != nullptr ? chunk->next : b.firstChunk)
            if (chunk->size >= bytes && chunk->lastFrame < b.frame) {
                chunk->writeOffset = 0;
                return b.currentChunk = chunk;
            }
    }
    DynamicVertexChunk* chunk = AddChunk(bytes, stride);
    if (chunk != nullptr) b.currentChunk = chunk;
    return chunk;
}

// Writes the batch's vertices into mapped chunk memory; a fan becomes a list of triangles sharing vertex 0.
void CopyVertices(uint8_t* out, int count, int stride, bool fan) {
    const uint8_t* in = g_batch.vertexMemory;
    const size_t bytes = static_cast<size_t>(stride);
    if (!fan) {
        std::memcpy(out, in, bytes * count);
        return;
    }
    for (int i = 1; i + 1 < count; ++i) {
        std::memcpy(out, in, bytes);
        std::memcpy(out + bytes, in + bytes * i, bytes * 2);
        out += bytes * 3;
    }
}

void Submit() {
    VertexBatch& b = g_batch;
    const int type = b.pendingType, pendingCount = b.pendingCount;
    // Taken off first: a batch whose chunk is refused is dropped, whether the refusal raises or not.
    b.pendingCount = 0;
    b.pendingType = -1;
    b.notJoinable = true;
    const bool fan = type == PR_TRIANGLEFAN;
    const int count = fan ? (pendingCount >= 3 ? (pendingCount - 2) * 3 : 0) : pendingCount;
    const int stride = b.stride;
    const int bytes = count * stride;
    if (g_observer != nullptr) g_observer(type, b.pendingTexture, b.pendingLayout, b.vertexMemory, pendingCount);
    DynamicVertexChunk* chunk = count > 0 && GR_D3D_HasDevice() ? ChooseChunk(bytes, stride) : nullptr;
    if (chunk == nullptr) return;
    const GpuMapMode mode = chunk->writeOffset == 0 ? GpuMapMode::Discard : GpuMapMode::NoOverwrite;
    auto* memory = static_cast<uint8_t*>(Gpu_MapBuffer(chunk->buffer, mode, chunk->writeOffset, bytes));
    if (memory == nullptr) return;
    chunk->lastFrame = b.frame;
    CopyVertices(memory, pendingCount, stride, fan);
    Gpu_UnmapBuffer(chunk->buffer);
    GR_D3D_SetTexture(UserShader_BaseTextureStage(), b.pendingTexture);
    // Drawn from the chunk's start, so that the vertex inputs stay as they are between batches; a list
    // longer than a joined batch goes in draws of the join limit's whole primitives, as kept vertices do
    // (strips are one draw).
    const int first = chunk->writeOffset / stride;
    const bool list = type != PR_LINESTRIP && type != PR_TRIANGLESTRIP;
    const bool oneColour = OneColour(b.vertexMemory, pendingCount, b.pendingLayout);
    for (int done = 0; done < count; done += list ? kJoinLimit : count)
        DrawFrom(type, list && count - done > kJoinLimit ? kJoinLimit : count - done, 0, first + done,
                 b.pendingLayout, chunk->buffer, oneColour);
    chunk->writeOffset += bytes;
    ++b.drawCounter;
}

} // namespace

void* GR_Batch_AllocVertices(int type, DeviceTexture* texture, uint32_t formatOrStride, int n) {
    VertexBatch& b = g_batch;
    const int64_t joined = static_cast<int64_t>(b.pendingCount) + n;
    if (texture == b.pendingTexture && type == b.pendingType && formatOrStride == b.pendingLayout &&
        !RenderState_AnyDirty() && !b.notJoinable && joined * b.stride <= b.capacity &&
        joined <= kJoinLimit) {
        uint8_t* room = b.vertexMemory + static_cast<size_t>(b.pendingCount) * b.stride;
        b.pendingCount += n;
        return room;
    }
    const bool overflowed = joined * b.stride > b.capacity && joined <= kJoinLimit;
    GR_Batch_Flush();
    b.pendingType = type;
    b.pendingTexture = texture;
    b.pendingLayout = formatOrStride;
    b.stride = ResolveStride(formatOrStride);
    b.notJoinable = type == PR_LINESTRIP || type == PR_TRIANGLESTRIP || type == PR_TRIANGLEFAN;
    // A refused request leaves nothing pending.
    b.pendingCount = 0;
    if (n < 0 || int64_t{n} * b.stride > kMaxRequestBytes) {
        b.pendingType = -1;
        return nullptr;
    }
    const int64_t room = int64_t{overflowed ? kJoinLimit : n} * b.stride;
    if (room > b.capacity) {
        const size_t grown = NextPowerOfTwo(static_cast<size_t>(room));
        void* memory = MemoryManager_Realloc(b.vertexMemory, grown, __FILE__, __LINE__);
        if (memory == nullptr) {
            b.pendingType = -1;
            return nullptr;
        }
        b.vertexMemory = static_cast<uint8_t*>(memory);
        b.capacity = static_cast<int>(grown);
    }
    b.pendingCount = n;
    return b.vertexMemory;
}

void GR_Batch_ReturnVertices(int n) {
    g_batch.pendingCount -= n;
}

void GR_Batch_Flush() {
    if (g_batch.pendingType != -1) Submit();
    RenderState_Flush();
}

void GR_Batch_EndFrame() {
    ++g_batch.frame;
    g_batch.pendingType = -1;
    g_batch.pendingCount = 0;
}

void GR_Batch_ForgetTexture(DeviceTexture* texture) {
    if (g_batch.pendingTexture == texture) g_batch.pendingTexture = nullptr;
}

void GR_Batch_ReleaseDeviceObjects() {
    VertexBatch& b = g_batch;
    for (DynamicVertexChunk* chunk = b.firstChunk; chunk != nullptr;) {
        DynamicVertexChunk* next = chunk->next;
        Gpu_DestroyBuffer(chunk->buffer);
        delete chunk;
        chunk = next;
    }
    b.firstChunk = b.currentChunk = nullptr;
    b.chunkCount = 0;
    RetainedVertices_ReleaseDeviceBuffers();
    GR_D3D_ReleaseBuiltinShaders();
}

void GR_Batch_FreeVertexMemory() {
    VertexBatch& b = g_batch;
    MemoryManager_Free(b.vertexMemory);
    b.vertexMemory = nullptr;
    b.capacity = 0;
    b.pendingType = -1;
    b.pendingCount = 0;
}

void GR_Batch_DrawKept(int type, DeviceTexture* texture, uint32_t formatOrStride, const uint8_t* vertices,
                       int count, GpuBuffer* buffer) {
    GR_Batch_Flush();
    const int stride = ResolveStride(formatOrStride);
    const bool drawn = buffer != nullptr && GR_D3D_HasDevice();
    if (drawn) GR_D3D_SetTexture(UserShader_BaseTextureStage(), texture);
    // Whole primitives a draw: the join limit is a multiple of 6, 3 and 2.
    for (int first = 0; first < count; first += kJoinLimit) {
        const int n = count - first < kJoinLimit ? count - first : kJoinLimit;
        if (g_observer != nullptr)
            g_observer(type, texture, formatOrStride, vertices + static_cast<size_t>(first) * stride, n);
        if (!drawn) continue;
        DrawFrom(type, n, 0, first, formatOrStride, buffer,
                 OneColour(vertices + static_cast<size_t>(first) * stride, n, formatOrStride));
        ++g_batch.drawCounter;
    }
}

const VertexBatch& GR_Batch_State() {
    return g_batch;
}

void GR_Batch_SetObserver(BatchObserver observer) {
    g_observer = observer;
}

int& GR_Batch_DrawCounter() {
    return g_batch.drawCounter;
}

void GR_D3D_DrawPrimitive(int type, int vertexCount, size_t byteOffset, uint32_t formatOrStride,
                          GpuBuffer* buffer) {
    DrawFrom(type, vertexCount, byteOffset, 0, formatOrStride, buffer, false);
}

namespace {

void DrawFrom(int type, int vertexCount, size_t byteOffset, int firstVertex, uint32_t formatOrStride,
              GpuBuffer* buffer, bool oneColour) {
    const int stride = ResolveStride(formatOrStride);
    const UserShaderState user = UserShader_Current();
    const GpuVertexLayout* layout = nullptr;
    if (user == UserShaderState::Ready) {
        layout = UserShader_PrepareDraw(formatOrStride);
        // The user shader's constant buffers now sit where the built-in ones were bound.
        StateManagerM_MarkDirty(kDirtyBuiltinBuffers);
    } else {
        const BuiltinChoice choice = ChooseBuiltin(formatOrStride, user);
        BuiltinShader& shader = GR_D3D_BuiltinShader(choice.pair);
        if (!choice.customLayout)
            layout = GR_D3D_BuiltinLayout(choice.pair, choice.size);
        else if (shader.shader != nullptr)
            layout = Shader_CreateInputLayout(formatOrStride, &shader.formatLayouts, shader.semantics,
                                              shader.semanticCount);
        const DeviceStateBlock& block = GR_D3D_GetRenderStateBlock();
        const bool plain = block.fog == 0 && block.alphaTest == 0;
        if (layout != nullptr)
            Gpu_SetShader(!plain                                                     ? shader.shader
                          : oneColour && shader.flat != nullptr && AffineTransform() ? shader.flat
                                                                                     : shader.plain);
    }
    if (layout == nullptr) {
        DebugConsole().Output("Draw failed due to invalid input layout\n");
        return;
    }
    GpuVertexLayout fed = *layout;
    fed.stride = stride;
    Gpu_SetVertexBuffer(buffer, byteOffset, fed);
    StateManagerM_ApplyStates(user != UserShaderState::Ready);
    Gpu_Draw(Topology(type), vertexCount, firstVertex);
}

} // namespace
