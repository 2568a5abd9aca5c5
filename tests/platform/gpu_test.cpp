/*
 * Checks the GPU layer against exact pixels: it draws into a 64 x 64 window, reads the frame back
 * and compares colours. The fixture opens the window, starts the GPU layer on it, and takes the
 * two down in the opposite order. A test draws, calls ReadFrame to copy the frame into pixels_,
 * then looks colours up with Pixel, which therefore sees the last frame read and not what was
 * drawn since.
 */
#include "platform/gpu.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<int, 4>;

class GpuTest : public ::testing::Test {
  protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        std::string error;
        window_ = PlatformWindow_Open("gpu test", kSize, kSize, &error);
        ASSERT_NE(window_, nullptr) << error;
        ASSERT_TRUE(Gpu_Init(window_, &error)) << error;
    }
    void TearDown() override {
        // GoogleTest runs TearDown also after an ASSERT in SetUp has failed, so window_ may still
        // be null here.
        Gpu_Shutdown();
        PlatformWindow_Close(window_);
    }

    void ReadFrame() {
        Gpu_ReadFrame(window_, &width_, &height_, &pixels_);
        ASSERT_EQ(width_, kSize);
        ASSERT_EQ(height_, kSize);
        ASSERT_EQ(pixels_.size(), size_t(kSize) * kSize * 4);
    }
    // Needs a ReadFrame before it. Rows are packed without padding, 4 bytes a pixel: Pixel(1, 1)
    // starts at byte (1 x 64 + 1) x 4 = 260.
    Rgba Pixel(int x, int y) const {
        const std::uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    PlatformWindow* window_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Returns the shader even when it does not compile: ADD_FAILURE marks the test as failed without
// leaving a function that has to return a value.
GLuint CompileShader(const GlFunctions& gl, GLenum type, const char* source) {
    GLuint shader = gl.CreateShader(type);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << "shader: " << log;
    }
    return shader;
}

GLuint LinkTexturedProgram(const GlFunctions& gl) {
    const char* vertex = R"(#version 330 core
        layout(location = 0) in vec2 position;
        layout(location = 1) in vec2 uv;
        out vec2 texCoord;
        void main() { texCoord = uv; gl_Position = vec4(position, 0.0, 1.0); })";
    const char* fragment = R"(#version 330 core
        in vec2 texCoord;
        uniform sampler2D image;
        out vec4 colour;
        void main() { colour = texture(image, texCoord); })";
    GLuint vs = CompileShader(gl, GL_VERTEX_SHADER, vertex);
    GLuint fs = CompileShader(gl, GL_FRAGMENT_SHADER, fragment);
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    // A shader that is still attached is only marked for deletion, so the program keeps both until
    // it is deleted itself.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    return program;
}

// A channel of 0.2 is stored as 0.2 x 255 = 51. One even colour cannot show the order of the rows;
// the textured quad below does.
TEST_F(GpuTest, ClearFillsTheWholeFrameReadTopDown) {
    Gpu_Clear(0.0f, 0.2f, 1.0f, 1.0f);
    ReadFrame();
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            ASSERT_EQ(Pixel(x, y), (Rgba{0, 51, 255, 255})) << x << "," << y;
    Gpu_Present(window_);
    Gpu_Clear(1.0f, 0.0f, 0.0f, 1.0f);
    ReadFrame();
    EXPECT_EQ(Pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Gpu_GL().GetError(), GL_NO_ERROR);
}

// A 2x2 texture over the middle half of the frame, alpha-blended onto a blue clear: an opaque red and
// an opaque white texel replace the background, a transparent one leaves it, a half one mixes.
TEST_F(GpuTest, AlphaBlendedTexturedQuadGivesExactPixels) {
    const GlFunctions& gl = Gpu_GL();
    const std::uint8_t texels[] = {
        255, 0,   0,   255, /**/ 0, 255, 0, 0,   // top row: opaque red, transparent green
        255, 255, 255, 255, /**/ 0, 255, 0, 128, // bottom row: opaque white, half green
    };
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter reads mipmaps. With level 0 alone the texture would be
    // incomplete and would not give its texels; nearest also keeps neighbouring texels from
    // mixing.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // x, y in clip space; u, v with v = 0 at the texture's first row, placed at the top of the frame.
    const float quad[] = {-0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 1, 0, -0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 1, 1};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // Each vertex is 4 floats, so the stride is 16 bytes: the position at byte 0, the texture
    // coordinate at byte 8.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                           reinterpret_cast<const void*>(2 * sizeof(float)));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);

    GLuint program = LinkTexturedProgram(gl);
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "image"), 0);

    gl.Viewport(0, 0, kSize, kSize);
    Gpu_Clear(0.0f, 0.0f, 1.0f, 1.0f);
    gl.Enable(GL_BLEND);
    // Alpha has its own source factor: the half texel gives 128 + 255 x 127/255 = 255, so the
    // frame stays opaque.
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.Disable(GL_BLEND);
    EXPECT_EQ(gl.GetError(), GL_NO_ERROR);
    ReadFrame();

    // Clip -0.5 to 0.5 covers pixels 16 to 47 on both axes, split between the texels at 32.
    // Pixel(24, 24) has u = v = 8.5/32, the red texel.
    const Rgba blue{0, 0, 255, 255};
    EXPECT_EQ(Pixel(4, 4), blue);
    EXPECT_EQ(Pixel(15, 32), blue); // just left of the quad
    EXPECT_EQ(Pixel(60, 60), blue);
    EXPECT_EQ(Pixel(24, 24), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(16, 16), (Rgba{255, 0, 0, 255})); // the quad's first pixel
    EXPECT_EQ(Pixel(40, 24), blue);
    EXPECT_EQ(Pixel(24, 40), (Rgba{255, 255, 255, 255}));
    // Half green over blue: green 255 x 128/255 = 128, blue 255 x 127/255 = 127, each with 1 of
    // slack for rounding.
    Rgba half = Pixel(40, 40);
    EXPECT_EQ(half[0], 0);
    EXPECT_NEAR(half[1], 128, 1);
    EXPECT_NEAR(half[2], 127, 1);
    EXPECT_EQ(half[3], 255);

    gl.DeleteProgram(program);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteTextures(1, &texture);
}

} // namespace
