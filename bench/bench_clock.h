// The benchmarks' clocks, in microseconds, from any clock_gettime clock (BenchClock_Micros): wall time, as
// engine and peer are timed (the software renderer's threads work inside the engine's calls too), and the
// CPU time of all the process's threads (the renderer's included), for the figures that set all threads'
// CPU against all threads' CPU (the LÖVE scenes read theirs with os.clock).
#pragma once

#include <cstdint>
#include <ctime>

inline int64_t BenchClock_Micros(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

inline int64_t WallMicros() {
    return BenchClock_Micros(CLOCK_MONOTONIC);
}

inline int64_t ProcessCpuMicros() {
    return BenchClock_Micros(CLOCK_PROCESS_CPUTIME_ID);
}

// Items per CPU second of all threads, 0 without CPU time.
inline double PerCpuSecond(double items, int64_t cpuMicros) {
    return cpuMicros > 0 ? items * 1e6 / double(cpuMicros) : 0;
}
