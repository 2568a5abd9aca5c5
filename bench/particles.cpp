// Particles per second, updated and drawn: one system of 100,000 live particles over a 1920x1080
// offscreen window, 1,000 streamed every step over the whole window, each living 100 steps as the
// built-in disk at a quarter size, with two colours and two alphas over its life; every frame steps the
// system, clears, draws it and presents. The peer is LÖVE's ParticleSystem with the same emission and
// drawing (bench/love_particles), run as a child process on the same offscreen driver; it is skipped
// with a line saying so when `love` is not installed. The figure is particles drawn per second (frames
// per second times the live count). The frame steps and draws the system through ParticleSystem_Update
// and ParticleSystem_Draw, all that part_system_update and part_system_drawit do after reading their id
// (two calls a frame, as the peer's update and draw from Lua). Both are timed by wall clock.
#include "gfx/builtin_shaders.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/matrix_state.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "gfx/state_objects.h"
#include "gfx/texture_stages.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "runtime/state/loaded_game.h"
#include "support/fake_particle_layers.h"

#include "bench_device.h"
#include "love_peer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Systems need an element of a room layer; the benchmark has no room, so the link only hands out ids.
void InstallIdOnlyLink() {
    Particle_SetLayerLink(fake_particle_layers::IdOnlyLink());
    g_LoadedGame.newerLayout = true;
}

void BM_EngineParticles(benchmark::State& state) {
    PlatformWindow* window = nullptr;
    std::string error;
    if (!BenchDevice_Open("particle benchmark", kWidth, kHeight, &window, &error)) {
        state.SkipWithError(("no device: " + error).c_str());
        if (window != nullptr) PlatformWindow_Close(window);
        return;
    }
    InstallIdOnlyLink();
    Particle_CreateTextures();
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, 1);
    ParticleType_SetSize(type, 0.25f, 0.25f, 0, 0);
    ParticleType_SetLife(type, 100, 100);
    ParticleType_SetSpeed(type, 1, 3, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    ParticleType_SetColour2(type, 0x00FFFF, 0x0000FF);
    ParticleType_SetAlpha2(type, 1, 0);
    const int32_t system = ParticleSystem_CreateWithLayer(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, kWidth, 0, kHeight, 0, 0);
    ParticleEmitter_SetStream(system, emitter, type, 1000);
    for (int step = 0; step < 100; ++step)
        ParticleSystem_Update(system);
    int64_t drawn = 0;
    for (auto _ : state) {
        ParticleSystem_Update(system);
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        ParticleSystem_Draw(system, 0xFFFFFF, 1);
        GR_Batch_Flush();
        GR_Batch_EndFrame();
        Gpu_Present(window);
        drawn += ParticleSystem_CountParticles(system);
    }
    state.counters["particles_per_second"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    state.counters["live"] = ParticleSystem_CountParticles(system);
    Particle_FreeAll();
    Particle_SetLayerLink({});
    GR_D3D_FreeDefaultTextures();
    GR_Batch_ReleaseDeviceObjects();
    StateManagerM_ReleaseAll();
    GR_D3D_DeviceReleased();
    Gpu_Shutdown();
    PlatformWindow_Close(window);
}

void BM_LoveParticles(benchmark::State& state) {
    const double rate = LovePeer_Run(state, "love_particles", "");
    if (rate > 0) state.counters["particles_per_second"] = rate;
}

} // namespace

BENCHMARK(BM_EngineParticles)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_LoveParticles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
