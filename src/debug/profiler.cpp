/*
 * Builds a call tree of timed sections and sums frame and step times over it. Init installs the
 * hooks through which sections reach Push and Pop. A frame then runs BeginFrame, BeginStep,
 * EndStep and EndFrame, and g_ProfilerActive, set at the frame's start, decides whether the later
 * calls measure anything. Times are taken on a net clock, the raw time less m_overhead, which
 * restarts at zero with each measured frame. Stack entries and m_current hold indices into
 * m_nodes, so the stack and the tree have to be emptied together.
 */
#include "debug/profiler.h"

#include "base/time/timing.h"
#include "storage/save_path.h"

#include <cstring>

CProfiler g_Profiler;

namespace {

constexpr size_t kStackCapacity = 10;
constexpr size_t kNodeCapacity = 128;
constexpr size_t kStreamCapacity = 32768;
constexpr int64_t kSecond = 1000000;

constexpr const char* kEngineSections[] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

uint32_t KeyOf(int32_t kind, int32_t id) {
    // The kind takes the top four bits and the id the lower 28: kind 2 with id 5 gives 0x20000005.
    // The mask keeps a negative id from spilling into the kind.
    return static_cast<uint32_t>(kind) << 28 | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
}

void PushHook(int32_t kind, int32_t id) {
    g_Profiler.Push(kind, id);
}
void PopHook() {
    g_Profiler.Pop();
}

} // namespace

const char* Profiler_EngineSectionName(int32_t id) {
    // The id is the row number, so moving a row of the table renames sections in the report.
    return id >= 0 && static_cast<size_t>(id) < std::size(kEngineSections) ? kEngineSections[id] : nullptr;
}

void CProfiler::SetClock(Clock clock) {
    m_clock = clock;
}

int64_t CProfiler::Now() const {
    return m_clock != nullptr ? m_clock() : Timing_GetMicroseconds();
}

void CProfiler::ResetTree() {
    m_nodes.clear();
    m_nodes.reserve(kNodeCapacity);
    // Node 0 is the root: it stands for no section, holds the outermost sections as its children
    // and gives m_current a valid index while nothing is open.
    m_nodes.push_back(ProfilerNode{});
    m_current = 0;
}

void CProfiler::Init(const char* dumpFile, int32_t intervalSeconds, bool streamMode) {
    m_initialised = true;
    m_enabled = m_suspended = m_frameOpen = false;
    m_fileMode = dumpFile != nullptr && *dumpFile != '\0';
    // A report file name wins over streamMode, so the two modes are never both on.
    m_streamMode = !m_fileMode && streamMode;
    m_stack.clear();
    m_stack.reserve(kStackCapacity);
    ResetTree();
    g_ProfilerActive = false;
    m_stream.clear();
    if (m_streamMode) m_stream.reserve(kStreamCapacity);
    m_overhead = 0;
    m_frameCount = 0;
    m_totalFrameTime = m_totalStepTime = m_totalBetweenFrames = 0;
    m_frameStart = m_stepStart = m_lastStepTime = 0;
    m_lastDump = 0;
    m_interval = intervalSeconds;
    m_codeNames.clear();
    m_codeNamesBuilt = false;
    m_dumpFile.clear();
    if (m_fileMode) {
        m_enabled = true;
        if (std::strpbrk(dumpFile, "/\\") == nullptr) {
            char path[4096];
            if (LoadSave_MakeSavePath(path, sizeof path, dumpFile) == 0 && path[0] != '\0') m_dumpFile = path;
        }
        // A name with a folder is used as given, and so is a bare name for which no save path
        // could be made.
        if (m_dumpFile.empty()) m_dumpFile = dumpFile;
    }
    Profiler_SetSectionHooks({PushHook, PopHook});
}

void CProfiler::Push(int32_t kind, int32_t id) {
    // With a clock of 1000 and an overhead of 40 the section starts at 960. If this call takes 3,
    // the overhead becomes 43, and a Pop at 1103 sees 1060 and records 100, the time since Push
    // ended.
    const int64_t t0 = Now();
    const uint32_t key = KeyOf(kind, id);
    int32_t found = -1;
    int32_t last = -1;
    for (int32_t child = m_nodes[static_cast<size_t>(m_current)].firstChild; child != -1;
         child = m_nodes[static_cast<size_t>(child)].nextSibling) {
        if (m_nodes[static_cast<size_t>(child)].key == key) {
            found = child;
            break;
        }
        last = child;
    }
    if (found < 0) {
        found = static_cast<int32_t>(m_nodes.size());
        ProfilerNode node;
        node.key = key;
        // Growing the vector can move the nodes, so links are indices and the parent is looked up
        // again afterwards. The new node goes after the last sibling, which keeps children in the
        // order they first opened.
        m_nodes.push_back(node);
        if (last < 0)
            m_nodes[static_cast<size_t>(m_current)].firstChild = found;
        else
            m_nodes[static_cast<size_t>(last)].nextSibling = found;
    }
    m_current = found;
    m_stack.push_back({kind, id, found, t0 - m_overhead});
    m_overhead += Now() - t0;
}

