// Runs a LÖVE peer scene (a folder of bench/) as a child process on the offscreen driver: the scene prints
// "<items drawn> <seconds> [<CPU seconds of all its threads>]" and ends. Benchmarks take the figures as
// their manual time and rate.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// One run per iteration of the state, the iteration time set to the scene's seconds; the rate of items
// per second overall, or 0 after SkipWithError (love missing, or no figures). With cpuRate, also the items
// per CPU second of all the scene's threads, when it printed them (else 0).
inline double LovePeer_Run(benchmark::State& state, const std::string& scene, const std::string& arguments,
                           double* cpuRate = nullptr) {
    if (std::system("command -v love >/dev/null 2>&1") != 0) {
        state.SkipWithError("love is not installed (Debian package love): the peer is skipped");
        return 0;
    }
    double items = 0, seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        const std::string command = "SDL_VIDEODRIVER=offscreen love " HC_SOURCE_DIR "/bench/" + scene + " " +
                                    arguments + " 2>/dev/null";
        FILE* child = popen(command.c_str(), "r");
        double drawn = 0, taken = 0, cpu = 0;
        const int fields = child != nullptr ? std::fscanf(child, "%lf %lf %lf", &drawn, &taken, &cpu) : 0;
        const bool read = fields >= 2;
        if (child != nullptr) pclose(child);
        if (!read || taken <= 0) {
            state.SkipWithError("love did not report its figures");
            return 0;
        }
        items += drawn, seconds += taken, cpuSeconds += fields == 3 ? cpu : 0;
        state.SetIterationTime(taken);
    }
    if (cpuRate != nullptr) *cpuRate = cpuSeconds > 0 ? items / cpuSeconds : 0;
    return items / seconds;
}
