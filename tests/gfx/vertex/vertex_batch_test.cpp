#include "gfx/gfx_device.h"

#include "gfx/builtin_shaders.h"
#include "gfx/device/device.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/shader_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_format.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_buffer.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_shader.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kVertexBatchRed = 0xff0000ff, kVertexBatchGreen = 0xff00ff00, kVertexBatchBlue = 0xffff0000, kVertexBatchWhite = 0xffffffff;
constexpr Rgba kRedPixel{255, 0, 0, 255}, kGreenPixel{0, 255, 0, 255}, kBluePixel{0, 0, 255, 255},
    kBlackPixel{0, 0, 0, 255}, kWhitePixel{255, 255, 255, 255};

class VertexBatchTest : public GfxDeviceTest {
  protected:
    void ClearBlack() { GR_D3D_Clear(0xff000000, 1.0f, 3); }
};

// A 2 x 2 texture drawn at twice its size and a coloured rectangle come out pixel for pixel.
TEST_F(VertexBatchTest, TexturedAndColouredQuadsDrawExactly) {
    ClearBlack();
    DeviceTexture* texture =
        MakeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    ColourRect(2, 2, 10, 6, kVertexBatchGreen);
    TexturedRect(texture, 20, 10, 24, 14);
    TexturedRect(texture, 30, 10, 34, 14, 0xff00ffff); // tinted yellow: blue and white lose their blue
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(2, 2), kGreenPixel);
    EXPECT_EQ(picture.At(9, 5), kGreenPixel);
    EXPECT_EQ(picture.At(10, 5), kBlackPixel);
    EXPECT_EQ(picture.At(20, 10), kRedPixel);
    EXPECT_EQ(picture.At(23, 11), kGreenPixel);
    EXPECT_EQ(picture.At(21, 12), kBluePixel);
    EXPECT_EQ(picture.At(22, 13), kWhitePixel);
    EXPECT_EQ(picture.At(24, 13), kBlackPixel);
    EXPECT_EQ(picture.At(31, 12), kBlackPixel);
    EXPECT_EQ(picture.At(33, 13), (Rgba{255, 255, 0, 255}));
}

// Alpha-blended quads over each other blend with the default source-alpha factors.
TEST_F(VertexBatchTest, AlphaBlendedQuadsBlend) {
    ClearBlack();
    ColourRect(0, 0, 8, 8, kVertexBatchWhite);
    ColourRect(4, 4, 12, 12, 0x800000ff);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(1, 1), kWhitePixel);
    const Rgba mixed = picture.At(5, 5);
    EXPECT_EQ(mixed[0], 255);
    EXPECT_NEAR(mixed[1], 127, 1);
    EXPECT_NEAR(picture.At(10, 10)[0], 128, 1);
}

TEST_F(VertexBatchTest, BatchesJoinUntilTextureLayoutTypeOrStatesChange) {
    DeviceTexture* a = MakeTexture(1, 1, {255, 0, 0, 255});
    DeviceTexture* b = MakeTexture(1, 1, {0, 0, 255, 255});
    GR_Batch_Flush();
    int& draws = GR_Batch_DrawCounter();

    // Requests join until the batch would pass 384 vertices (64 sprites). Reserving more than the vertex
    // memory holds submits first and makes room for the largest batch, so the first round may take one
    // draw more than the next.
    const std::pair<int, int> cases[] = {{64, 1}, {65, 2}, {640, 10}};
    for (const auto& [sprites, expected] : cases) {
        for (int round = 0; round < 2; ++round) {
            draws = 0;
            for (int i = 0; i < sprites; ++i)
                TexturedRect(a, 0, 0, 4, 4);
            GR_Batch_Flush();
        }
        EXPECT_EQ(draws, expected) << sprites << " sprites, same texture, no state change";
    }

    draws = 0;
    TexturedRect(a, 0, 0, 4, 4);
    TexturedRect(b, 8, 0, 12, 4);
    ColourRect(16, 0, 20, 4, kVertexBatchRed);
    GR_Batch_Flush();
    EXPECT_EQ(draws, 3) << "texture and layout changes";

    draws = 0;
    for (int i = 0; i < 2; ++i) {
        auto* strip = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_LINESTRIP, nullptr, 16, 2));
        strip[0] = {0, 20.5f + i, 0, kVertexBatchRed};
        strip[1] = {10, 20.5f + i, 0, kVertexBatchRed};
    }
    GR_Batch_Flush();
    EXPECT_EQ(draws, 2) << "line strips never join";

    // A state change between two quads submits the first, drawn with the state in force when it began.
    ClearBlack();
    draws = 0;
    ColourRect(0, 0, 8, 8, kVertexBatchRed);
    RenderStateManager::SetRenderState(24, 0); // nothing written from now on
    ColourRect(10, 0, 18, 8, kVertexBatchRed);
    const Picture picture = ReadFrame();
    RenderStateManager::SetRenderState(24, 15);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(picture.At(4, 4), kRedPixel);
    EXPECT_EQ(picture.At(14, 4), kBlackPixel);
}

