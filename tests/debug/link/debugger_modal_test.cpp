// While a modal dialog blocks the main thread, the "Debugger Thread" answers the debugger; the main
// thread touches no link state until it stops the thread, and the collector's thread frees nothing
// meanwhile (run under ThreadSanitizer too).
#include "builtins/ds/ds_locked.h"
#include "builtins/ds/ds_map.h"
#include "debug/link/link_world.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/qx_object.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using debugtest::DebugClient;
using debugtest::ReplyReader;
using debugtest::Words;

namespace {

class DebuggerModalTest : public debugtest::LinkWorld {};

// An object of the collector's that notes the thread its deletion runs on.
class FreedOnProbe : public QXObjectBase {
  public:
    FreedOnProbe() {
        objectKind = OBJECT_KIND_CONTAINER;
        GC_RegisterObject(this);
    }
    ~FreedOnProbe() override { freedOn = std::this_thread::get_id(); }
    static inline std::thread::id freedOn;
};

} // namespace

// While the "Debugger Thread" serves (the main thread being held by a dialog) it may run script code
// (watches): the collector's thread then frees nothing, and what a collection sweeps meanwhile is freed
// by the thread that ran it.
TEST_F(DebuggerModalTest, TheCollectorsThreadFreesNothingWhileTheDebuggerThreadServes) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    GC_StartThread();
    GC_SetThreadSetting(true);
    Debugger_StartModalThread();
    FreedOnProbe::freedOn = {};
    new FreedOnProbe(); // garbage at once
    GC_FullCollect();
    EXPECT_EQ(FreedOnProbe::freedOn, std::this_thread::get_id());
    Debugger_StopModalThread();
    // Afterwards the collector's thread frees again.
    new FreedOnProbe();
    GC_FullCollect();
    EXPECT_NE(FreedOnProbe::freedOn, std::this_thread::get_id());
    GC_SetThreadSetting(false);
    GC_StopThread();
}

TEST_F(DebuggerModalTest, TheWorkerAnswersWhileTheMainThreadIsBlocked) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    for (int round = 0; round < 3; ++round) {
        Debugger_StartModalThread();
        // The "dialog": the main thread waits on the debugger's answers alone.
        for (uint32_t echo = 1; echo <= 5; ++echo) {
            std::vector<uint8_t> reply;
            ASSERT_TRUE(client.Exchange(1, Words().U32(echo).U32(0), &reply, nullptr)) << "round " << round;
            ReplyReader status{reply};
            status.at = 16;
            EXPECT_EQ(status.U32(), echo);
        }
        client.Send(3);
        std::vector<uint8_t> picked;
        ASSERT_TRUE(client.Exchange(15, {}, &picked, nullptr));
        Debugger_StopModalThread();
        EXPECT_TRUE(g_DebuggerPaused) << "the pause the worker took stays";
        client.Send(4);
        for (int i = 0; i < 50 && g_DebuggerPaused; ++i)
            Frame();
        EXPECT_FALSE(g_DebuggerPaused);
    }
    EXPECT_EQ(g_DebugLink.modalThread, nullptr);
}

// Consoles log from any thread while forwarding: the queue takes whole lines from four threads at once.
TEST_F(DebuggerModalTest, TheConsoleQueueTakesWholeLinesFromAnyThread) {
    LoadAndStart();
    ConsoleLines();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                DebugConsole().Output("thread %d line %03d of the queue\n", t, i);
        });
    std::string taken;
    for (int i = 0; i < 100; ++i)
        taken += ConsoleLines();
    for (std::thread& thread : threads)
        thread.join();
    taken += ConsoleLines();
    size_t lines = 0;
    for (size_t at = 0, end; (end = taken.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
        EXPECT_EQ(taken.compare(at, 7, "thread "), 0) << taken.substr(at, end - at);
    EXPECT_EQ(lines, 800u);
}

// The paused-state query empties the queue while other threads write to it: it takes the text under
// the queue's lock, so every line arrives whole.
TEST_F(DebuggerModalTest, ThePausedStateTakesTheConsoleQueueWhileThreadsWrite) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    client.Send(3);
    for (int i = 0; i < 50 && !g_DebuggerPaused; ++i)
        Frame();
    ASSERT_TRUE(g_DebuggerPaused);
    ConsoleLines();
    // The paused state without a frame (flags 0) in a batch: the queued text follows the header.
    auto queried = [&] {
        std::vector<uint8_t> reply;
        EXPECT_TRUE(client.Exchange(19, Words().U32(1).U32(11).S32(0), &reply, Frames()));
        ReplyReader state{reply};
        state.at = 8 + 3 * 4 + 4 + 4 + 8 + 8 + 4;
        return state.String();
    };
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t, &stop, &written] {
            for (int i = 0; !stop.load(); i = (i + 1) % 1000) {
                DebugConsole().Output("thread %d line %03d of the queue\n", t, i);
                ++written;
                std::this_thread::yield();
            }
        });
    // On a loaded machine the threads may start late: the queries begin once they write.
    while (written.load() < 2)
        std::this_thread::yield();
    std::string taken;
    for (int i = 0; i < 20; ++i)
        taken += queried();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    for (size_t at = 0, end; (end = taken.find('\n', at)) != std::string::npos; at = end + 1)
        ASSERT_EQ(taken.compare(at, 7, "thread "), 0) << taken.substr(at, end - at);
    EXPECT_FALSE(taken.empty());
    ConsoleLines();
    DebugConsole().Output("one more line\n");
    EXPECT_EQ(queried(), "one more line\n");
    EXPECT_EQ(ConsoleLines(), "");
}

// While the "Debugger Thread" answers state queries (which give the data-structure tables' lengths),
// other threads make maps and lists, as the audio link and extensions do.
TEST_F(DebuggerModalTest, StateRepliesReadTheTablesWhileThreadsMakeMapsAndLists) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    std::atomic<bool> stop{false};
    std::thread maker([&stop] {
        while (!stop) {
            const int32_t map = DsMap_CreateFromPairs(1, "n", 1.0, nullptr);
            DsMap_AddListLocked(map, "list", DsList_CreateNew());
            DsMap_DeleteIndex(map);
        }
    });
    Debugger_StartModalThread();
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> reply;
        ASSERT_TRUE(client.Exchange(19, Words().U32(1).U32(11).S32(0), &reply, nullptr)) << i;
    }
    Debugger_StopModalThread();
    stop = true;
    maker.join();
}
