// Converting one 1080p YUY2 video frame to RGBA, as the video player does for every decoded picture,
// against libswscale's YUYV422 to RGBA conversion with its default (bilinear) settings as the peer. The
// player's converter is the widest this CPU runs (AVX2 where it has it); the SSE2 one, which every x86-64
// CPU runs, is timed beside it.
#include "gfx/video/yuy2_convert.h"
#include "gfx/video/yuy2_rows.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kStride = kWidth * 2;

std::vector<uint8_t> Frame() {
    std::vector<uint8_t> frame(size_t(kStride) * kHeight);
    uint32_t x = 1;
    for (uint8_t& byte : frame) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(x >> 23);
    }
    return frame;
}

void BM_VideoConvertYUY2(benchmark::State& state) {
    const std::vector<uint8_t> frame = Frame();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        Video_ConvertYUY2(frame.data(), frame.size(), kWidth, kHeight, kStride, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

#if defined(__x86_64__)
void BM_VideoConvertYUY2Sse2(benchmark::State& state) {
    const std::vector<uint8_t> frame = Frame();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        Video_ConvertYUY2Using(Yuy2Rows::Sse2, frame.data(), frame.size(), kWidth, kHeight, kStride,
                               out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
#endif

void BM_SwscaleYUY2(benchmark::State& state) {
    const std::vector<uint8_t> frame = Frame();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight,
                                         AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* source[4] = {frame.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {kStride, 0, 0, 0};
    uint8_t* target[4] = {out.data(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {kWidth * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, kHeight, target, targetStride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_VideoConvertYUY2)->Unit(benchmark::kMillisecond);
#if defined(__x86_64__)
BENCHMARK(BM_VideoConvertYUY2Sse2)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_SwscaleYUY2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