TEST_F(VertexBatchTest, FansBecomeTrianglesSharingTheFirstVertex) {
    ClearBlack();
    int& draws = GR_Batch_DrawCounter();
    draws = 0;
    auto* fan = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLEFAN, nullptr, 16, 6));
    fan[0] = {10, 10, 0, kVertexBatchBlue};
    fan[1] = fan[5] = {0, 0, 0, kVertexBatchBlue};
    fan[2] = {20, 0, 0, kVertexBatchBlue};
    fan[3] = {20, 20, 0, kVertexBatchBlue};
    fan[4] = {0, 20, 0, kVertexBatchBlue};
    const Picture picture = ReadFrame();
    EXPECT_EQ(draws, 1);
    ExpectRect(picture, 0, 0, 20, 20, kBluePixel, kBlackPixel);

    draws = 0;
    auto* pair = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLEFAN, nullptr, 16, 2));
    pair[0] = pair[1] = {0, 0, 0, kVertexBatchRed};
    GR_Batch_Flush();
    EXPECT_EQ(draws, 0) << "a fan of two vertices draws nothing";
}

// Rotated, scaled, translucent quads of one colour, some over the window's edges, textured with a 4 x 4
// texture or not, batched whole; with a stray colour, a last triangle of no area in red is batched after
// them (it draws nothing, but the batch no longer has one colour).
void DrawVertexBatchPinwheel(DeviceTexture* texture, bool strayColour) {
    constexpr uint32_t kColour = 0xc040ff80;
    constexpr int kQuads = 12;
    const uint32_t layout = texture != nullptr ? 24 : 16;
    for (int i = 0; i < kQuads; ++i) {
        const float angle = 0.37f * static_cast<float>(i) + 0.1f, side = 9.3f + 1.7f * static_cast<float>(i);
        const float c = std::cos(angle) * side * 0.5f, s = std::sin(angle) * side * 0.5f;
        const float x = -4.0f + 6.1f * static_cast<float>(i), y = 3.0f + 3.9f * static_cast<float>(i % 11);
        const float corners[4][4] = {{x - c + s, y - s - c, 0, 0},
                                     {x + c + s, y + s - c, 1, 0},
                                     {x - c - s, y - s + c, 0, 1},
                                     {x + c - s, y + s + c, 1, 1}};
        const int order[6] = {0, 1, 2, 2, 1, 3};
        void* room = GR_Batch_AllocVertices(PR_TRIANGLELIST, texture, layout, 6);
        for (int v = 0; v < 6; ++v) {
            const float* corner = corners[order[v]];
            if (texture != nullptr)
                static_cast<TexturedVertex*>(room)[v] = {corner[2], corner[3], kColour,
                                                         corner[0], corner[1], 0};
            else
                static_cast<ColourVertex*>(room)[v] = {corner[0], corner[1], 0, kColour};
        }
    }
    if (!strayColour) return;
    void* room = GR_Batch_AllocVertices(PR_TRIANGLELIST, texture, layout, 3);
    for (int v = 0; v < 3; ++v) {
        if (texture != nullptr)
            static_cast<TexturedVertex*>(room)[v] = {0.5f, 0.5f, kVertexBatchRed, 30, 20, 0};
        else
            static_cast<ColourVertex*>(room)[v] = {30, 20, 0, kVertexBatchRed};
    }
}

