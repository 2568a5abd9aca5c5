#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_buffer.h"
#include "platform/gpu/gpu_clip_fallback.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_shader.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/gpu_texture.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<int, 4>;

constexpr std::uint32_t kRed = 0xff0000ff, kGreen = 0xff00ff00, kBlue = 0xffff0000, kBlack = 0xff000000;
constexpr Rgba kRedPixel{255, 0, 0, 255}, kGreenPixel{0, 255, 0, 255}, kBluePixel{0, 0, 255, 255},
    kBlackPixel{0, 0, 0, 255};

const char* const kColourVertex = R"(#version 330 core
in vec3 position;
in vec4 colour;
out vec4 vertexColour;
void main() { vertexColour = colour; gl_Position = vec4(position, 1.0); }
)";
const char* const kColourFragment = R"(#version 330 core
in vec4 vertexColour;
out vec4 fragColour;
void main() { fragColour = vertexColour; }
)";
const char* const kTexturedVertex = R"(#version 330 core
in vec2 position;
in vec2 uv;
uniform vec2 offset;
out vec2 texCoord;
void main() { texCoord = uv; gl_Position = vec4(position + offset, 0.0, 1.0); }
)";
const char* const kTexturedFragment = R"(#version 330 core
in vec2 texCoord;
uniform sampler2D image;
layout(std140) uniform Tint { vec4 tint; };
out vec4 fragColour;
void main() { fragColour = texture(image, texCoord) * tint; }
)";

// The engine's untextured vertex: position, then the colour word 0xAABBGGRR.
struct ColourVertex {
    float x, y, z;
    std::uint32_t colour;
};
struct TexturedVertex {
    float x, y, u, v;
};

// What a target holds, read back top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Rgba At(int x, int y) const {
        const std::uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

int InputLocation(const GpuShader* shader, const char* name) {
    for (const GpuShaderInput& input : Gpu_GetShaderInfo(shader).inputs)
        if (input.name == name) return input.location;
    ADD_FAILURE() << "no input " << name;
    return -1;
}

int UniformHandle(const GpuShader* shader, const char* name) {
    const std::vector<GpuShaderUniform>& uniforms = Gpu_GetShaderInfo(shader).uniforms;
    for (size_t i = 0; i < uniforms.size(); ++i)
        if (uniforms[i].name == name) return int(i);
    ADD_FAILURE() << "no uniform " << name;
    return -1;
}

// Every test runs with the context's zero-to-one depth and upper-left origin, and again with the vertex
// shader wrapper that stands in for them: the pictures must be the same.
class GpuTest : public ::testing::TestWithParam<bool> {
  protected:
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override {
        Gpu_AllowClipControl(GetParam());
        std::string error;
        window_ = PlatformWindow_Open("gpu test", kWidth, kHeight, &error);
        ASSERT_NE(window_, nullptr) << error;
        ASSERT_TRUE(Gpu_Init(window_, &error)) << error;
        colourShader_ = MakeShader(kColourVertex, kColourFragment);
        ASSERT_NE(colourShader_, nullptr);
        colourLayout_.stride = sizeof(ColourVertex);
        colourLayout_.count = 2;
        colourLayout_.elements[0] = {InputLocation(colourShader_, "position"), GpuVertexFormat::Float3, 0};
        colourLayout_.elements[1] = {InputLocation(colourShader_, "colour"), GpuVertexFormat::UByte4Norm, 12};
    }
    void TearDown() override {
        for (GpuTexture* texture : textures_)
            Gpu_DestroyTexture(texture);
        for (GpuBuffer* buffer : buffers_)
            Gpu_DestroyBuffer(buffer);
        for (GpuShader* shader : shaders_)
            Gpu_DestroyShader(shader);
        Gpu_Shutdown();
        if (window_ != nullptr) PlatformWindow_Close(window_);
        Gpu_AllowClipControl(true);
    }

    GpuShader* MakeShader(const char* vertex, const char* fragment) {
        GpuShaderStage stage = GpuShaderStage::Link;
        std::string error;
        GpuShader* shader = Gpu_CreateShader(vertex, fragment, &stage, &error);
        EXPECT_NE(shader, nullptr) << error;
        if (shader != nullptr) shaders_.push_back(shader);
        return shader;
    }
    GpuBuffer* MakeBuffer(size_t size, GpuBufferUsage usage, const void* data) {
        GpuBuffer* buffer = Gpu_CreateBuffer(size, usage, data);
        EXPECT_NE(buffer, nullptr);
        buffers_.push_back(buffer);
        return buffer;
    }
    GpuTexture* MakeTexture(const GpuTextureDesc& desc) {
        GpuTexture* texture = Gpu_CreateTexture(desc);
        EXPECT_NE(texture, nullptr);
        textures_.push_back(texture);
        return texture;
    }
    GpuTexture* MakeTarget(int width, int height, bool depthStencil) {
        GpuTextureDesc desc;
        desc.width = width, desc.height = height, desc.renderTarget = true, desc.depthStencil = depthStencil;
        return MakeTexture(desc);
    }

    // Binds a render target (with its depth-stencil buffer, if any) or, for null, the window frame, with
    // the viewport and scissor over all of it.
    void BindTarget(GpuTexture* target, int width, int height) {
        if (target != nullptr)
            Gpu_SetRenderTargets(&target, 1, target);
        else
            Gpu_SetRenderTargets(nullptr, 0, nullptr);
        Gpu_SetViewport(0, 0, width, height);
        Gpu_SetScissor(0, 0, width, height);
    }

    // Binds the textured shader, an untinted uniform block and a strip of four vertices that covers the
    // whole target with the texture, v = 0 at the top; false when the shader did not build.
    bool BindFullTargetQuad() {
        GpuShader* shader = MakeShader(kTexturedVertex, kTexturedFragment);
        if (shader == nullptr) return false;
        const TexturedVertex quad[] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
        GpuVertexLayout layout;
        layout.stride = sizeof(TexturedVertex);
        layout.count = 2;
        layout.elements[0] = {InputLocation(shader, "position"), GpuVertexFormat::Float2, 0};
        layout.elements[1] = {InputLocation(shader, "uv"), GpuVertexFormat::Float2, 8};
        const float tint[] = {1, 1, 1, 1};
        Gpu_SetUniformBuffer(0, MakeBuffer(sizeof tint, GpuBufferUsage::Static, tint));
        Gpu_SetShader(shader);
        Gpu_SetVertexBuffer(MakeBuffer(sizeof quad, GpuBufferUsage::Static, quad), 0, layout);
        return true;
    }

