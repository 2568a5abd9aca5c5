// The LÖVE peer of the drawing benchmarks: bench/love_sprites run as a child process on the offscreen
// driver, drawing n sprites a frame on a 1920 x 1080 window for about three seconds. A benchmark's
// iteration runs it once and takes its own timing as the iteration's time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs the peer once with n sprites a frame: adds the sprites it drew and the seconds it took, and sets
// the iteration's time. False (the benchmark skipped with the reason) when love is missing or reports
// nothing.
inline bool LovePeer_Run(benchmark::State& state, int n, double* sprites, double* seconds) {
    if (std::system("command -v love >/dev/null 2>&1") != 0) {
        state.SkipWithError("love is not installed (Debian package love): the peer is skipped");
        return false;
    }
    const std::string command = "SDL_VIDEODRIVER=offscreen love " HC_SOURCE_DIR "/bench/love_sprites " +
                                std::to_string(n) + " 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    double drawn = 0, taken = 0;
    const bool read = child != nullptr && std::fscanf(child, "%lf %lf", &drawn, &taken) == 2;
    if (child != nullptr) pclose(child);
    if (!read || taken <= 0) {
        state.SkipWithError("love did not report its figures");
        return false;
    }
    *sprites += drawn, *seconds += taken;
    state.SetIterationTime(taken);
    return true;
}
