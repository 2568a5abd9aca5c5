// Glyphs per second through draw_text: 100 lines of 100 letters (10,000 glyphs) a frame in DejaVu Sans at
// 16 points on a 1920x1080 offscreen window, with plain glyphs and with the font switched to distance
// fields (drawn through the game's SDF shader, which the data file brings). An instance's Draw event sets
// the font, colour and alpha and calls draw_text once a line (byte code on the interpreter, the lines in
// an instance array), every frame run as the runner runs one (the room's draw through the application
// surface, then the present). The peer is LÖVE drawing the same lines with love.graphics.print from Lua
// (bench/love_text), run as a child process on the same offscreen driver; it is skipped with a line saying
// so when `love` is not installed. LÖVE draws plain glyphs only: its figure compares with sdf:0, and sdf:1
// with sdf:0 (the labels say so). Both are timed by wall clock (the software renderer draws on threads of
// its own).
#include "datawin/sdf_shader.h"
#include "datawin/shader_chunk.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/files/platform_fonts.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"

#include "bench_clock.h"
#include "love_peer.h"
#include "script_scene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kLines = 100, kLetters = 100;

std::vector<std::string> Lines() {
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> lines;
    for (int l = 1; l <= kLines; ++l) {
        std::string line;
        for (int i = 1; i <= kLetters; ++i)
            line += letters[static_cast<size_t>((l * 7 + i * 3) % static_cast<int>(letters.size()))];
        lines.push_back(line);
    }
    return lines;
}

// for l = 0..99: draw_text(((l + 1) * 13) mod 200, l * 10.5, lines[l]), after the font, white and alpha 1.
std::string DrawListing() {
    return ScriptCall("draw_set_font", {"self.FONT"}) + ScriptCall("draw_set_colour", {"16777215"}) +
           ScriptCall("draw_set_alpha", {"1"}) + R"(
    push.i 0
    pop.v.i local.0
top:
    push.v local.0
    push.i 100
    set.i.v lt
    bf done
    push.v local.0
    conv.v.i
    push.v self.LINES[]
    push.d 10.5
    conv.d.v
    push.v local.0
    mul.v.v
    push.v local.0
    push.i 1
    add.i.v
    push.i 13
    mul.i.v
    push.i 200
    mod.i.v
    call draw_text 3
    popz.v
    push.v local.0
    push.i 1
    add.i.v
    pop.v.v local.0
    b top
done:
    exit.i
)";
}

ScriptScene& Scene() {
    static ScriptScene scene("text benchmark", kWidth, kHeight, "exit.i\n", DrawListing(),
                             [](CDataWinWriter& w) { DataWin_WriteShaders(w, {DataWin_SdfShader()}); });
    return scene;
}

void BM_EngineText(benchmark::State& state) {
    ScriptScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    static int32_t font = -1;
    if (font < 0) {
        Font_InitFreeType();
        font = Font_Add("DejaVuSans", 16, false, false, 32, 127);
        const std::vector<std::string> lines = Lines();
        for (int l = 0; l < kLines; ++l)
            scene.SetText("lines", l, lines[size_t(l)]);
    }
    if (font < 0) {
        state.SkipWithError("DejaVu Sans (Debian package fonts-dejavu-core) is not installed");
        return;
    }
    scene.Set("font", font);
    const bool sdf = state.range(0) != 0;
    Font_Get(font)->SetSDF(sdf);
    // One frame watched: every glyph must reach the batcher as a quad, or the figure means nothing; the
    // quads' area is the pixels the renderer shades.
    static int quads = 0;
    static double pixels = 0;
    quads = 0;
    pixels = 0;
    GR_Batch_SetObserver([](int type, DeviceTexture*, uint32_t, const uint8_t* vertices, int count) {
        if (type != PR_TRIANGLELIST) return;
        quads += count / 6;
        for (int q = 0; q + 6 <= count; q += 6) {
            float topLeft[2], bottomRight[2]; // x and y of vertices 0 and 2 of the quad, 12 bytes in
            std::memcpy(topLeft, vertices + 24 * q + 12, sizeof topLeft);
            std::memcpy(bottomRight, vertices + 24 * (q + 2) + 12, sizeof bottomRight);
            pixels += double(bottomRight[0] - topLeft[0]) * double(bottomRight[1] - topLeft[1]);
        }
    });
    scene.Frame();
    GR_Batch_SetObserver(nullptr);
    if (quads < kLines * kLetters) {
        state.SkipWithError(("the Draw event drew " + std::to_string(quads) + " quads, not " +
                             std::to_string(kLines * kLetters)).c_str());
        return;
    }
    const int64_t cpuStart = ProcessCpuMicros();
    for (auto _ : state)
        scene.Frame();
    state.counters["glyphs_per_cpu_second"] =
        PerCpuSecond(double(kLines * kLetters) * double(state.iterations()), ProcessCpuMicros() - cpuStart);
    state.counters["quads_per_frame"] = quads;
    state.counters["pixels_per_glyph"] = pixels / double(kLines * kLetters);
    state.counters["glyphs_per_second"] = benchmark::Counter(
        double(kLines * kLetters) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(sdf ? "distance-field glyphs: no counterpart in the peer, compare with sdf:0"
                       : "plain glyphs, as the peer draws");
}

void BM_LoveText(benchmark::State& state) {
    std::string path;
    if (!PlatformFonts_Find("DejaVuSans", &path)) {
        state.SkipWithError(
            "DejaVu Sans (Debian package fonts-dejavu-core) is not installed: the peer is skipped");
        return;
    }
    double cpuRate = 0;
    const double rate = LovePeer_Run(state, "love_text", path, &cpuRate);
    if (rate > 0) state.counters["glyphs_per_second"] = rate;
    if (cpuRate > 0) state.counters["glyphs_per_cpu_second"] = cpuRate;
    state.SetLabel("plain glyphs: compare with BM_EngineText/sdf:0");
}

} // namespace

BENCHMARK(BM_EngineText)
    ->ArgName("sdf")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_LoveText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