    Picture Read(GpuTexture* target, int width, int height) {
        Picture picture;
        if (target == nullptr) {
            Gpu_ReadFrame(window_, &picture.width, &picture.height, &picture.rgba);
        } else {
            picture.width = width, picture.height = height;
            picture.rgba.resize(size_t(width) * height * 4);
            EXPECT_TRUE(Gpu_ReadTexture(target, 0, 0, width, height, picture.rgba.data()));
        }
        EXPECT_EQ(picture.width, width);
        EXPECT_EQ(picture.height, height);
        return picture;
    }

    // Two triangles over the pixel rectangle [left, right) x [top, bottom) of a target of that size, both
    // running clockwise on screen (or counter-clockwise).
    static std::vector<ColourVertex> Rect(int left, int top, int right, int bottom, int width, int height,
                                          float z, std::uint32_t colour, bool clockwise = true) {
        const float x0 = -1.0f + 2.0f * left / width, x1 = -1.0f + 2.0f * right / width;
        const float y0 = 1.0f - 2.0f * top / height, y1 = 1.0f - 2.0f * bottom / height;
        const ColourVertex topLeft{x0, y0, z, colour}, topRight{x1, y0, z, colour};
        const ColourVertex bottomLeft{x0, y1, z, colour}, bottomRight{x1, y1, z, colour};
        if (clockwise) return {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft};
        return {topLeft, bottomLeft, topRight, topRight, bottomLeft, bottomRight};
    }

    void DrawColoured(GpuTopology topology, const std::vector<ColourVertex>& vertices) {
        GpuBuffer* buffer =
            MakeBuffer(vertices.size() * sizeof(ColourVertex), GpuBufferUsage::Static, vertices.data());
        Gpu_SetShader(colourShader_);
        Gpu_SetVertexBuffer(buffer, 0, colourLayout_);
        Gpu_Draw(topology, int(vertices.size()), 0);
    }

    // Every pixel is `inside` within [left, right) x [top, bottom), else `outside`.
    static void ExpectRect(const Picture& picture, int left, int top, int right, int bottom, Rgba inside,
                           Rgba outside) {
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const bool in = x >= left && x < right && y >= top && y < bottom;
                ASSERT_EQ(picture.At(x, y), in ? inside : outside) << "pixel " << x << "," << y;
            }
    }

    PlatformWindow* window_ = nullptr;
    GpuShader* colourShader_ = nullptr;
    GpuVertexLayout colourLayout_;
    std::vector<GpuTexture*> textures_;
    std::vector<GpuBuffer*> buffers_;
    std::vector<GpuShader*> shaders_;
};

INSTANTIATE_TEST_SUITE_P(Depth, GpuTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ClipControl" : "ShaderWrapper";
});

