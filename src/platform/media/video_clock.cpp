/*
 * Keeps a playback position as a base plus the progress since, measured in frames consumed or in
 * wall time. The Locked helpers expect m_mutex to be held by their caller, since it is not
 * recursive.
 */
#include "platform/media/video_clock.h"

namespace {
constexpr int64_t kClockUnitsPerSecond = 10000000;
} // namespace

InterleavePoint g_VideoClockSetPoint;

int64_t VideoClock::UnitsLocked() const {
    // At 48000 frames a second, 24000 played frames add 5000000 units, half a second.
    if (m_outputRate > 0) return m_baseUnits + m_playedFrames * kClockUnitsPerSecond / m_outputRate;
    if (!m_running) return m_baseUnits;
    return m_baseUnits +
           std::chrono::duration_cast<std::chrono::nanoseconds>(Wall::now() - m_wallStart).count() / 100;
}

void VideoClock::SetLocked(int64_t units) {
    m_baseUnits = units;
    m_playedFrames = 0;
    m_wallStart = Wall::now();
}

void VideoClock::DriveByOutput(int outputRate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputRate = outputRate;
}

int64_t VideoClock::Units() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return UnitsLocked();
}

bool VideoClock::Running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void VideoClock::Set(int64_t units) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        SetLocked(units);
    }
    g_VideoClockSetPoint.Reach();
}

void VideoClock::Run(bool running) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (running == m_running) return;
        // Folds the progress into the base while the old flag still holds, so a stopped stretch
        // adds nothing.
        SetLocked(UnitsLocked());
        m_running = running;
    }
    // Reached after the lock is released, so a reader run from here can take it.
    g_VideoClockSetPoint.Reach();
}

void VideoClock::AddFrames(int frames) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running) m_playedFrames += frames;
}
