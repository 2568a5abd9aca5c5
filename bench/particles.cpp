// Particles per second, updated and drawn: one system of 100,000 live particles over a 1920x1080
// offscreen window, 1,000 streamed every step over the whole window, each living 100 steps as the
// built-in disk at a quarter size, with two colours and two alphas over its life. The system is made by
// the part_* built-ins in an instance's Create event and stepped and drawn by part_system_update and
// part_system_drawit in its Draw event (byte code on the interpreter), every frame run as the runner runs
// one (the room's draw through the application surface, then the present). The peer is LÖVE's
// ParticleSystem with the same emission, updated and drawn from Lua (bench/love_particles), run as a
// child process on the same offscreen driver; it is skipped with a line saying so when `love` is not
// installed. The figure is particles drawn per second (frames per second times the live count); both are
// timed by wall clock (the software renderer draws on threads of its own).
#include "gfx/particle/particle_system.h"

#include "bench_clock.h"
#include "love_peer.h"
#include "script_scene.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The system, drawn by hand (automatic update and draw off), its type and its streaming emitter.
std::string CreateListing() {
    return "push.i 0\npop.v.i self.FRAME\n" + ScriptCall("part_system_create", {}, "SYSTEM") +
           ScriptCall("part_system_automatic_update", {"self.SYSTEM", "0"}) +
           ScriptCall("part_system_automatic_draw", {"self.SYSTEM", "0"}) +
           ScriptCall("part_type_create", {}, "PTYPE") + ScriptCall("part_type_shape", {"self.PTYPE", "1"}) +
           ScriptCall("part_type_size", {"self.PTYPE", "0.25", "0.25", "0", "0"}) +
           ScriptCall("part_type_life", {"self.PTYPE", "100", "100"}) +
           ScriptCall("part_type_speed", {"self.PTYPE", "1", "3", "0", "0"}) +
           ScriptCall("part_type_direction", {"self.PTYPE", "0", "360", "0", "0"}) +
           ScriptCall("part_type_colour2", {"self.PTYPE", "65535", "255"}) +
           ScriptCall("part_type_alpha2", {"self.PTYPE", "1", "0"}) +
           ScriptCall("part_emitter_create", {"self.SYSTEM"}, "EMITTER") +
           ScriptCall("part_emitter_region",
                      {"self.SYSTEM", "self.EMITTER", "0", std::to_string(kWidth), "0", std::to_string(kHeight),
                       "0", "0"}) +
           ScriptCall("part_emitter_stream", {"self.SYSTEM", "self.EMITTER", "self.PTYPE", "1000"}) + "exit.i\n";
}

std::string DrawListing() {
    return ScriptCall("part_system_update", {"self.SYSTEM"}) + ScriptCall("part_system_drawit", {"self.SYSTEM"}) +
           "exit.i\n";
}

ScriptScene& Scene() {
    static ScriptScene scene("particle benchmark", kWidth, kHeight, CreateListing(), DrawListing());
    return scene;
}

void BM_EngineParticles(benchmark::State& state) {
    ScriptScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    // The system filled before timing, as the peer's first 110 frames fill its own (the benchmark
    // library may call this more than once).
    scene.Frame();
    const int32_t system = int32_t(scene.Get("system"));
    while (ParticleSystem_CountParticles(system) < 100000)
        ParticleSystem_Update(system);
    int64_t drawn = 0;
    const int64_t cpuStart = ProcessCpuMicros();
    for (auto _ : state) {
        scene.Frame();
        drawn += ParticleSystem_CountParticles(system);
    }
    state.counters["particles_per_cpu_second"] = PerCpuSecond(double(drawn), ProcessCpuMicros() - cpuStart);
    state.counters["particles_per_second"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    state.counters["live"] = ParticleSystem_CountParticles(system);
}

void BM_LoveParticles(benchmark::State& state) {
    double cpuRate = 0;
    const double rate = LovePeer_Run(state, "love_particles", "", &cpuRate);
    if (rate > 0) state.counters["particles_per_second"] = rate;
    if (cpuRate > 0) state.counters["particles_per_cpu_second"] = cpuRate;
}

} // namespace

BENCHMARK(BM_EngineParticles)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_LoveParticles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