TEST_P(GpuTest, ClearFillsTheWholeFrameReadTopDown) {
    Gpu_Clear(0.0f, 0.2f, 1.0f, 1.0f);
    ExpectRect(Read(nullptr, kWidth, kHeight), 0, 0, 0, 0, {}, {0, 51, 255, 255});
    Gpu_Present(window_);
    Gpu_Clear(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(Read(nullptr, kWidth, kHeight).At(0, 0), kRedPixel);
}

// A 2x2 texture over the pixels (16, 8) .. (48, 40) of the window, alpha-blended onto a blue clear: opaque
// red and opaque white texels replace the background, a transparent one leaves it, a half one mixes. The
// quad is indexed, placed by a default-block uniform and tinted by a uniform block, and the texture sits on
// stage 2 with a point sampler (the default linear one would blur the texels into each other).
TEST_P(GpuTest, AlphaBlendedTexturedQuadGivesExactPixels) {
    GpuShader* shader = MakeShader(kTexturedVertex, kTexturedFragment);
    ASSERT_NE(shader, nullptr);

    GpuTextureDesc desc;
    desc.width = 2, desc.height = 2;
    GpuTexture* texture = MakeTexture(desc);
    const std::uint8_t texels[] = {
        255, 0,   0,   255, /**/ 0, 255, 0, 0, // top row: opaque red, transparent green
        255, 255, 255, 255, /**/ 9, 9,   9, 9, // bottom row: opaque white, replaced below
    };
    const std::uint8_t halfGreen[] = {0, 255, 0, 128};
    ASSERT_TRUE(Gpu_UpdateTexture(texture, 0, 0, 0, 2, 2, texels));
    ASSERT_TRUE(Gpu_UpdateTexture(texture, 0, 1, 1, 1, 1, halfGreen));
    EXPECT_FALSE(Gpu_UpdateTexture(texture, 0, 1, 1, 2, 1, halfGreen)); // leaves the texture
    Gpu_SetTexture(2, texture);
    GpuSamplerState point;
    point.min = point.mag = point.mip = GpuFilter::Point;
    Gpu_SetSampler(2, point);

    // The quad's vertices lie 0.25 left of and below its place; the offset uniform moves it there.
    const TexturedVertex quad[] = {{-0.75f, 0.41666667f, 0, 0},
                                   {0.25f, 0.41666667f, 1, 0},
                                   {-0.75f, -0.91666667f, 0, 1},
                                   {0.25f, -0.91666667f, 1, 1}};
    const std::uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    GpuVertexLayout layout;
    layout.stride = sizeof(TexturedVertex);
    layout.count = 2;
    layout.elements[0] = {InputLocation(shader, "position"), GpuVertexFormat::Float2, 0};
    layout.elements[1] = {InputLocation(shader, "uv"), GpuVertexFormat::Float2, 8};
    Gpu_SetVertexBuffer(MakeBuffer(sizeof quad, GpuBufferUsage::Static, quad), 0, layout);
    Gpu_SetIndexBuffer(MakeBuffer(sizeof indices, GpuBufferUsage::Static, indices), GpuIndexType::UInt16, 0);

    const float offset[] = {0.25f, 0.25f};
    const int stage = 2;
    const float tint[] = {1, 1, 1, 1};
    EXPECT_TRUE(Gpu_SetShaderUniform(shader, UniformHandle(shader, "offset"), offset, sizeof offset));
    EXPECT_TRUE(Gpu_SetShaderUniform(shader, UniformHandle(shader, "image"), &stage, sizeof stage));
    Gpu_SetUniformBuffer(3, MakeBuffer(sizeof tint, GpuBufferUsage::Static, tint));
    Gpu_SetShaderBlockSlot(shader, 0, 3);
    Gpu_SetShader(shader);

    GpuBlendState blend;
    blend.enable = true;
    blend.src = GpuBlend::SrcAlpha, blend.dst = GpuBlend::InvSrcAlpha;
    blend.srcAlpha = GpuBlend::One, blend.dstAlpha = GpuBlend::InvSrcAlpha;
    Gpu_SetBlendState(blend);
    Gpu_Clear(0.0f, 0.0f, 1.0f, 1.0f);
    Gpu_DrawIndexed(GpuTopology::TriangleList, 6, 0, 0);
    const Picture frame = Read(nullptr, kWidth, kHeight);

    EXPECT_EQ(frame.At(4, 4), kBluePixel);
    EXPECT_EQ(frame.At(15, 24), kBluePixel); // just left of the quad
    EXPECT_EQ(frame.At(16, 7), kBluePixel);  // just above it
    EXPECT_EQ(frame.At(60, 44), kBluePixel);
    EXPECT_EQ(frame.At(16, 8), kRedPixel); // the quad's first pixel
    EXPECT_EQ(frame.At(31, 23), kRedPixel);
    EXPECT_EQ(frame.At(32, 8), kBluePixel);
    EXPECT_EQ(frame.At(16, 24), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(frame.At(47, 39), frame.At(32, 24));
    const Rgba half = frame.At(40, 30);
    EXPECT_EQ(half[0], 0);
    EXPECT_NEAR(half[1], 128, 1);
    EXPECT_NEAR(half[2], 127, 1);
    EXPECT_EQ(half[3], 255);
    EXPECT_EQ(frame.At(48, 39), kBluePixel);
    EXPECT_EQ(frame.At(47, 40), kBluePixel);
}

// Clip y = +1 is row 0 on a render target as on the window; read-back gives row 0 first, a viewport's y
// counts down from row 0, and a target sampled with v = 0 at the top shows the way it was drawn.
TEST_P(GpuTest, RenderTargetRowZeroIsTheTop) {
    constexpr int kW = 32, kH = 16;
    GpuTexture* target = MakeTarget(kW, kH, false);
    BindTarget(target, kW, kH);
    Gpu_Clear(1, 0, 0, 1);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, 4, kW, kH, 0.5f, kGreen));
    // The upper half of clip space in a viewport 8 across and 6 down from the top.
    Gpu_SetViewport(8, 10, 8, 6);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH / 2, kW, kH, 0.5f, kBlue));
    const Picture picture = Read(target, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgba expected = y < 4                                     ? kGreenPixel
                                  : (x >= 8 && x < 16 && y >= 10 && y < 13) ? kBluePixel
                                                                            : kRedPixel;
            ASSERT_EQ(picture.At(x, y), expected) << x << "," << y;
        }

    std::vector<std::uint8_t> corner(2 * 2 * 4);
    ASSERT_TRUE(Gpu_ReadTexture(target, 15, 11, 2, 2, corner.data()));
    EXPECT_EQ(std::vector<int>(corner.begin(), corner.end()),
              (std::vector<int>{0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255}));
    EXPECT_FALSE(Gpu_ReadTexture(target, 31, 0, 2, 1, corner.data()));

    // The target drawn over the whole window the way a frame is shown: v = 0 at the top.
    ASSERT_TRUE(BindFullTargetQuad());
    BindTarget(nullptr, kWidth, kHeight);
    Gpu_SetTexture(0, target);
    GpuSamplerState point;
    point.min = point.mag = point.mip = GpuFilter::Point;
    Gpu_SetSampler(0, point);
    Gpu_Draw(GpuTopology::TriangleStrip, 4, 0);
    const Picture frame = Read(nullptr, kWidth, kHeight);
    EXPECT_EQ(frame.At(0, 0), kGreenPixel);
    EXPECT_EQ(frame.At(63, 11), kGreenPixel);
    EXPECT_EQ(frame.At(0, 12), kRedPixel);
    EXPECT_EQ(frame.At(16, 30), kBluePixel);
    EXPECT_EQ(frame.At(31, 38), kBluePixel);
    EXPECT_EQ(frame.At(31, 39), kRedPixel);
    EXPECT_EQ(frame.At(32, 38), kRedPixel);
}

