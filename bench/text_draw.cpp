// Glyphs per second through draw_text: 100 lines of 100 letters (10,000 glyphs) a frame in DejaVu Sans at
// 16 points on a 1920x1080 offscreen window, cleared and presented every frame, with plain glyphs and with
// the font switched to distance fields (drawn through the game's SDF shader). The peer is LÖVE drawing the
// same lines with love.graphics.print (bench/love_text), run as a child process on the same offscreen
// driver; it is skipped with a line saying so when `love` is not installed. The engine's lines go through
// GR_Text_Draw, all that the draw_text built-in does after reading its arguments (100 calls a frame, as
// the peer's 100 love.graphics.print calls from Lua). LÖVE draws plain glyphs only: its figure compares
// with sdf:0, and sdf:1 with sdf:0 (the labels say so). Both are timed by wall clock.
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/sdf_shader.h"
#include "gfx/builtin_shaders.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/shader_table.h"
#include "gfx/state_objects.h"
#include "gfx/texture_stages.h"
#include "gfx/vertex_batch.h"
#include "loader/game_data.h"
#include "platform/files/platform_fonts.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "sprite/font/font.h"
#include "sprite/font/font_sdf.h"
#include "sprite/font/font_table.h"
#include "sprite/font/text.h"

#include "bench_device.h"
#include "love_peer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

struct Device {
    PlatformWindow* window = nullptr;
    int32_t font = -1;
    std::string error;

    Device() {
        if (!BenchDevice_Open("text benchmark", kWidth, kHeight, &window, &error)) return;
        // The game's shader chunk brings the SDF shader.
        Shader_InstallLink();
        GameData_SetChunkReader("SHDR", [](CDataReader& body) { Shader_LoadChunk(body); });
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        DataWin_WriteShaders(w, {DataWin_SdfShader()});
        const std::vector<uint8_t> bytes = w.Finish();
        DataWin_RunLoader(bytes.data(), bytes.size());
        Font_SetupSDFShader();
        Font_InitFreeType();
        font = Font_Add("DejaVuSans", 16, false, false, 32, 127);
        GR_Text_SetFont(font);
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_SetAlpha(1);
    }
    ~Device() {
        Font_Free();
        GR_Text_Free();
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

void BM_EngineText(benchmark::State& state) {
    Device device;
    if (device.font < 0) {
        state.SkipWithError(("no device or font: " + device.error).c_str());
        return;
    }
    const bool sdf = state.range(0) != 0;
    Font_Get(device.font)->SetSDF(sdf);
    const std::vector<std::string> lines = Lines();
    for (auto _ : state) {
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        for (int l = 0; l < kLines; ++l)
            GR_Text_Draw(static_cast<float>((l + 1) * 13 % 200), l * 10.5f,
                         lines[static_cast<size_t>(l)].c_str(), -1, -1);
        GR_Batch_Flush();
        GR_Batch_EndFrame();
        Gpu_Present(device.window);
    }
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
    const double rate = LovePeer_Run(state, "love_text", path);
    if (rate > 0) state.counters["glyphs_per_second"] = rate;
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