void CProfiler::Pop() {
    if (m_stack.empty()) return;
    const int64_t t = Now() - m_overhead;
    const ProfilerStackEntry entry = m_stack.back();
    m_stack.pop_back();
    const uint32_t elapsed = static_cast<uint32_t>(t - entry.start);
    ProfilerNode& node = m_nodes[static_cast<size_t>(entry.node)];
    ++node.calls;
    node.total += elapsed;
    node.frameTime += static_cast<int32_t>(elapsed);
    // Nodes have no link to their parent; the entry now on top of the stack tells which node to
    // return to.
    m_current = m_stack.empty() ? 0 : m_stack.back().node;
}

int64_t CProfiler::BeginFrame() {
    if (!m_initialised || !m_enabled || m_suspended) {
        g_ProfilerActive = false;
        // Zero marks a break, so the time spent switched off or suspended is not added to the time
        // between frames.
        m_frameStart = 0;
        return 0;
    }
    g_ProfilerActive = true;
    m_frameOpen = true;
    const int64_t overhead = m_overhead;
    m_overhead = 0;
    // Sections still open from an earlier frame are dropped without being counted.
    m_stack.clear();
    m_current = 0;
    const int64_t t = Now();
    // This measures from one frame's start to the next, so it includes the frame itself.
    if (m_frameStart != 0) m_totalBetweenFrames += t - m_frameStart;
    m_frameStart = t;
    return overhead;
}

void CProfiler::BeginStep() {
    if (!g_ProfilerActive) return;
    m_stepStart = Now() - m_overhead;
    m_lastStepTime = 0;
    Push(PROFILER_ENGINE, PROFILE_DO_A_STEP);
}

void CProfiler::EndStep() {
    if (!g_ProfilerActive) return;
    // The step's section closes first, so the tree is back at the step's parent before the step is
    // measured.
    Pop();
    const int64_t step = Now() - (m_overhead + m_stepStart);
    m_totalStepTime += step;
    m_lastStepTime = step;
}

void CProfiler::EndFrame() {
    // Cleared even when profiling stopped during the frame; otherwise WriteToBuffer would go on
    // answering that a frame is open.
    m_frameOpen = false;
    if (!g_ProfilerActive) return;
    ++m_frameCount;
    const int64_t frameTime = Now() - m_overhead - m_frameStart;
    m_totalFrameTime += frameTime;
    const size_t count = m_nodes.size();
    if (m_streamMode) {
        m_stream.push_back(static_cast<int32_t>(frameTime));
        m_stream.push_back(static_cast<int32_t>(m_lastStepTime));
        m_stream.push_back(static_cast<int32_t>(count));
    }
    for (ProfilerNode& node : m_nodes) {
        // A tree with only the root sends its count of 1 and no node records.
        if (m_streamMode && count >= 2) {
            const uint32_t kind = node.key >> 28;
            const uint32_t id = node.key & 0x0FFFFFFFu;
            // Kind and id are joined in decimal here: kind 3 with id 7 becomes 300007.
            m_stream.push_back(static_cast<int32_t>(id + kind * 100000u));
            m_stream.push_back(node.frameTime);
            // Both links share one word, 16 bits each, with -1 cut to 0xFFFF. First child 2
            // without a sibling gives 0xFFFF0002.
            m_stream.push_back(static_cast<int32_t>((static_cast<uint32_t>(node.firstChild) & 0xFFFFu) |
                                                    (static_cast<uint32_t>(node.nextSibling) & 0xFFFFu) << 16));
        }
        node.frameTime = 0;
    }
    if (m_fileMode && m_interval > 0) {
        const int64_t now = Now();
        // Zero means no interval has begun, so the first measured frame starts the wait instead of
        // writing a report.
        if (m_lastDump == 0) m_lastDump = now;
        if (now - m_lastDump > static_cast<int64_t>(m_interval) * kSecond) {
            DumpToFile();
            m_lastDump = now;
        }
    }
}

void CProfiler::Enable(bool on) {
    m_enabled = on;
    if (!on) g_ProfilerActive = false;
}

void CProfiler::Suspend(bool on) {
    m_suspended = on;
    if (on) g_ProfilerActive = false;
}

void CProfiler::Finish() {
    if (m_initialised && m_fileMode) DumpToFile();
}

void CProfiler::Shutdown() {
    g_ProfilerActive = false;
    // The hooks are withdrawn before the members are reset, because Push needs the root node. The
    // reset also drops a clock given to SetClock, which Init leaves alone.
    Profiler_SetSectionHooks({});
    *this = CProfiler{};
}