// A copy puts the source's top row on the target's top row, on the window as on a render target, whatever
// the scissor, blending and write mask in force, and leaves them in force for the draws after it. Texels
// uploaded to a target and read back come out as they went in.
TEST_P(GpuTest, CopyToTargetKeepsTheRowsAndLeavesTheStates) {
    constexpr int kW = 20, kH = 12;
    GpuTexture* source = MakeTarget(kW, kH, false);
    std::vector<std::uint8_t> texels(size_t(kW) * kH * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = std::uint8_t(i * 7 + i / 4);
    ASSERT_TRUE(Gpu_UpdateTexture(source, 0, 0, 0, kW, kH, texels.data()));
    EXPECT_EQ(Read(source, kW, kH).rgba, texels);
    const auto sourceAt = [&](int x, int y) {
        const std::uint8_t* p = texels.data() + (size_t(y) * kW + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };

    GpuTexture* target = MakeTarget(32, 24, false);
    for (GpuTexture* bound : {target, static_cast<GpuTexture*>(nullptr)}) {
        SCOPED_TRACE(bound ? "target" : "window");
        const int width = bound != nullptr ? 32 : kWidth, height = bound != nullptr ? 24 : kHeight;
        BindTarget(bound, width, height);
        Gpu_SetBlendState(GpuBlendState{});
        Gpu_Clear(0, 0, 0, 1);
        Gpu_SetScissor(0, 0, 2, 2);
        GpuRasterState raster;
        raster.scissor = true;
        Gpu_SetRasterState(raster);
        GpuBlendState blend;
        blend.enable = true;
        blend.writeMask = 1;
        Gpu_SetBlendState(blend);
        ASSERT_TRUE(Gpu_CopyToTarget(source, 4, 2, 16, 10, 9, 5));
        const Picture picture = Read(bound, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool in = x >= 9 && x < 25 && y >= 5 && y < 15;
                Rgba expected = in ? sourceAt(x - 5, y - 3) : kBlackPixel;
                if (bound == nullptr) expected[3] = 255; // the window frame keeps no alpha
                ASSERT_EQ(picture.At(x, y), expected) << x << "," << y;
            }
        // The scissor and write mask still hold: only the red channel of the 2 x 2 corner is drawn.
        DrawColoured(GpuTopology::TriangleList, Rect(0, 0, width, height, width, height, 0.5f, 0xffffffff));
        const Picture after = Read(bound, width, height);
        EXPECT_EQ(after.At(1, 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(after.At(2, 2), kBlackPixel);
        EXPECT_EQ(after.At(9, 5), picture.At(9, 5));
        Gpu_SetRasterState(GpuRasterState{});
        Gpu_SetBlendState(GpuBlendState{});
    }

    // What it refuses, copying nothing: a rectangle leaving the source or the target, the source as its
    // own target, two colour targets, and a source that is no render target.
    BindTarget(target, 32, 24);
    Gpu_Clear(0, 0, 0, 1);
    EXPECT_FALSE(Gpu_CopyToTarget(source, 10, 0, 11, 4, 0, 0));
    EXPECT_FALSE(Gpu_CopyToTarget(source, 0, 0, 4, 4, 30, 0));
    EXPECT_FALSE(Gpu_CopyToTarget(source, 0, 0, 0, 4, 0, 0));
    GpuTexture* pair[] = {target, MakeTarget(32, 24, false)};
    Gpu_SetRenderTargets(pair, 2, nullptr);
    EXPECT_FALSE(Gpu_CopyToTarget(source, 0, 0, 4, 4, 0, 0));
    BindTarget(source, kW, kH);
    EXPECT_FALSE(Gpu_CopyToTarget(source, 0, 0, 4, 4, 8, 0));
    GpuTextureDesc plain;
    plain.width = 4, plain.height = 4;
    GpuTexture* sampled = MakeTexture(plain);
    BindTarget(target, 32, 24);
    EXPECT_FALSE(Gpu_CopyToTarget(sampled, 0, 0, 4, 4, 0, 0));
    ExpectRect(Read(target, 32, 24), 0, 0, 0, 0, {}, kBlackPixel);
}

// A target's depth buffer keeps what a tested draw wrote while draws without tests go on and the target is
// bound again, and the stencil likewise.
TEST_P(GpuTest, DepthAndStencilKeepAcrossDrawsThatDoNotTestThem) {
    constexpr int kW = 16, kH = 12;
    GpuTexture* target = MakeTarget(kW, kH, true);
    BindTarget(target, kW, kH);
    Gpu_Clear(0, 0, 0, 1);
    Gpu_ClearDepthStencil(1.0f, 0);
    GpuDepthStencilState write;
    write.depthTest = write.depthWrite = write.stencil = true;
    write.depthFunc = GpuCompare::Always;
    write.pass = GpuStencilOp::Replace;
    Gpu_SetDepthStencilState(write, 7);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, 8, kH, kW, kH, 0.2f, kRed));
    Gpu_SetDepthStencilState(GpuDepthStencilState{}, 0);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH, kW, kH, 0.9f, kGreen));
    BindTarget(nullptr, kWidth, kHeight);
    BindTarget(target, kW, kH);

    GpuDepthStencilState depth;
    depth.depthTest = true;
    Gpu_SetDepthStencilState(depth, 0);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH, kW, kH, 0.5f, kBlue));
    ExpectRect(Read(target, kW, kH), 8, 0, kW, kH, kBluePixel, kGreenPixel);
    GpuDepthStencilState stencil;
    stencil.stencil = true;
    stencil.stencilFunc = GpuCompare::Equal;
    Gpu_SetDepthStencilState(stencil, 7);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH, kW, kH, 0.5f, kRed));
    ExpectRect(Read(target, kW, kH), 0, 0, 8, kH, kRedPixel, kBluePixel);
    Gpu_SetDepthStencilState(GpuDepthStencilState{}, 0);
}

// Culling goes by the winding seen on the target with row 0 at the top, on the window and on a target.
TEST_P(GpuTest, CullingFollowsTheWindingOnScreen) {
    GpuTexture* target = MakeTarget(16, 8, false);
    struct Case {
        GpuCull cull;
        Rgba left, right; // the left half is clockwise, the right half counter-clockwise
    } const cases[] = {
        {GpuCull::None, kRedPixel, kGreenPixel},
        {GpuCull::Clockwise, kBlackPixel, kGreenPixel},
        {GpuCull::CounterClockwise, kRedPixel, kBlackPixel},
    };
    for (GpuTexture* bound : {target, static_cast<GpuTexture*>(nullptr)}) {
        const int width = bound != nullptr ? 16 : kWidth, height = bound != nullptr ? 8 : kHeight;
        BindTarget(bound, width, height);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (bound ? "target" : "window") << " cull " << int(c.cull));
            GpuRasterState raster;
            raster.cull = c.cull;
            Gpu_SetRasterState(raster);
            Gpu_Clear(0, 0, 0, 1);
            std::vector<ColourVertex> vertices =
                Rect(0, 0, width / 2, height, width, height, 0.5f, kRed, true);
            const std::vector<ColourVertex> right =
                Rect(width / 2, 0, width, height, width, height, 0.5f, kGreen, false);
            vertices.insert(vertices.end(), right.begin(), right.end());
            DrawColoured(GpuTopology::TriangleList, vertices);
            const Picture picture = Read(bound, width, height);
            EXPECT_EQ(picture.At(1, 1), c.left);
            EXPECT_EQ(picture.At(width - 2, height - 2), c.right);
        }
    }
}

// Depth runs 0..1: cleared to 0.5, a Less test passes z = 0.25 and fails z = 0.75, and z = -0.25 lies in
// front of the near plane and is clipped (GL's own -1..1 range would fail the first and draw the last).
TEST_P(GpuTest, DepthTestUsesTheZeroToOneRange) {
    GpuTexture* target = MakeTarget(24, 8, true);
    for (GpuTexture* bound : {target, static_cast<GpuTexture*>(nullptr)}) {
        SCOPED_TRACE(bound ? "target" : "window");
        const int width = bound != nullptr ? 24 : kWidth, height = bound != nullptr ? 8 : kHeight;
        const int third = width / 3;
        BindTarget(bound, width, height);
        GpuDepthStencilState depth;
        depth.depthTest = true, depth.depthWrite = true, depth.depthFunc = GpuCompare::Less;
        Gpu_SetDepthStencilState(depth, 0);
        Gpu_Clear(0, 0, 0, 1);
        Gpu_ClearDepthStencil(0.5f, 0);
        std::vector<ColourVertex> vertices = Rect(0, 0, third, height, width, height, 0.25f, kRed);
        for (const ColourVertex& v : Rect(third, 0, 2 * third, height, width, height, 0.75f, kGreen))
            vertices.push_back(v);
        for (const ColourVertex& v : Rect(2 * third, 0, width, height, width, height, -0.25f, kGreen))
            vertices.push_back(v);
        DrawColoured(GpuTopology::TriangleList, vertices);
        ExpectRect(Read(bound, width, height), 0, 0, third, height, kRedPixel, kBlackPixel);

        // The red third now holds depth 0.25: a rectangle over everything at 0.3 shows where 0.5 was.
        DrawColoured(GpuTopology::TriangleList, Rect(0, 0, width, height, width, height, 0.3f, kBlue));
        ExpectRect(Read(bound, width, height), 0, 0, third, height, kRedPixel, kBluePixel);
        Gpu_SetDepthStencilState(GpuDepthStencilState{}, 0);
    }
}

