// Triangles per second through script vertex buffers, as a game's Draw event writes them: 100,000
// coloured triangles written every frame by vertex_begin, vertex_position, vertex_argb and vertex_end
// (one built-in call per element, from byte code on the interpreter) and drawn by vertex_submit, and the
// same triangles written once, frozen by vertex_freeze and only submitted every frame; a 1920x1080
// offscreen window, every frame run as the runner runs one (the room's draw through the application
// surface, then the present). The peer is LÖVE rewriting the same triangles, the same sums in Lua, into a
// Mesh each frame (bench/love_mesh), run as a child process on the same offscreen driver; it is skipped
// with a line saying so when `love` is not installed. Both are timed by wall clock (the software renderer
// draws on threads of its own). The frozen figure has no counterpart in the peer's scene.
#include "bench_clock.h"
#include "love_peer.h"
#include "script_scene.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Create: frame = 0, the format (a 2D position and a colour) in vformat and the buffer in vbuff.
const char* kCreateListing = R"(
    push.i 0
    pop.v.i self.FRAME
    push.i 0
    pop.v.i self.MODE
    call vertex_format_begin 0
    popz.v
    call vertex_format_add_position 0
    popz.v
    call vertex_format_add_colour 0
    popz.v
    call vertex_format_end 0
    pop.v.v self.VFORMAT
    call vertex_create_buffer 0
    pop.v.v self.VBUFF
    exit.i
)";

// Draw: unless mode is 0, writes count triangles, the i-th at ((i*37 + frame mod 64) mod 1920,
// (i*53) mod 1080), 8 pixels on a side, one colour a corner; mode 2 then freezes the buffer. Then
// submits the buffer as a triangle list and counts the frame.
const char* kDrawListing = R"(
    push.v self.MODE
    push.i 0
    set.i.v ne
    bf submit
    push.v self.VFORMAT
    push.v self.VBUFF
    call vertex_begin 2
    popz.v
    push.i 1
    pop.v.i local.0
top:
    push.v local.0
    push.v self.COUNT
    set.v.v le
    bf written
    push.v local.0
    push.i 37
    mul.i.v
    push.v self.FRAME
    push.i 64
    mod.i.v
    add.v.v
    push.i 1920
    mod.i.v
    pop.v.v local.1
    push.v local.0
    push.i 53
    mul.i.v
    push.i 1080
    mod.i.v
    pop.v.v local.2
    push.v local.2
    push.v local.1
    push.v self.VBUFF
    call vertex_position 3
    popz.v
    push.d 4278190335
    conv.d.v
    push.v self.VBUFF
    call vertex_argb 2
    popz.v
    push.v local.2
    push.v local.1
    push.i 8
    add.i.v
    push.v self.VBUFF
    call vertex_position 3
    popz.v
    push.d 4278255360
    conv.d.v
    push.v self.VBUFF
    call vertex_argb 2
    popz.v
    push.v local.2
    push.i 8
    add.i.v
    push.v local.1
    push.v self.VBUFF
    call vertex_position 3
    popz.v
    push.d 4294901760
    conv.d.v
    push.v self.VBUFF
    call vertex_argb 2
    popz.v
    push.v local.0
    push.i 1
    add.i.v
    pop.v.v local.0
    b top
written:
    push.v self.VBUFF
    call vertex_end 1
    popz.v
    push.v self.MODE
    push.i 2
    set.i.v eq
    bf submit
    push.v self.VBUFF
    call vertex_freeze 1
    popz.v
submit:
    push.i -1
    conv.i.v
    push.i 4
    conv.i.v
    push.v self.VBUFF
    call vertex_submit 3
    popz.v
    push.v self.FRAME
    push.i 1
    add.i.v
    pop.v.v self.FRAME
    exit.i
)";

ScriptScene& Scene() {
    static ScriptScene scene("vertex buffer benchmark", kWidth, kHeight, kCreateListing, kDrawListing);
    return scene;
}

// Mode 1 writes every frame; mode 2 writes and freezes in the first frame, then only submits.
void RunFrames(benchmark::State& state, int mode) {
    const int n = int(state.range(0));
    ScriptScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    // The benchmark library calls this more than once; the buffer is frozen in the first call only.
    static bool frozen = false;
    scene.Set("count", n);
    scene.Set("mode", mode == 2 && frozen ? 0 : mode);
    scene.Frame();
    if (mode == 2) scene.Set("mode", 0), frozen = true;
    const int64_t cpuStart = ProcessCpuMicros();
    for (auto _ : state)
        scene.Frame();
    state.counters["triangles_per_cpu_second"] =
        PerCpuSecond(double(n) * double(state.iterations()), ProcessCpuMicros() - cpuStart);
    state.counters["triangles_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineVertexBufferWritten(benchmark::State& state) { RunFrames(state, 1); }

void BM_EngineVertexBufferFrozen(benchmark::State& state) { RunFrames(state, 2); }

void BM_LoveMesh(benchmark::State& state) {
    double cpuRate = 0;
    const double rate = LovePeer_Run(state, "love_mesh", std::to_string(state.range(0)), &cpuRate);
    if (rate > 0) state.counters["triangles_per_second"] = rate;
    if (cpuRate > 0) state.counters["triangles_per_cpu_second"] = cpuRate;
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