// A batch whose vertices all have one colour is drawn with the flat-colour form of the plain shader, and
// the picture is pixel for pixel the one the interpolating form draws.
TEST_F(VertexBatchTest, OneColourBatchesDrawFlatAndTheSame) {
    DeviceTexture* texture =
        MakeTexture(4, 4, {255, 0,  0,   255, 0,   255, 0,   200, 0,   0,   255, 255, 9,   99,  199, 255,
                           40,  80, 120, 160, 250, 250, 0,   255, 0,   250, 250, 90,  128, 128, 128, 255,
                           1,   2,  3,   4,   255, 255, 255, 255, 70,  0,   140, 255, 200, 10,  10,  255,
                           0,   0,  0,   255, 66,  33,  99,  255, 180, 180, 20,  255, 5,   250, 5,   128});
    for (DeviceTexture* drawn : {texture, static_cast<DeviceTexture*>(nullptr)}) {
        const BuiltinShader& pair = GR_D3D_BuiltinShader(drawn != nullptr ? kPairTextured : kPairUntextured);
        Picture pictures[2];
        for (const bool stray : {false, true}) {
            ClearBlack();
            DrawVertexBatchPinwheel(drawn, stray);
            GR_Batch_Flush();
            EXPECT_EQ(Gpu_Device().shader, stray ? pair.plain : pair.flat) << (drawn != nullptr) << stray;
            pictures[stray] = ReadFrame();
        }
        EXPECT_NE(pictures[0].At(20, 12), kBlackPixel) << "the quads cover the middle";
        EXPECT_EQ(pictures[0].rgba, pictures[1].rgba) << (drawn != nullptr ? "textured" : "untextured");
    }
}

// A list longer than a joined batch (one request, as tiles and vertex buffers make) is drawn whole and in
// order: a red quad under the whole area first, then a pixel quad on every pixel of it.
TEST_F(VertexBatchTest, AListLongerThanAJoinedBatchIsDrawnWholeAndInOrder) {
    ClearBlack();
    constexpr int kW = 40, kH = 30;
    auto* out =
        static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, (kW * kH + 1) * 6));
    WriteRect(out, 0, 0, kW, kH, kVertexBatchRed);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            WriteRect(out + 6 * (1 + y * kW + x), float(x), float(y), float(x + 1), float(y + 1),
                      (x + y) % 2 != 0 ? kVertexBatchGreen : kVertexBatchBlue);
    const Picture picture = ReadFrame();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba expected = x >= kW || y >= kH ? kBlackPixel
                                  : (x + y) % 2 != 0 ? kGreenPixel
                                                     : kBluePixel;
            ASSERT_EQ(picture.At(x, y), expected) << x << "," << y;
        }
}