// With the scissor on, draws stay inside its rectangle (y counted from the top) on the window and on a
// target; clears fill everything whatever the scissor and the write masks.
TEST_P(GpuTest, ScissorClipsDrawsButNotClears) {
    GpuTexture* target = MakeTarget(16, 12, false);
    for (GpuTexture* bound : {target, static_cast<GpuTexture*>(nullptr)}) {
        SCOPED_TRACE(bound ? "target" : "window");
        const int width = bound != nullptr ? 16 : kWidth, height = bound != nullptr ? 12 : kHeight;
        BindTarget(bound, width, height);
        Gpu_Clear(0, 0, 0, 1);
        Gpu_SetScissor(3, 2, 5, 4);
        GpuRasterState raster;
        raster.scissor = true;
        Gpu_SetRasterState(raster);
        DrawColoured(GpuTopology::TriangleList, Rect(0, 0, width, height, width, height, 0.5f, kRed));
        ExpectRect(Read(bound, width, height), 3, 2, 8, 6, kRedPixel, kBlackPixel);

        GpuBlendState noWrites;
        noWrites.writeMask = 0;
        Gpu_SetBlendState(noWrites);
        Gpu_Clear(0, 1, 0, 1);
        ExpectRect(Read(bound, width, height), 0, 0, 0, 0, {}, kGreenPixel);
        DrawColoured(GpuTopology::TriangleList, Rect(0, 0, width, height, width, height, 0.5f, kRed));
        ExpectRect(Read(bound, width, height), 0, 0, 0, 0, {}, kGreenPixel);
        Gpu_SetBlendState(GpuBlendState{});
        Gpu_SetRasterState(GpuRasterState{});
    }
}

// Rectangles of any integers reach GL as it takes them: an inverted scissor clips everything away
// (GL would refuse it and keep the last one), one at the integers' ends does not overflow the window
// frame's flipped rows, and a huge viewport still draws where it covers the frame.
TEST_P(GpuTest, ViewportAndScissorTakeAnyIntegers) {
    GpuTexture* target = MakeTarget(16, 12, false);
    const GlFunctions& gl = Gpu_Device().gl;
    for (GpuTexture* bound : {target, static_cast<GpuTexture*>(nullptr)}) {
        SCOPED_TRACE(bound ? "target" : "window");
        const int width = bound != nullptr ? 16 : kWidth, height = bound != nullptr ? 12 : kHeight;
        BindTarget(bound, width, height);
        GpuRasterState raster;
        raster.scissor = true;
        Gpu_SetRasterState(raster);
        const struct {
            int x, y, width, height;
            int left, top, right, bottom; // drawn
        } scissors[] = {
            {3, 2, -5, 4, 0, 0, 0, 0},
            {3, 2, 5, -4, 0, 0, 0, 0},
            {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 0, 0},
            {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0, 0},
            {-2000000000, 2, 2000000008, 4, 0, 2, 8, 6},
            {40000, 40000, 100, 100, 0, 0, 0, 0},
            {3, -1000000000, 5, 2000000000, 3, 0, 8, height},
        };
        for (const auto& c : scissors) {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                         std::to_string(c.height));
            Gpu_SetViewport(0, 0, width, height);
            Gpu_Clear(0, 0, 0, 1);
            Gpu_SetScissor(1, 1, 2, 2);
            Gpu_ClearGlErrors(gl);
            Gpu_SetScissor(c.x, c.y, c.width, c.height);
            EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
            DrawColoured(GpuTopology::TriangleList, Rect(0, 0, width, height, width, height, 0.5f, kRed));
            ExpectRect(Read(bound, width, height), c.left, c.top, c.right, c.bottom, kRedPixel, kBlackPixel);
        }
        Gpu_SetScissor(0, 0, width, height);
        Gpu_Clear(0, 0, 0, 1);
        Gpu_ClearGlErrors(gl);
        Gpu_SetViewport(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        Gpu_SetViewport(0, 0, -width, height);
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        DrawColoured(GpuTopology::TriangleList, Rect(0, 0, width, height, width, height, 0.5f, kRed));
        ExpectRect(Read(bound, width, height), 0, 0, 0, 0, kRedPixel, kBlackPixel);
        Gpu_SetViewport(0, 0, width, height);
        Gpu_SetRasterState(GpuRasterState{});
    }
}

// Sampler levels of detail reach GL as numbers it defines: NaN limits open, the bias held to its range.
TEST_P(GpuTest, SamplerLevelsOfDetailAreHeldToNumbersGlDefines) {
    const GpuDevice& d = Gpu_Device();
    const float nan = std::nanf("");
    const struct {
        float minLod, maxLod, bias;
        float shownMin, shownMax, shownBias;
    } rows[] = {
        {nan, nan, nan, -FLT_MAX, FLT_MAX, 0.0f},
        {-2.0f, 3.0f, 1e30f, -2.0f, 3.0f, 15.99f},
        {0.0f, FLT_MAX, -HUGE_VALF, 0.0f, FLT_MAX, -16.0f},
    };
    for (const auto& row : rows) {
        GpuSamplerState state;
        state.minLod = row.minLod, state.maxLod = row.maxLod, state.mipBias = row.bias;
        Gpu_SetSampler(1, state);
        float shown[3] = {};
        d.gl.GetSamplerParameterfv(d.samplers[1], GL_TEXTURE_MIN_LOD, &shown[0]);
        d.gl.GetSamplerParameterfv(d.samplers[1], GL_TEXTURE_MAX_LOD, &shown[1]);
        d.gl.GetSamplerParameterfv(d.samplers[1], GL_TEXTURE_LOD_BIAS, &shown[2]);
        EXPECT_EQ(shown[0], row.shownMin) << row.minLod;
        EXPECT_EQ(shown[1], row.shownMax) << row.maxLod;
        EXPECT_EQ(shown[2], row.shownBias) << row.bias;
    }
    Gpu_SetSampler(1, GpuSamplerState{});
}

