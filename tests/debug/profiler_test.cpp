// The profiler on a fake clock: the call tree, the report file, its interval and the status block.
#include "debug/profiler.h"

#include "base/console/console.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "runtime/registries/code_function.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives the global g_Profiler through frames, steps and nested sections, then checks its node
// tree, its text report and the words it writes to a buffer. Time is this one counter in
// microseconds, which moves only when a test moves it, so durations come out exact. The fixture
// starts the profiler for a report file or for streaming and then puts in the fake clock; a test
// opens a frame, pushes and pops sections in pairs, closes the frame and reads the result. The
// profiler and the function table are global, so the fixture cleans both up after each test.
int64_t s_profilerNow = 0;
int64_t ProfilerFakeClock() {
    return s_profilerNow;
}

// The registered functions are never called; only their names and their places in the table
// matter.
void NoBody(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

class ProfilerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown deletes whole.
        m_folder = std::filesystem::temp_directory_path() / ("hc_profiler_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        s_profilerNow = 1000;
        Function_FreeTable();
        // The order fixes the ids the tests push as PROFILER_BUILTIN: in the freshly emptied table
        // abs is 0 and sqrt is 1.
        Function_Add("abs", NoBody, 1);
        Function_Add("sqrt", NoBody, 1);
    }
    void TearDown() override {
        g_Profiler.Shutdown();
        Function_FreeTable();
        std::filesystem::remove_all(m_folder);
    }
    std::string ReportPath() const { return (m_folder / "profile.txt").string(); }
    static std::string ReadFile(const std::string& path) {
        std::stringstream text;
        // A file that cannot be opened inserts nothing, so it reads as an empty text and the
        // comparison in the test fails.
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    // A section of the given length (the clock moves only inside it).
    static void Section(int32_t kind, int32_t id, int64_t microseconds) {
        g_Profiler.Push(kind, id);
        s_profilerNow += microseconds;
        g_Profiler.Pop();
    }
    // The interval is in seconds, and 0 asks for no reports between frames.
    static void Start(const char* file, int32_t interval) {
        g_Profiler.Init(file, interval, false);
        g_Profiler.SetClock(ProfilerFakeClock);
    }
    // Enabled for the debugger: no file, the frames streamed.
    static void StartStreaming() {
        g_Profiler.Init(nullptr, 0, true);
        g_Profiler.SetClock(ProfilerFakeClock);
        g_Profiler.Enable(true);
    }

    std::filesystem::path m_folder;
};

TEST_F(ProfilerTest, TheSameSectionTwiceUnderTheStepIsOneNodeWithTwoCalls) {
    Start(ReportPath().c_str(), 0);
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    g_Profiler.BeginStep();
    Section(PROFILER_ENGINE, PROFILE_HANDLE_STEP, 10);
    Section(PROFILER_ENGINE, PROFILE_HANDLE_STEP, 30);
    g_Profiler.EndStep();
    g_Profiler.EndFrame();
    const std::vector<ProfilerNode>& nodes = g_Profiler.Nodes();
    ASSERT_EQ(nodes.size(), 3u);
    // A key holds the kind in its top four bits and the id below them, here kind 6 with id 21 for
    // the step. Node 0 is the root, so the step is node 1 and its only child node 2.
    EXPECT_EQ(nodes[1].key, 6u << 28 | 21u);
    EXPECT_EQ(nodes[1].firstChild, 2);
    EXPECT_EQ(nodes[2].key, 6u << 28 | 4u);
    EXPECT_EQ(nodes[2].calls, 2);
    // Both calls add up in the one node: 10 + 30.
    EXPECT_EQ(nodes[2].total, 40);
    EXPECT_EQ(nodes[2].nextSibling, -1);
}

// Every reading of this clock costs 5 microseconds, so each Push costs 5 between its two readings.
int64_t CostlyClock() {
    return s_profilerNow += 5;
}

TEST_F(ProfilerTest, PushTakesItsOwnCostOffTheSectionsAroundIt) {
    Start(ReportPath().c_str(), 0);
    g_Profiler.SetClock(CostlyClock);
    g_Profiler.BeginFrame();
    g_Profiler.Push(PROFILER_ENGINE, PROFILE_HANDLE_STEP);
    g_Profiler.Push(PROFILER_BUILTIN, 0);
    g_Profiler.Pop();
    g_Profiler.Pop();
    g_Profiler.EndFrame();
    const std::vector<ProfilerNode>& nodes = g_Profiler.Nodes();
    ASSERT_EQ(nodes.size(), 3u);
    // The inner section spans one reading after its push; the outer one its own, the inner push's
    // (less its 5 of overhead) and the inner section's.
    EXPECT_EQ(nodes[2].total, 5);
    // From the end of its own push to its pop the clock is read four times, which makes 20; the
    // inner push's 5 comes off.
    EXPECT_EQ(nodes[1].total, 15);
    // The frame hands the profiler's own time on to the frame timing.
    EXPECT_EQ(g_Profiler.BeginFrame(), 10);
    // The 10 was the cost of two pushes at 5 each. It is handed out once, so with no push since
    // then the next frame gets 0.
    EXPECT_EQ(g_Profiler.BeginFrame(), 0);
}

// Each frame lasts 4000: HandleStep takes 500 + 1000, HandleOther 1500 + 250, and 750 pass outside
// the step, which itself takes 3250.
TEST_F(ProfilerTest, TheReportFoldsOneSectionMetUnderTwoParents) {
    Start(ReportPath().c_str(), 0);
    for (int frame = 0; frame < 2; ++frame) {
        g_Profiler.BeginFrame();
        g_Profiler.BeginStep();
        g_Profiler.Push(PROFILER_ENGINE, PROFILE_HANDLE_STEP);
        Section(PROFILER_BUILTIN, 1, 500); // sqrt
        s_profilerNow += 1000;
        g_Profiler.Pop();
        g_Profiler.Push(PROFILER_ENGINE, PROFILE_HANDLE_OTHER);
        Section(PROFILER_BUILTIN, 1, 1500);
        Section(PROFILER_CODE, 3, 250);
        g_Profiler.Pop();
        g_Profiler.EndStep();
        s_profilerNow += 750;
        g_Profiler.EndFrame();
    }
    const std::string printed = DebugConsoleOutput([] { g_Profiler.Finish(); });
    EXPECT_EQ(printed, "Dumping profile data to " + ReportPath() + "\n");
    // Times include the sections nested inside, so HandleStep's 1.500 contains sqrt's 0.500. The
    // two sqrt nodes fold into one row: 0.5 + 1.5 = 2.000 ms a frame over 2 calls, or 1.000 a
    // call. Rows run from the longest time per frame down, and code id 3, which has no name here,
    // prints as <?>.
    const std::string expected = " (Win32)\n"
                                 "\n"
                                 "Frame Count:                   2\n"
                                 "Frame total ms:                8\n"
                                 "Average frame time(ms):        4.00\n"
                                 "Average step time(ms):         3.25\n"
                                 "\n"
                                 "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
                                 "[DoAStep]                                          3.250        3.250        1.000\n"
                                 "sqrt                                               2.000        1.000        2.000\n"
                                 "[HandleOther]                                      1.750        1.750        1.000\n"
                                 "[HandleStep]                                       1.500        1.500        1.000\n"
                                 "<?>                                                0.250        0.250        1.000\n";
    EXPECT_EQ(ReadFile(ReportPath()), expected);
}

TEST_F(ProfilerTest, AnIntervalRewritesTheReportAfterItsSecondsHavePassed) {
    Start(ReportPath().c_str(), 5);
    int dumps = 0;
    // The clock jumps inside the frame, so EndFrame sees exactly the given time; a dump is
    // recognised by the message it prints.
    const auto frameEndingAt = [&](int64_t time) {
        g_Profiler.BeginFrame();
        s_profilerNow = time;
        const std::string printed = DebugConsoleOutput([] { g_Profiler.EndFrame(); });
        if (printed.find("Dumping profile data to") != std::string::npos) ++dumps;
    };
    frameEndingAt(1000000); // the first profiled frame end starts the interval
    // Exactly 5 seconds after the start is not enough; the report needs one microsecond more.
    frameEndingAt(6000000);
    EXPECT_EQ(dumps, 0);
    frameEndingAt(6000001);
    EXPECT_EQ(dumps, 1);
    // The interval now counts from the dump at 6000001, so this frame end is again exactly 5
    // seconds later and writes nothing.
    frameEndingAt(11000001);
    EXPECT_EQ(dumps, 1);
    frameEndingAt(11000002);
    EXPECT_EQ(dumps, 2);
}

TEST_F(ProfilerTest, WithoutAnIntervalOnlyTheExitWritesAReport) {
    Start(ReportPath().c_str(), 0);
    for (int i = 0; i < 3; ++i) {
        g_Profiler.BeginFrame();
        // Each frame lasts 20 seconds, so even a short interval would have led to a report by the
        // second frame end.
        s_profilerNow += 20000000;
        g_Profiler.EndFrame();
    }
    EXPECT_FALSE(std::filesystem::exists(ReportPath()));
    DebugConsoleOutput([] { g_Profiler.Finish(); });
    EXPECT_NE(ReadFile(ReportPath()).find("Frame Count:                   3\n"), std::string::npos);
}

TEST_F(ProfilerTest, AReportThatCannotBeOpenedIsSkippedWithAMessage) {
    // SetUp makes only the outer folder, and the profiler does not create the absent one in
    // between.
    const std::string path = (m_folder / "missing" / "profile.txt").string();
    Start(path.c_str(), 0);
    EXPECT_EQ(DebugConsoleOutput([] { g_Profiler.Finish(); }),
              "Dumping profile data to " + path + "\n...FAILED to open file\n");
}

TEST_F(ProfilerTest, DebuggerModeProfilesOnlyWhileEnabledAndNotSuspended) {
    Start(nullptr, 0);
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.Enable(true);
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    g_Profiler.Suspend(true);
    // Suspending and disabling clear the flag at once, without waiting for the next BeginFrame.
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.Suspend(false);
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    g_Profiler.Enable(false);
    EXPECT_FALSE(g_ProfilerActive);
}

// The status block read back word by word.
std::vector<uint32_t> Words(IBuffer* buffer) {
    // The position counts the bytes written from the start of the data, so a test sets it back to
    // 0 before each new reply to read that reply alone.
    std::vector<uint32_t> words(static_cast<size_t>(buffer->position) / 4);
    std::memcpy(words.data(), buffer->data, words.size() * 4);
    return words;
}

TEST_F(ProfilerTest, TheStatusBlockCarriesTheTotalsAndTheStreamThenStartsAfresh) {
    const int32_t id = Buffer_Create(1024, buffer_grow, 1);
    IBuffer* reply = Buffer_GetFromIndex(id);
    StartStreaming();
    g_Profiler.WriteToBuffer(reply);
    // With no frame counted the whole block is a single 0.
    EXPECT_EQ(Words(reply), std::vector<uint32_t>{0});

    reply->position = 0;
    g_Profiler.BeginFrame();
    g_Profiler.BeginStep();
    Section(PROFILER_BUILTIN, 0, 2000);
    g_Profiler.EndStep();
    s_profilerNow += 1000;
    g_Profiler.EndFrame();
    g_Profiler.WriteToBuffer(reply);
    const std::vector<uint32_t> words = Words(reply);
    float frameMs = 0, stepMs = 0;
    ASSERT_GE(words.size(), 6u);
    // The two times travel as the bits of 32-bit floats, so they are copied back rather than
    // converted.
    std::memcpy(&frameMs, &words[1], 4);
    std::memcpy(&stepMs, &words[2], 4);
    EXPECT_EQ(words[0], 1u);
    EXPECT_FLOAT_EQ(frameMs, 3.0f);
    EXPECT_FLOAT_EQ(stepMs, 2.0f);
    EXPECT_EQ(words[4], 3u); // nodes: root, step, abs
    // Five words a node: code, calls, total microseconds, first child and next sibling, with
    // 0xFFFFFFFF for no link. The code is the kind times 100000 plus the id, so 600021 is kind 6,
    // id 21.
    const std::vector<uint32_t> tree = {0,       0, 0,    1,          0xFFFFFFFF, // root
                                        600021,  1, 2000, 2,          0xFFFFFFFF, // [DoAStep]
                                        0,       1, 2000, 0xFFFFFFFF, 0xFFFFFFFF}; // abs
    // 33 words: 5 of header, 15 of tree, then the stream with its leading 1, 3 words for the frame
    // and 3 for each of 3 nodes.
    ASSERT_EQ(words.size(), 5u + tree.size() + 1 + 3 + 9);
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 5, words.begin() + 5 + 15), tree);
    // The stream: frame time, step time, node count, then per node key code, frame time and links.
    const std::vector<uint32_t> stream = {1, 3000, 2000, 3, 0, 0, 0xFFFF0001u, 600021, 2000, 0xFFFF0002u, 0, 2000,
                                          0xFFFFFFFFu};
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 20, words.end()), stream);

    reply->position = 0;
    // Writing the block also cleared the totals, so a second write with no frame between them is
    // again the lone 0.
    g_Profiler.WriteToBuffer(reply);
    EXPECT_EQ(Words(reply), std::vector<uint32_t>{0});
    Buffer_DestroyIndex(id);
}

// A session that profiles for ever counts its frames past the int range; the reply's 32-bit field holds
// the largest it can.
TEST_F(ProfilerTest, TheFrameCountGoesOnPastTheIntRangeAndTheReplyHoldsItsLargest) {
    const int32_t id = Buffer_Create(1024, buffer_grow, 1);
    IBuffer* reply = Buffer_GetFromIndex(id);
    StartStreaming();
    // Setting the count directly spares running two thousand million frames; the one empty frame
    // then takes it to 2147483648.
    g_Profiler.SetFrameCount(INT32_MAX);
    g_Profiler.BeginFrame();
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.FrameCount(), int64_t{INT32_MAX} + 1);
    g_Profiler.WriteToBuffer(reply);
    ASSERT_GE(Words(reply).size(), 1u);
    EXPECT_EQ(Words(reply)[0], static_cast<uint32_t>(INT32_MAX));
    Buffer_DestroyIndex(id);
}

} // namespace