// Batches append to the current chunk; one that does not fit goes to a chunk of an earlier frame or a
// new one, never over this frame's vertices; a batch bigger than a chunk gets a chunk of its own size.
TEST_F(VertexBatchTest, ChunkRingNeverOverwritesThisFramesVertices) {
    const VertexBatch& batch = GR_Batch_State();
    const int before = batch.chunkCount;
    ClearBlack();
    // 30000 triangles of 16-byte vertices: 1,440,000 bytes, more than a chunk of 0x90000.
    const int big = 30000 * 3;
    for (int i = 0; i < big; i += 6)
        WriteRect(static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, 6)), 0, 0,
                  4, 4, kVertexBatchRed);
    GR_Batch_Flush();
    ASSERT_GT(batch.chunkCount, before);
    ColourRect(8, 0, 12, 4, kVertexBatchGreen);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(1, 1), kRedPixel);
    EXPECT_EQ(picture.At(9, 1), kGreenPixel);

    // One batch larger than a chunk: a chunk of exactly its size.
    auto* huge = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, 60000));
    for (int i = 0; i < 60000; i += 6)
        WriteRect(huge + i, 20, 0, 24, 4, kVertexBatchBlue);
    GR_Batch_Flush();
    ASSERT_NE(batch.currentChunk, nullptr);
    EXPECT_EQ(batch.currentChunk->size, 60000 * 16);

    // Later frames reuse the chunks: once the batch sizes settle, the ring stops growing.
    GR_Batch_EndFrame();
    int grown = 0;
    for (int frame = 0; frame < 5; ++frame) {
        if (frame == 1) grown = batch.chunkCount;
        for (int i = 0; i < big; i += 6)
            WriteRect(static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, 6)), 0,
                      0, 4, 4, kVertexBatchRed);
        GR_Batch_Flush();
        GR_Batch_EndFrame();
    }
    EXPECT_EQ(batch.chunkCount, grown);
}

// A chunk whose buffer cannot be mapped is never written through: the batch is dropped, nothing crashes.
TEST_F(VertexBatchTest, FailedMapIsNeverWrittenThrough) {
    ColourRect(0, 0, 4, 4, kVertexBatchRed);
    GR_Batch_Flush();
    const VertexBatch& batch = GR_Batch_State();
    ASSERT_NE(batch.currentChunk, nullptr);
    GpuBuffer* buffer = batch.currentChunk->buffer;
    ASSERT_NE(Gpu_MapBuffer(buffer, GpuMapMode::NoOverwrite, 0, 16),
              nullptr); // held, so the batcher's map fails
    int& draws = GR_Batch_DrawCounter();
    draws = 0;
    ColourRect(0, 0, 4, 4, kVertexBatchGreen);
    GR_Batch_Flush();
    EXPECT_EQ(draws, 0);
    Gpu_UnmapBuffer(buffer);
    ColourRect(0, 0, 4, 4, kVertexBatchGreen);
    GR_Batch_Flush();
    EXPECT_EQ(draws, 1);
}

TEST_F(VertexBatchTest, ClearsStayInsideTheViewport) {
    ClearBlack();
    ColourRect(0, 0, kWidth, kHeight, kVertexBatchWhite);
    GR_Batch_Flush();
    GR_D3D_SetViewportScissor(8, 4, 16, 12);
    GR_D3D_Clear(0xff0000ff, 1.0f, 7);
    GR_D3D_SetViewportScissor(0, 0, kWidth, kHeight);
    Picture picture = ReadFrame();
    ExpectRect(picture, 8, 4, 24, 16, kRedPixel, kWhitePixel);

    // With the viewport over everything the whole frame is cleared, and drawing goes on with the states,
    // matrices and shaders of before.
    GR_D3D_Clear(0xffff0000, 1.0f, 7);
    ColourRect(2, 2, 4, 4, kVertexBatchGreen);
    picture = ReadFrame();
    ExpectRect(picture, 2, 2, 4, 4, kGreenPixel, kBluePixel);
}

TEST_F(VertexBatchTest, ClearOfARenderTargetAndItsViewport) {
    DeviceTexture* target = Keep(GR_D3D_CreateTexture(16, 16, 0, kCreateRenderTarget | kCreateDepth, 6));
    ASSERT_TRUE(GR_D3D_PushRenderTarget());
    GR_D3D_SetRenderTarget(0, target);
    GR_D3D_SetViewportScissor(0, 0, 16, 16);
    GR_D3D_Clear(0xff00ff00, 1.0f, 7);
    GR_D3D_SetViewportScissor(4, 4, 4, 4);
    GR_D3D_Clear(0xffff0000, 1.0f, 7);
    GR_D3D_SetViewportScissor(0, 0, kWidth, kHeight);
    ExpectRect(ReadTexture(target), 4, 4, 8, 8, kBluePixel, kGreenPixel);
    GR_D3D_PopRenderTarget();
}