// Depth and stencil clears fill the buffer although the state in force writes neither and scissors.
TEST_P(GpuTest, DepthStencilClearIgnoresWriteMasks) {
    constexpr int kW = 8, kH = 8;
    GpuTexture* target = MakeTarget(kW, kH, true);
    BindTarget(target, kW, kH);
    GpuDepthStencilState masked;
    masked.depthTest = true, masked.depthWrite = false;
    masked.stencil = true, masked.stencilWriteMask = 0;
    Gpu_SetDepthStencilState(masked, 0);
    GpuRasterState raster;
    raster.scissor = true;
    Gpu_SetRasterState(raster);
    Gpu_SetScissor(2, 2, 2, 2);
    Gpu_Clear(0, 0, 0, 1);
    Gpu_ClearDepthStencil(0.5f, 7);
    Gpu_SetRasterState(GpuRasterState{});

    // Passes only where depth is 0.5 (z = 0.25 is nearer) and stencil is 7.
    GpuDepthStencilState test;
    test.depthTest = true, test.depthFunc = GpuCompare::Less;
    test.stencil = true, test.stencilFunc = GpuCompare::Equal;
    Gpu_SetDepthStencilState(test, 7);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH, kW, kH, 0.25f, kRed));
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH, kW, kH, 0.75f, kGreen));
    Gpu_SetDepthStencilState(test, 6);
    DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH, kW, kH, 0.25f, kBlue));
    ExpectRect(Read(target, kW, kH), 0, 0, 0, 0, {}, kRedPixel);
}

// A depth-stencil clear reaches the buffer only when a draw tests depth or stencil there: draws without
// either leave it recorded (and count no fill), and the first draw that tests sees the cleared values.
TEST_P(GpuTest, DepthStencilClearWaitsForTheFirstDrawThatTestsIt) {
    constexpr int kW = 8, kH = 8;
    GpuTexture* target = MakeTarget(kW, kH, true);
    struct Case {
        const char* name;
        bool depthTest, stencil;
        std::uint8_t stencilValue;
    };
    for (const Case& c : {Case{"depth", true, false, 7}, Case{"stencil", false, true, 3}}) {
        SCOPED_TRACE(c.name);
        BindTarget(target, kW, kH);
        Gpu_Clear(0, 0, 0, 1);
        Gpu_ClearDepthStencil(0.5f, c.stencilValue);
        const std::uint64_t before = Gpu_DepthStencilClearsIssued();
        GpuDepthStencilState untested;
        untested.depthWrite = true, untested.stencilWriteMask = 0xff;
        Gpu_SetDepthStencilState(untested, 0);
        DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW, kH, kW, kH, 0.25f, kGreen));
        EXPECT_EQ(Gpu_DepthStencilClearsIssued(), before) << "a draw that tests neither";

        // Passes only where the depth is 0.5 (z = 0.25 is nearer), or where the stencil is the cleared one.
        GpuDepthStencilState test;
        test.depthTest = c.depthTest, test.depthFunc = GpuCompare::Less;
        test.stencil = c.stencil, test.stencilFunc = GpuCompare::Equal;
        Gpu_SetDepthStencilState(test, c.stencilValue);
        DrawColoured(GpuTopology::TriangleList, Rect(0, 0, kW / 2, kH, kW, kH, 0.25f, kRed));
        EXPECT_EQ(Gpu_DepthStencilClearsIssued(), before + 1);
        DrawColoured(GpuTopology::TriangleList, Rect(kW / 2, 0, kW, kH, kW, kH, 0.25f, kBlue));
        EXPECT_EQ(Gpu_DepthStencilClearsIssued(), before + 1) << "filled once";
        Picture picture = Read(target, kW, kH);
        EXPECT_EQ(picture.At(0, 0), kRedPixel);
        EXPECT_EQ(picture.At(kW - 1, kH - 1), kBluePixel);
        Gpu_SetDepthStencilState(GpuDepthStencilState{}, 0);
    }
}

// Each depth-stencil buffer keeps its own recorded clear across target changes: a clear of one target, of
// the window and of another, then draws into each in turn, see each one's own depth.
TEST_P(GpuTest, RecordedClearsStayWithTheirOwnBuffers) {
    constexpr int kW = 8, kH = 8;
    GpuTexture* near = MakeTarget(kW, kH, true);
    GpuTexture* far = MakeTarget(kW, kH, true);
    struct Case {
        GpuTexture* target;
        float depth;
        const char* name;
    };
    const Case cases[] = {{near, 0.2f, "near target"}, {nullptr, 0.6f, "window"}, {far, 0.9f, "far target"}};
    for (const Case& c : cases) {
        BindTarget(c.target, c.target ? kW : kWidth, c.target ? kH : kHeight);
        Gpu_Clear(0, 0, 0, 1);
        Gpu_ClearDepthStencil(c.depth, 0);
    }
    GpuDepthStencilState test;
    test.depthTest = true, test.depthFunc = GpuCompare::Less;
    Gpu_SetDepthStencilState(test, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = c.target ? kW : kWidth, height = c.target ? kH : kHeight;
        BindTarget(c.target, width, height);
        // Strips at z = 0.1, 0.5 and 0.8: those nearer than the cleared depth show.
        std::vector<ColourVertex> vertices;
        const float depths[] = {0.1f, 0.5f, 0.8f};
        for (int i = 0; i < 3; ++i)
            for (const ColourVertex& v : Rect(0, i * height / 3, width, (i + 1) * height / 3, width, height,
                                              depths[i], kRed))
                vertices.push_back(v);
        DrawColoured(GpuTopology::TriangleList, vertices);
        const Picture picture = Read(c.target, width, height);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(picture.At(0, i * height / 3), depths[i] < c.depth ? kRedPixel : kBlackPixel)
                << "strip at " << depths[i];
    }
    Gpu_SetDepthStencilState(GpuDepthStencilState{}, 0);
}

