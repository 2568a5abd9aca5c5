// Sprites per second, drawn the way a game draws them: N moving, rotated, alpha-blended 32x32 sprites in a
// 1920x1080 offscreen window, one draw_sprite_ext call each from an instance's Draw event on the
// interpreter (a loop in byte code working out each sprite's place from its number and the frame count),
// every frame run as the runner runs one (the room's draw through the application surface, then the
// present). The peer is LÖVE drawing the same scene, the same sums in Lua and one love.graphics.draw a
// sprite (bench/love_sprites), run as a child process on the same offscreen driver, twice: sampling
// linearly (its default) and nearest (the engine's default, so the same pixels cost the same sampling);
// it is skipped with a line saying so when `love` is not installed. Both are timed by wall clock (the
// software renderer draws on threads of its own).
#include "gfx/vertex/vertex_batch.h"

#include "bench_clock.h"
#include "love_peer.h"
#include "script_scene.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// for i = 1..count: draw_sprite_ext(0, 0, (i*37 + (i mod 7)*f) mod 1920, (i*53 + (i mod 5)*f) mod 1080,
// 1, 1, i*6 + f, c_white, 0.75), with f the frame count the instance keeps in "frame"; then
// frame += 1. The Create event sets frame to 0.
const char* kCreateListing = "push.i 0\npop.v.i self.FRAME\nexit.i\n";
const char* kDrawListing = R"(
    push.i 1
    pop.v.i local.0
top:
    push.v local.0
    push.v self.COUNT
    set.v.v le
    bf done
    push.d 0.75
    conv.d.v
    push.i 16777215
    conv.i.v
    push.v local.0
    push.i 6
    mul.i.v
    push.v self.FRAME
    add.v.v
    push.d 1
    conv.d.v
    push.d 1
    conv.d.v
    push.v local.0
    push.i 53
    mul.i.v
    push.v local.0
    push.i 5
    mod.i.v
    push.v self.FRAME
    mul.v.v
    add.v.v
    push.i 1080
    mod.i.v
    push.v local.0
    push.i 37
    mul.i.v
    push.v local.0
    push.i 7
    mod.i.v
    push.v self.FRAME
    mul.v.v
    add.v.v
    push.i 1920
    mod.i.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    call draw_sprite_ext 9
    popz.v
    push.v local.0
    push.i 1
    add.i.v
    pop.v.v local.0
    b top
done:
    push.v self.FRAME
    push.i 1
    add.i.v
    pop.v.v self.FRAME
    exit.i
)";

ScriptScene& Scene() {
    static ScriptScene scene("sprite benchmark", kWidth, kHeight, kCreateListing, kDrawListing);
    return scene;
}

void BM_EngineSprites(benchmark::State& state) {
    const int n = int(state.range(0));
    ScriptScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    scene.Set("count", n);
    // One frame watched: every sprite must reach the batcher as a quad, or the figure means nothing.
    static int quads = 0;
    quads = 0;
    GR_Batch_SetObserver([](int type, DeviceTexture*, uint32_t, const uint8_t*, int count) {
        if (type == PR_TRIANGLELIST) quads += count / 6;
    });
    scene.Frame();
    GR_Batch_SetObserver(nullptr);
    if (quads < n) {
        state.SkipWithError(
            ("the Draw event drew " + std::to_string(quads) + " quads, not " + std::to_string(n)).c_str());
        return;
    }
    const int64_t cpuStart = ProcessCpuMicros();
    for (auto _ : state)
        scene.Frame();
    state.counters["sprites_per_cpu_second"] =
        PerCpuSecond(double(n) * double(state.iterations()), ProcessCpuMicros() - cpuStart);
    state.SetLabel("nearest sampling (the engine's default); the frame includes the application surface's "
                   "clear and its copy to the window");
    state.counters["quads_per_frame"] = quads;
    state.counters["sprites_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Range 1 chooses the filter: 0 linear, 1 nearest.
void BM_LoveSprites(benchmark::State& state) {
    const bool nearest = state.range(1) != 0;
    double cpuRate = 0;
    const double rate = LovePeer_Run(
        state, "love_sprites", std::to_string(state.range(0)) + (nearest ? " nearest" : " linear"), &cpuRate);
    if (rate > 0) state.counters["sprites_per_second"] = rate;
    if (cpuRate > 0) state.counters["sprites_per_cpu_second"] = cpuRate;
    state.SetLabel(nearest
                       ? "nearest sampling (setDefaultFilter(\"nearest\", \"nearest\")); drawn straight to "
                         "the window"
                       : "linear sampling (LÖVE's default); drawn straight to the window");
}

} // namespace

BENCHMARK(BM_EngineSprites)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_LoveSprites)
    ->ArgNames({"", "nearest"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK_MAIN();
