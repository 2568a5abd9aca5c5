// Level 22 of the built game (three flying bosses, the ram, their bullets and explosions) run through
// the game tests' driver: offscreen on the software renderer, unpaced (a virtual clock, no sleep, no
// vertical sync), with the fixed seed 1, for 3,000 frames in which the mouse kicks at the first boss
// every 30 frames. Whenever play has left the level (the ram died, or the ending restarted the game) the
// play button is pressed again at level 22. Figures, all by wall clock: frames per second, the time per
// frame, and its parts in the drawing (the frame's draw and present) and in the rest (the update).
//
// The peer is LÖVE on the same offscreen driver drawing a comparable arcade frame at its natural
// settings: a 1920 x 1080 window cleared and presented each frame with 20 sprites drawn one call each
// (bench/love_sprites with 20 sprites), run as a child process; it is skipped with a line saying so
// when `love` is not installed.
#include "bench_clock.h"
#include "game/game_calls.h"
#include "game/game_driver.h"
#include "game/game_objects.h"
#include "instance/instances/instance.h"
#include "love_peer.h"
#include "runner/window/runner_graphics.h"
#include "runtime/values/rvalue.h"
#include "script/calls/compiled_operators.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int32_t kFrames = 3000;
constexpr int32_t kLevel22 = 72, kBoss = 15;
constexpr int32_t kPeerSprites = 20;

RunnerGraphics s_graphics;
int64_t s_drawMicros = 0;

void TimedDraw() {
    const int64_t start = WallMicros();
    s_graphics.drawFrame();
    s_drawMicros += WallMicros() - start;
}

void TimedEnd(bool present) {
    const int64_t start = WallMicros();
    s_graphics.endFrame(present);
    s_drawMicros += WallMicros() - start;
}

// Where the mouse goes in frame n and whether the left button is down: over the play button while the
// menu shows, else on the first boss (or the centre) with a kick every 30 frames.
void ScriptMouse(GameDriver& driver, int32_t n, int32_t* replays) {
    if (GameDriver::Count(OBJ_MENU_PLAY) > 0) {
        if (n % 2 == 0) {
            RValue level{};
            RValue_SetReal(&level, 22);
            RValue_Assign(Game_GlobalSlot(GV_LEW), &level);
            driver.MoveMouse(960, 560);
            driver.Press();
            ++*replays;
        } else {
            driver.Release();
        }
        return;
    }
    if (n % 30 == 0) {
        const CInstance* boss = GameDriver::First(kBoss);
        const int32_t x = boss != nullptr ? std::clamp(static_cast<int32_t>(boss->x), 0, 1919) : 960;
        const int32_t y = boss != nullptr ? std::clamp(static_cast<int32_t>(boss->y), 0, 1079) : 540;
        driver.MoveMouse(x, y);
        driver.Press();
    } else if (n % 30 == 1) {
        driver.Release();
    }
}

void BM_Level22(benchmark::State& state) {
    GameDriver driver;
    if (!driver.Start(GAME_DATA_PATH, 1)) {
        state.SkipWithError("the game did not start");
        return;
    }
    s_graphics = Runner_Graphics();
    RunnerGraphics timed = s_graphics;
    timed.drawFrame = TimedDraw;
    timed.endFrame = TimedEnd;
    Runner_SetGraphics(timed);
    driver.Frames(1);
    s_drawMicros = 0;
    int64_t wall = 0;
    int32_t n = 0, replays = 0, inLevel = 0;
    for (auto _ : state) {
        ScriptMouse(driver, n++, &replays);
        const int64_t start = WallMicros();
        driver.Frames(1);
        wall += WallMicros() - start;
        inLevel += GameDriver::Count(kLevel22) > 0;
    }
    Runner_SetGraphics(s_graphics);
    driver.Stop();
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["us_per_frame"] = static_cast<double>(wall) / frames;
    state.counters["draw_us_per_frame"] = static_cast<double>(s_drawMicros) / frames;
    state.counters["update_us_per_frame"] = static_cast<double>(wall - s_drawMicros) / frames;
    state.counters["frames_in_level"] = inLevel;
    state.counters["plays"] = replays;
}

void BM_LovePeer(benchmark::State& state) {
    const double rate = LovePeer_Run(state, "love_sprites", std::to_string(kPeerSprites));
    if (rate > 0) state.counters["fps"] = rate / kPeerSprites;
}

} // namespace

BENCHMARK(BM_Level22)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LovePeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
