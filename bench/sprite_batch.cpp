// Sprites per second through the vertex batcher: N moving, rotated, alpha-blended 32x32 textured quads
// in a 1920x1080 offscreen window, one engine draw call (a reserved quad of the batcher) each, cleared
// and presented every frame. The peer is LÖVE drawing the same scene with love.graphics.draw per sprite
// (bench/love_sprites), run as a child process on the same offscreen driver; it is skipped with a line
// saying so when `love` is not installed.
#include "gfx/builtin_shaders.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/matrix_state.h"
#include "gfx/state_objects.h"
#include "gfx/texture_stages.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

#include "bench_device.h"
#include "love_peer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct SpriteVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

struct Sprites {
    std::vector<float> x, y, vx, vy, angle;
    explicit Sprites(int n) : x(n), y(n), vx(n), vy(n), angle(n) {
        for (int i = 0; i < n; ++i) {
            const int k = i + 1;
            x[i] = float((k * 37) % kWidth), y[i] = float((k * 53) % kHeight);
            vx[i] = float(k % 7 - 3), vy[i] = float(k % 5 - 2), angle[i] = k * 0.1f;
        }
    }
    void Move() {
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = std::fmod(x[i] + vx[i] + kWidth, float(kWidth));
            y[i] = std::fmod(y[i] + vy[i] + kHeight, float(kHeight));
            angle[i] += 0.01f;
        }
    }
};

// The engine's sprite blit: a 32x32 quad about its centre, rotated, with one colour.
void DrawSprite(DeviceTexture* texture, float x, float y, float angle, uint32_t colour) {
    auto* v = static_cast<SpriteVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6));
    const float c = std::cos(angle) * 16.0f, s = std::sin(angle) * 16.0f;
    const SpriteVertex topLeft{0, 0, colour, x - c + s, y - s - c, 0},
        topRight{1, 0, colour, x + c + s, y + s - c, 0};
    const SpriteVertex bottomLeft{0, 1, colour, x - c - s, y - s + c, 0},
        bottomRight{1, 1, colour, x + c - s, y + s + c, 0};
    v[0] = topLeft, v[1] = topRight, v[2] = bottomLeft, v[3] = topRight, v[4] = bottomRight,
    v[5] = bottomLeft;
}

struct Device {
    PlatformWindow* window = nullptr;
    DeviceTexture* texture = nullptr;
    std::string error;

    Device() {
        if (!BenchDevice_Open("sprite benchmark", kWidth, kHeight, &window, &error)) return;
        std::vector<uint8_t> pixels(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = &pixels[(y * 32 + x) * 4];
                p[0] = uint8_t(x * 255 / 31), p[1] = uint8_t(y * 255 / 31), p[2] = 128, p[3] = 255;
            }
        TextureInfo info;
        texture = GR_D3D_CreateTextureFromRGBA(pixels.data(), int(pixels.size()), 32, 32, &info, 6);
    }
    ~Device() {
        if (texture != nullptr) GR_Surface_FreeChecked(texture);
        if (GR_D3D_HasDevice()) {
            GR_D3D_FreeDefaultTextures();
            GR_Batch_ReleaseDeviceObjects();
            StateManagerM_ReleaseAll();
            GR_D3D_DeviceReleased();
            Gpu_Shutdown();
        }
        if (window != nullptr) PlatformWindow_Close(window);
    }
};

void BM_EngineSprites(benchmark::State& state) {
    const int n = int(state.range(0));
    Device device;
    if (device.texture == nullptr) {
        state.SkipWithError(("no device: " + device.error).c_str());
        return;
    }
    Sprites sprites(n);
    for (auto _ : state) {
        sprites.Move();
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        for (int i = 0; i < n; ++i)
            DrawSprite(device.texture, sprites.x[i], sprites.y[i], sprites.angle[i], 0xbfffffff);
        GR_Batch_Flush();
        GR_Batch_EndFrame();
        Gpu_Present(device.window);
    }
    state.counters["sprites_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoveSprites(benchmark::State& state) {
    const double rate = LovePeer_Run(state, "love_sprites", std::to_string(state.range(0)));
    if (rate > 0) state.counters["sprites_per_second"] = rate;
}

} // namespace

BENCHMARK(BM_EngineSprites)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoveSprites)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK_MAIN();
