// Runs a LÖVE peer scene (a folder of bench/) as a child process on the offscreen driver: the scene prints
// "<items drawn> <seconds>" and ends. Benchmarks take the figures as their manual time and rate.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// One run per iteration of the state, the iteration time set to the scene's seconds; the rate of items
// per second overall, or 0 after SkipWithError (love missing, or no figures).
inline double LovePeer_Run(benchmark::State& state, const std::string& scene, const std::string& arguments) {
    if (std::system("command -v love >/dev/null 2>&1") != 0) {
        state.SkipWithError("love is not installed (Debian package love): the peer is skipped");
        return 0;
    }
    double items = 0, seconds = 0;
    for (auto _ : state) {
        const std::string command = "SDL_VIDEODRIVER=offscreen love " HC_SOURCE_DIR "/bench/" + scene + " " +
                                    arguments + " 2>/dev/null";
        FILE* child = popen(command.c_str(), "r");
        double drawn = 0, taken = 0;
        const bool read = child != nullptr && std::fscanf(child, "%lf %lf", &drawn, &taken) == 2;
        if (child != nullptr) pclose(child);
        if (!read || taken <= 0) {
            state.SkipWithError("love did not report its figures");
            return 0;
        }
        items += drawn, seconds += taken;
        state.SetIterationTime(taken);
    }
    return items / seconds;
}