// Custom vertex formats pick the built-in pair by their usages; an unknown id is reported.
const VertexFormatElement kPositionColour[] = {{0, 3, 1, 1}, {12, 5, 2, 2}};
const VertexInputElement kPositionColourInputs[] = {{1, 0, 3, 0}, {2, 0, 5, 12}};
const VertexFormat kFormat{int(0x1000007), 2, kPositionColour, 3, 16, 6, kPositionColourInputs};

TEST_F(VertexBatchTest, CustomFormatsDrawWithTheBuiltinPairOfTheirUsages) {
    VertexFormat_SetFinder([](uint32_t id) { return id == uint32_t(kFormat.id) ? &kFormat : nullptr; });
    ClearBlack();
    WriteRect(static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 0x1000007, 6)), 0,
              0, 6, 6, kVertexBatchGreen);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(3, 3), kGreenPixel);
    testing::internal::CaptureStdout();
    int& draws = GR_Batch_DrawCounter();
    draws = 0;
    auto* bytes = static_cast<uint8_t*>(GR_Batch_AllocVertices(PR_POINTLIST, nullptr, 0x1000099, 3));
    bytes[0] = bytes[1] = bytes[2] = 0;
    GR_Batch_Flush();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(GR_Batch_State().stride, 1);
    VertexFormat_SetFinder(nullptr);
}

// A user shader draws with its own program; the built-in constant buffers are uploaded again at the next
// built-in draw because the user shader's buffers took their slots.
struct FakeUserShader {
    static inline GpuShader* shader = nullptr;
    static inline GpuVertexLayout layout;
    static inline bool active = false;
};