// A dynamic buffer rewritten with discard between two draws: the first draw keeps the vertices it was
// issued with. A no-overwrite map then appends behind them and is drawn from its byte offset.
TEST_P(GpuTest, MappedBufferRewritesBetweenDraws) {
    constexpr int kW = 24, kH = 8;
    GpuTexture* target = MakeTarget(kW, kH, false);
    BindTarget(target, kW, kH);
    Gpu_Clear(0, 0, 0, 1);
    constexpr size_t kQuadBytes = 6 * sizeof(ColourVertex);
    GpuBuffer* buffer = MakeBuffer(4 * kQuadBytes, GpuBufferUsage::Dynamic, nullptr);
    Gpu_SetShader(colourShader_);

    const std::vector<ColourVertex> quads[] = {
        Rect(0, 0, 8, kH, kW, kH, 0.5f, kRed),
        Rect(8, 0, 16, kH, kW, kH, 0.5f, kGreen),
        Rect(16, 0, 24, kH, kW, kH, 0.5f, kBlue),
    };
    for (int i = 0; i < 2; ++i) {
        void* memory = Gpu_MapBuffer(buffer, GpuMapMode::Discard, 0, kQuadBytes);
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, quads[i].data(), kQuadBytes);
        Gpu_UnmapBuffer(buffer);
        Gpu_SetVertexBuffer(buffer, 0, colourLayout_);
        Gpu_Draw(GpuTopology::TriangleList, 6, 0);
    }
    void* memory = Gpu_MapBuffer(buffer, GpuMapMode::NoOverwrite, kQuadBytes, kQuadBytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Gpu_MapBuffer(buffer, GpuMapMode::NoOverwrite, 0, 1), nullptr); // mapped already
    std::memcpy(memory, quads[2].data(), kQuadBytes);
    Gpu_UnmapBuffer(buffer);
    Gpu_SetVertexBuffer(buffer, kQuadBytes, colourLayout_);
    Gpu_Draw(GpuTopology::TriangleList, 6, 0);
    EXPECT_EQ(Gpu_MapBuffer(buffer, GpuMapMode::Discard, 3 * kQuadBytes, kQuadBytes + 1), nullptr);

    const Picture picture = Read(target, kW, kH);
    for (int x = 0; x < kW; ++x)
        for (int y = 0; y < kH; ++y)
            ASSERT_EQ(picture.At(x, y), x < 8    ? kRedPixel
                                        : x < 16 ? kGreenPixel
                                                 : kBluePixel)
                << x << "," << y;
}

// Draws past the point where the device hands its work to the driver (every 32,768 vertices) land in
// the order they were made: full-target quads in turn red, green and blue, 36,000 vertices in all, and
// a red strip after them.
TEST_P(GpuTest, DrawsKeepTheirOrderAcrossTheHandOverToTheDriver) {
    constexpr int kW = 24, kH = 8;
    GpuTexture* target = MakeTarget(kW, kH, false);
    BindTarget(target, kW, kH);
    Gpu_Clear(0, 0, 0, 1);
    std::vector<ColourVertex> vertices;
    for (std::uint32_t colour : {kRed, kGreen, kBlue}) {
        const std::vector<ColourVertex> quad = Rect(0, 0, kW, kH, kW, kH, 0.5f, colour);
        vertices.insert(vertices.end(), quad.begin(), quad.end());
    }
    const std::vector<ColourVertex> strip = Rect(0, 0, 8, kH, kW, kH, 0.5f, kRed);
    vertices.insert(vertices.end(), strip.begin(), strip.end());
    Gpu_SetShader(colourShader_);
    Gpu_SetVertexBuffer(MakeBuffer(vertices.size() * sizeof(ColourVertex), GpuBufferUsage::Static,
                                   vertices.data()),
                        0, colourLayout_);
    for (int i = 0; i < 6000; ++i)
        Gpu_Draw(GpuTopology::TriangleList, 6, 6 * (i % 3));
    Gpu_Draw(GpuTopology::TriangleList, 6, 18);
    ExpectRect(Read(target, kW, kH), 0, 0, 8, kH, kRedPixel, kBluePixel);
}

// Points light the pixel whose centre they sit on; a line lights the pixels it runs through.
TEST_P(GpuTest, PointsAndLinesLightTheirPixels) {
    constexpr int kW = 8, kH = 8;
    GpuTexture* target = MakeTarget(kW, kH, false);
    BindTarget(target, kW, kH);
    Gpu_Clear(0, 0, 0, 1);
    auto centre = [](int x, int y, std::uint32_t colour) {
        return ColourVertex{-1.0f + (2.0f * x + 1.0f) / kW, 1.0f - (2.0f * y + 1.0f) / kH, 0.5f, colour};
    };
    DrawColoured(GpuTopology::PointList, {centre(1, 0, kRed), centre(6, 2, kRed), centre(0, 7, kRed)});
    DrawColoured(GpuTopology::LineStrip, {centre(1, 5, kGreen), centre(5, 5, kGreen), centre(5, 1, kGreen)});
    const Picture picture = Read(target, kW, kH);
    EXPECT_EQ(picture.At(1, 0), kRedPixel);
    EXPECT_EQ(picture.At(6, 2), kRedPixel);
    EXPECT_EQ(picture.At(0, 7), kRedPixel);
    EXPECT_EQ(picture.At(0, 0), kBlackPixel);
    for (int x = 2; x <= 4; ++x)
        EXPECT_EQ(picture.At(x, 5), kGreenPixel) << x;
    for (int y = 2; y <= 4; ++y)
        EXPECT_EQ(picture.At(5, y), kGreenPixel) << y;
    EXPECT_EQ(picture.At(3, 4), kBlackPixel);
    EXPECT_EQ(picture.At(3, 6), kBlackPixel);
    int lit = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            lit += picture.At(x, y) != kBlackPixel;
    EXPECT_LE(lit, 3 + 9); // three points, at most the nine pixels the two lines run through
}

