// The profiler: where each frame's time goes. Sections opened while another is open become its
// children in a call tree; each tree node keeps its calls and the microseconds spent. Two modes,
// chosen at Init: file mode (a report file name was given) writes a text report every interval
// seconds and at exit; debugger mode is switched on and off by the debugger and hands its totals and a
// per-frame stream to each status reply (WriteToBuffer). Push subtracts its own cost from the
// sections around it. One profiler for the process; main thread only.
#pragma once

#include "runtime/state/profiler_section.h"

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

struct ProfilerNode {
    uint32_t key = 0;   // kind << 28 | id
    int64_t calls = 0;  // closes under this parent
    int64_t total = 0;  // microseconds over all calls
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t frameTime = 0; // microseconds in the current frame (debugger mode resets it per frame)
};

struct ProfilerStackEntry {
    int32_t kind;
    int32_t id;
    int32_t node;
    int64_t start; // on the net clock: the time less the profiler's overhead
};

class CProfiler {
  public:
    using Clock = int64_t (*)();

    // Starts the profiler: file mode with a report file name (a name without a folder goes to the save
    // area), else debugger mode, disabled until the debugger enables it. streamMode: debugger mode
    // also records the per-frame stream (games of the older layout).
    void Init(const char* dumpFile, int32_t intervalSeconds, bool streamMode);
    void Push(int32_t kind, int32_t id);
    // Closes the innermost section; nothing without an open one.
    void Pop();
    // The frame's calls, in this order; a frame paused by the debugger makes only the first and last.
    // BeginFrame answers the profiler's own time in the previous frame (for the frame timing).
    int64_t BeginFrame();
    void BeginStep();
    void EndStep();
    void EndFrame();
    // Debugger mode on or off; off stops profiling at once, on at the next frame.
    void Enable(bool on);
    // While the debugger holds the game or a modal dialog runs; on stops profiling at once.
    void Suspend(bool on);
    // The status reply's profiler block, then every measure is reset.
    void WriteToBuffer(IBuffer* reply);
    // File mode: the report now (replacing the previous one).
    void DumpToFile();
    // At shut-down: the last report in file mode.
    void Finish();
    // Frees everything; the profiler is off until Init.
    void Shutdown();

    // The clock (microseconds); null restores the engine's.
    void SetClock(Clock clock);

    bool IsInitialised() const { return m_initialised; }
    bool IsEnabled() const { return m_enabled; }
    const std::vector<ProfilerNode>& Nodes() const { return m_nodes; }
    int64_t FrameCount() const { return m_frameCount; }
    void SetFrameCount(int64_t count) { m_frameCount = count; } // tests
    const std::string& DumpFile() const { return m_dumpFile; }

  private:
    int64_t Now() const;
    void ResetTree();
    // The report's name of a section key.
    std::string SectionName(uint32_t key);

    Clock m_clock = nullptr;
    int64_t m_overhead = 0;
    std::vector<ProfilerStackEntry> m_stack;
    std::vector<ProfilerNode> m_nodes;
    bool m_initialised = false;
    bool m_enabled = false;
    bool m_suspended = false;
    bool m_frameOpen = false;
    bool m_streamMode = false;
    bool m_fileMode = false;
    std::string m_dumpFile;
    int64_t m_lastDump = 0;
    int32_t m_interval = 0;
    int64_t m_frameCount = 0;
    int64_t m_totalFrameTime = 0;
    int64_t m_totalStepTime = 0;
    int64_t m_totalBetweenFrames = 0;
    int64_t m_frameStart = 0;
    int64_t m_stepStart = 0;
    int64_t m_lastStepTime = 0;
    int32_t m_current = 0;
    std::vector<int32_t> m_stream;
    std::vector<std::string> m_codeNames;
    bool m_codeNamesBuilt = false;
};

extern CProfiler g_Profiler;

// The report's name of an engine section (its row of the name table), null past the table.
const char* Profiler_EngineSectionName(int32_t id);