TEST_F(VertexBatchTest, UserShaderDrawsAndBuiltinBuffersAreReuploadedAfterIt) {
    GpuShaderStage stage;
    std::string error;
    FakeUserShader::shader = Gpu_CreateShader(
        "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p.x / 32.0 - "
        "1.0, 1.0 - "
        "p.y / 24.0, 0.0, 1.0); }\n",
        "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n", &stage, &error);
    ASSERT_NE(FakeUserShader::shader, nullptr) << error;
    FakeUserShader::layout.stride = 16;
    FakeUserShader::layout.count = 1;
    FakeUserShader::layout.elements[0] = {0, GpuVertexFormat::Float3, 0};
    UserShaderLink link;
    link.current = [] { return FakeUserShader::active ? UserShaderState::Ready : UserShaderState::None; };
    link.prepareDraw = [](uint32_t) -> const GpuVertexLayout* {
        Gpu_SetShader(FakeUserShader::shader);
        return &FakeUserShader::layout;
    };
    GR_SetUserShaderLink(link);

    ClearBlack();
    ColourRect(0, 0, 4, 4, kVertexBatchGreen);
    GR_Batch_Flush();
    FakeUserShader::active = true;
    ColourRect(10, 0, 14, 4, kVertexBatchGreen);
    GR_Batch_Flush();
    EXPECT_EQ(StateManagerM_DirtyWord() & kDirtyBuiltinBuffers, uint32_t(kDirtyBuiltinBuffers));
    FakeUserShader::active = false;
    StateManagerM_ResetBuilds();
    ColourRect(20, 0, 24, 4, kVertexBatchGreen);
    const Picture picture = ReadFrame();
    const DeviceStateBuilds& builds = StateManagerM_GetBuilds();
    EXPECT_EQ(builds.matrices, 1);
    EXPECT_EQ(builds.vertexMaterial, 1);
    EXPECT_EQ(builds.lighting, 1);
    EXPECT_EQ(builds.pixelMaterial, 1);
    EXPECT_EQ(picture.At(2, 2), kGreenPixel);
    EXPECT_EQ(picture.At(12, 2), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(picture.At(22, 2), kGreenPixel);
    GR_SetUserShaderLink(UserShaderLink{});
    Gpu_DestroyShader(FakeUserShader::shader);
}

// A current shader whose device shader failed draws with a built-in pair, which reads the built-in
// constant buffers: they are uploaded for it as for any built-in draw. (The counts start at the end of
// the int range: a running game never resets them.)
TEST_F(VertexBatchTest, AFailedUserShaderDrawsWithFreshBuiltinBuffers) {
    UserShaderLink link;
    link.current = [] { return UserShaderState::Failed; };
    GR_SetUserShaderLink(link);
    ClearBlack();
    StateManagerM_MarkDirty(kDirtyBuiltinBuffers);
    constexpr int64_t kStart = INT32_MAX;
    StateManagerM_ResetBuilds(kStart);
    ColourRect(0, 0, 4, 4, kVertexBatchGreen);
    GR_Batch_Flush();
    const DeviceStateBuilds& builds = StateManagerM_GetBuilds();
    EXPECT_EQ(builds.matrices, kStart + 1);
    EXPECT_EQ(builds.vertexMaterial, kStart + 1);
    EXPECT_EQ(builds.lighting, kStart + 1);
    EXPECT_EQ(builds.pixelMaterial, kStart + 1);
    EXPECT_EQ(StateManagerM_DirtyWord() & kDirtyBuiltinBuffers, 0u);
    GR_SetUserShaderLink(UserShaderLink{});
}

// Requests no vertex memory can hold, or that the memory manager cannot grow it for, reserve nothing;
// drawing goes on after them.
TEST_F(VertexBatchTest, RequestsBeyondTheVertexMemoryReserveNothing) {
    ClearBlack();
    EXPECT_EQ(GR_Batch_AllocVertices(PR_LINESTRIP, nullptr, 16, 100000000), nullptr);
    EXPECT_EQ(GR_Batch_AllocVertices(PR_TRIANGLEFAN, nullptr, 36, INT32_MAX), nullptr);
    EXPECT_EQ(GR_Batch_AllocVertices(PR_POINTLIST, nullptr, 16, -1), nullptr);
    GR_Batch_Flush();
    void* room = nullptr;
    {
        ScopedHeapFailure failing; // 256 MB of vertices need a growth from the heap
        room = GR_Batch_AllocVertices(PR_POINTLIST, nullptr, 16, 1 << 24);
    }
    EXPECT_EQ(room, nullptr);
    ColourRect(0, 0, 4, 4, kVertexBatchGreen);
    EXPECT_EQ(ReadFrame().At(2, 2), kGreenPixel);
}

// A batch that needs a new chunk, its memory refused at each request in turn, with null and with the
// script error, adds no chunk and keeps no block: the chunk's record and its device buffer come together
// or not at all (the chunk a whole run adds stays in the ring for later batches).
TEST_F(VertexBatchTest, ANewChunkRefusedMemoryKeepsNoBlock) {
    ColourRect(0, 0, 4, 4, kVertexBatchRed);
    GR_Batch_Flush();
    const VertexBatch& batch = GR_Batch_State();
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int largest = 0;
        for (const DynamicVertexChunk* chunk = batch.firstChunk; chunk != nullptr; chunk = chunk->next)
            largest = chunk->size > largest ? chunk->size : largest;
        // Whole triangles of 16-byte vertices, more bytes than any chunk holds.
        const int count = (largest / 16 / 3 + 1) * 3;
        EXPECT_NE(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, count), nullptr); // the vertex memory grows here
        GR_Batch_EndFrame();
        const int chunks = batch.chunkCount;
        heapcountdown::EachRefusalFrom(
            [&] {
                std::memset(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, count), 0,
                            static_cast<size_t>(count) * 16);
            },
            [] { GR_Batch_Flush(); },
            [&](const heapcountdown::Run& run) -> int64_t {
                GR_Batch_EndFrame();
                if (!run.refused) return batch.chunkCount == chunks + 1 ? 2 : 0;
                EXPECT_EQ(batch.chunkCount, chunks) << "at request " << run.allowed;
                return 0;
            },
            answer);
        EXPECT_EQ(batch.chunkCount, chunks + 1);
    }
}

} // namespace
