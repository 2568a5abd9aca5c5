// Triangles per second through script vertex buffers: 100,000 coloured triangles written every frame with
// the fast (release-mode) writers and submitted through the batcher, and the same triangles frozen once and
// submitted every frame, in a 1920x1080 offscreen window cleared and presented each frame. The peer is
// LÖVE rewriting the same triangles into a Mesh each frame (bench/love_mesh), run as a child process on the
// same offscreen driver; it is skipped with a line saying so when `love` is not installed. Rates count
// wall-clock time on both sides, as the software renderer draws on threads of its own.
#include "gfx/vertex_buffer.h"
#include "gfx/builtin_shaders.h"
#include "gfx/builtins/vertex_buffer_builtins.h"
#include "gfx/builtins/vertex_format_builtins.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/state_objects.h"
#include "gfx/texture_stages.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_format_table.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include "bench_device.h"
#include "love_peer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

BuiltinFunctionPtr Builtin(const char* name) {
    BuiltinFunctionPtr function = nullptr;
    Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr);
    return function;
}

struct Scene {
    PlatformWindow* window = nullptr;
    std::string error;
    bool ready = false;
    BuiltinFunctionPtr position, colour, begin, end, submit;
    double buffer = -1;

    Scene() {
        if (!BenchDevice_Open("vertex buffer benchmark", kWidth, kHeight, &window, &error)) return;
        Function_FreeTable();
        VertexFormat_InitFunctions();
        VertexBuilder_InitFunctions();
        VertexBuilder_SetReleaseMode(false);
        RValue result{};
        Builtin("vertex_format_begin")(&result, nullptr, nullptr, 0, nullptr);
        Builtin("vertex_format_add_position")(&result, nullptr, nullptr, 0, nullptr);
        Builtin("vertex_format_add_colour")(&result, nullptr, nullptr, 0, nullptr);
        Builtin("vertex_format_end")(&result, nullptr, nullptr, 0, nullptr);
        format_ = result.val;
        Builtin("vertex_create_buffer")(&result, nullptr, nullptr, 0, nullptr);
        buffer = result.val;
        position = Builtin("vertex_position"), colour = Builtin("vertex_argb");
        begin = Builtin("vertex_begin"), end = Builtin("vertex_end"), submit = Builtin("vertex_submit");
        ready = true;
    }
    ~Scene() {
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        if (GR_D3D_HasDevice()) {
            GR_D3D_FreeDefaultTextures();
            GR_Batch_ReleaseDeviceObjects();
            StateManagerM_ReleaseAll();
            GR_D3D_DeviceReleased();
            Gpu_Shutdown();
        }
        if (window != nullptr) PlatformWindow_Close(window);
    }

    static RValue Real(double v) {
        RValue r{};
        RValue_SetReal(&r, v);
        return r;
    }

    // Writes n triangles as a script would, one built-in call per element.
    void Write(int n, int shift) {
        RValue result{};
        RValue args[3] = {Real(buffer), Real(format_), Real(0)};
        begin(&result, nullptr, nullptr, 2, args);
        static const uint32_t kColours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
        static const float kCorner[3][2] = {{0, 0}, {8, 0}, {0, 8}};
        for (int i = 1; i <= n; ++i) {
            const float x = float((i * 37 + shift) % kWidth), y = float((i * 53) % kHeight);
            for (int k = 0; k < 3; ++k) {
                args[1] = Real(x + kCorner[k][0]), args[2] = Real(y + kCorner[k][1]);
                position(&result, nullptr, nullptr, 3, args);
                args[1] = Real(kColours[k]);
                colour(&result, nullptr, nullptr, 2, args);
            }
        }
        end(&result, nullptr, nullptr, 1, args);
    }
    void Submit() {
        RValue result{};
        RValue args[3] = {Real(buffer), Real(PR_TRIANGLELIST), Real(-1)};
        submit(&result, nullptr, nullptr, 3, args);
    }
    void Frame() {
        GR_Batch_Flush();
        GR_Batch_EndFrame();
        Gpu_Present(window);
    }

  private:
    double format_ = -1;
};

void BM_EngineVertexBufferWritten(benchmark::State& state) {
    const int n = int(state.range(0));
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError(("no device: " + scene.error).c_str());
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        scene.Write(n, frame++ % 64);
        scene.Submit();
        scene.Frame();
    }
    state.counters["triangles_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineVertexBufferFrozen(benchmark::State& state) {
    const int n = int(state.range(0));
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError(("no device: " + scene.error).c_str());
        return;
    }
    scene.Write(n, 0);
    VertexBuffer_Freeze(VertexBuffer_Get(static_cast<int32_t>(scene.buffer)));
    for (auto _ : state) {
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        scene.Submit();
        scene.Frame();
    }
    state.counters["triangles_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoveMesh(benchmark::State& state) {
    const double rate = LovePeer_Run(state, "love_mesh", std::to_string(state.range(0)));
    if (rate > 0) state.counters["triangles_per_second"] = rate;
}

} // namespace

BENCHMARK(BM_EngineVertexBufferWritten)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_EngineVertexBufferFrozen)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_LoveMesh)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
