// The presentation clock of the decoding video back end, in 100-nanosecond units. With a sound output it
// counts the frames that output consumed while the clock runs; without one it follows the wall clock
// while it runs. Pictures wait for it on the back end's thread, the output's thread counts into it and
// video_get_position reads it on the main thread.
//
// The base position, the frames counted since, the wall-clock start and the running flag change
// together under one lock, so a reader on any thread sees one setting whole: never a new base with the
// frames counted before it (about twice the position).
#pragma once

#include "platform/system/interleave_point.h"

#include <chrono>
#include <cstdint>
#include <mutex>

class VideoClock {
  public:
    // Before any other thread uses the clock: a sound output of outputRate frames a second drives it
    // from now on (else the wall clock does).
    void DriveByOutput(int outputRate);

    int64_t Units() const;
    bool Running() const;
    // Moves the clock to a position (a seek); it goes on running or standing from there.
    void Set(int64_t units);
    // Starts or stops the clock where it stands.
    void Run(bool running);
    // The sound output's thread: frames it consumed, counted while the clock runs.
    void AddFrames(int frames);

  private:
    using Wall = std::chrono::steady_clock;

    int64_t UnitsLocked() const;
    void SetLocked(int64_t units);

    mutable std::mutex m_mutex;
    int m_outputRate = 0;
    bool m_running = false;
    int64_t m_baseUnits = 0;
    int64_t m_playedFrames = 0;
    Wall::time_point m_wallStart = Wall::now();
};

// Reached each time the clock has been set, on the setting thread: a reader may come at any moment.
extern InterleavePoint g_VideoClockSetPoint;