// Each format reads back the bytes uploaded, and samples as the shader expects: the one-texel texture
// drawn into a 1x1 RGBA8 target gives the expected red, green, blue, alpha bytes.
TEST_P(GpuTest, TextureFormatsUploadSampleAndReadBack) {
    struct Case {
        GpuFormat format;
        std::vector<std::uint8_t> texel;
        Rgba sampled;
    };
    const auto floats = [](std::initializer_list<float> values) {
        std::vector<std::uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), std::data(values), bytes.size());
        return bytes;
    };
    const Case cases[] = {
        {GpuFormat::RGBA8, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {GpuFormat::R8, {200}, {200, 0, 0, 255}},
        {GpuFormat::RG8, {10, 20}, {10, 20, 0, 255}},
        {GpuFormat::B4G4R4A4, {0x21, 0x43}, {51, 34, 17, 68}}, // blue 1, green 2, red 3, alpha 4
        {GpuFormat::R16F, {0x00, 0x3c}, {255, 0, 0, 255}},     // 1.0
        {GpuFormat::RGBA16F, {0, 0x3c, 0, 0, 0, 0x3c, 0, 0x3c}, {255, 0, 255, 255}}, // 1, 0, 1, 1
        {GpuFormat::R32F, floats({0.2f}), {51, 0, 0, 255}},
        {GpuFormat::RGBA32F, floats({0.2f, 0.4f, 0.6f, 1.0f}), {51, 102, 153, 255}},
    };
    ASSERT_TRUE(BindFullTargetQuad());
    GpuTexture* target = MakeTarget(1, 1, false);
    BindTarget(target, 1, 1);

    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        ASSERT_EQ(Gpu_BytesPerTexel(c.format), int(c.texel.size()));
        GpuTextureDesc desc;
        desc.width = 1, desc.height = 1, desc.format = c.format;
        GpuTexture* texture = MakeTexture(desc);
        ASSERT_TRUE(Gpu_UpdateTexture(texture, 0, 0, 0, 1, 1, c.texel.data()));
        std::vector<std::uint8_t> back(c.texel.size());
        ASSERT_TRUE(Gpu_ReadTexture(texture, 0, 0, 1, 1, back.data()));
        EXPECT_EQ(back, c.texel);
        Gpu_SetTexture(0, texture);
        Gpu_Draw(GpuTopology::TriangleStrip, 4, 0);
        EXPECT_EQ(Read(target, 1, 1).At(0, 0), c.sampled);
    }

    // Mip levels: a 4x2 texture whose level 1 (2x1) and level 2 (1x1) have colours of their own, sampled
    // with the level of detail held at 2.
    GpuTextureDesc desc;
    desc.width = 4, desc.height = 2, desc.levels = 3;
    GpuTexture* mipped = MakeTexture(desc);
    const std::vector<std::uint8_t> level0(4 * 2 * 4, 255), level1(2 * 4, 128), level2{1, 2, 3, 4};
    ASSERT_TRUE(Gpu_UpdateTexture(mipped, 0, 0, 0, 4, 2, level0.data()));
    ASSERT_TRUE(Gpu_UpdateTexture(mipped, 1, 0, 0, 2, 1, level1.data()));
    ASSERT_TRUE(Gpu_UpdateTexture(mipped, 2, 0, 0, 1, 1, level2.data()));
    EXPECT_FALSE(Gpu_UpdateTexture(mipped, 3, 0, 0, 1, 1, level2.data()));
    GpuSamplerState lod;
    lod.minLod = 2.0f;
    Gpu_SetSampler(0, lod);
    Gpu_SetTexture(0, mipped);
    Gpu_Draw(GpuTopology::TriangleStrip, 4, 0);
    EXPECT_EQ(Read(target, 1, 1).At(0, 0), (Rgba{1, 2, 3, 4}));

    desc.levels = 4; // more than a 4x2 texture has
    EXPECT_EQ(Gpu_CreateTexture(desc), nullptr);
}

// A compile error names its stage and the line of the source as given (the wrapper keeps the numbering);
// the reflection lists inputs, default-block uniforms and block members with their std140 offsets.
TEST_P(GpuTest, ShaderReportsErrorsAndReflectsItsInterface) {
    GpuShaderStage stage = GpuShaderStage::Link;
    std::string error;
    const char* badVertex = "#version 330 core\nin vec3 position;\nvoid main() { gl_Position = nonsense; }\n";
    EXPECT_EQ(Gpu_CreateShader(badVertex, kColourFragment, &stage, &error), nullptr);
    EXPECT_EQ(stage, GpuShaderStage::Vertex);
    EXPECT_NE(error.find("0:3("), std::string::npos) << error;
    EXPECT_EQ(Gpu_CreateShader(kColourVertex, "#version 330 core\nvoid main() { x; }\n", &stage, &error),
              nullptr);
    EXPECT_EQ(stage, GpuShaderStage::Fragment);

    const char* vertex = R"(#version 330 core
in vec3 position;
in uvec4 bones;
uniform float weights[3];
uniform mat4 world;
layout(std140) uniform Lights { vec4 colours[2]; float range; mat4 view; };
flat out uvec4 picked;
void main() {
    picked = bones;
    gl_Position = view * world * vec4(position * (weights[0] + weights[2]) * range, 1.0) + colours[1];
}
)";
    const char* fragment = R"(#version 330 core
flat in uvec4 picked;
out vec4 fragColour;
void main() { fragColour = vec4(picked); }
)";
    GpuShader* shader = MakeShader(vertex, fragment);
    ASSERT_NE(shader, nullptr);
    const GpuShaderInfo& info = Gpu_GetShaderInfo(shader);
    ASSERT_EQ(info.inputs.size(), 2u);
    const GpuShaderInput& bones = info.inputs[info.inputs[0].name == "bones" ? 0 : 1];
    EXPECT_EQ(bones.name, "bones");
    EXPECT_EQ(bones.type, GpuValueType::UInt);
    EXPECT_EQ(bones.components, 4);

    ASSERT_EQ(info.blocks.size(), 1u);
    EXPECT_EQ(info.blocks[0].name, "Lights");
    EXPECT_EQ(info.blocks[0].size, 32 + 16 + 64);
    ASSERT_EQ(info.uniforms.size(), 5u); // the wrapper's own uniform is not listed
    const GpuShaderUniform& colours = info.uniforms[UniformHandle(shader, "colours")];
    EXPECT_EQ(colours.block, 0);
    EXPECT_EQ(colours.arraySize, 2);
    EXPECT_EQ(colours.offset, 0);
    EXPECT_EQ(colours.arrayStride, 16);
    EXPECT_EQ(info.uniforms[UniformHandle(shader, "range")].offset, 32);
    const GpuShaderUniform& view = info.uniforms[UniformHandle(shader, "view")];
    EXPECT_EQ(view.offset, 48);
    EXPECT_EQ(view.matrixStride, 16);
    EXPECT_EQ(view.columns, 4);
    EXPECT_EQ(view.rows, 4);
    const int weights = UniformHandle(shader, "weights");
    EXPECT_EQ(info.uniforms[weights].block, -1);
    EXPECT_EQ(info.uniforms[weights].arraySize, 3);

    const float values[3] = {1, 2, 3};
    EXPECT_TRUE(Gpu_SetShaderUniform(shader, weights, values, sizeof values));
    EXPECT_FALSE(Gpu_SetShaderUniform(shader, weights, values, 2));
    EXPECT_FALSE(Gpu_SetShaderUniform(shader, UniformHandle(shader, "range"), values, 4)); // in a block
    EXPECT_FALSE(Gpu_SetShaderUniform(shader, 99, values, 4));
}

} // namespace
