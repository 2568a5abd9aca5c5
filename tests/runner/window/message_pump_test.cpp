/*
 * Drives the runner's message pump with a real window and events pushed into the SDL queue. The
 * fixture records the main thread, installs the hooks and registers Record as the window's
 * procedure, so handled events end up in g_received. The tests then check how events and a posted
 * quit change the running flags, which thread may pump, and that the precise sleep pumps too.
 */
#include "runner/window/message_pump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/threads/thread.h"
#include "base/time/timing.h"
#include "platform/window/window.h"
#include "runner/run/install_order.h"
#include "runner/state/runner_state.h"

namespace {

std::vector<WindowEvent> g_received;

void Record(const WindowEvent& event) {
    g_received.push_back(event);
}

class MessagePump : public ::testing::Test {
  protected:
    void SetUp() override {
        Thread_RecordMainThread();
        Runner_InstallHooks();
        std::string error;
        window_ = PlatformWindow_Open("pump test", 160, 120, &error);
        ASSERT_NE(window_, nullptr) << error;
        Runner_SetMainWindow(window_, Record);
        Runner_ProcessMessages(); // what the window system sent on its own
        // Also drops events that an earlier test left in the queue, so the counts below start at
        // 0.
        g_received.clear();
        Runner_Running = true;
        Runner_QuitSeen = false;
    }
    void TearDown() override {
        Runner_SetMainWindow(nullptr, nullptr);
        PlatformWindow_Close(window_);
        Runner_Running = false;
        Runner_QuitSeen = false;
    }
    static void PushKey(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    PlatformWindow* window_ = nullptr;
};

} // namespace

TEST_F(MessagePump, EventsReachTheProcedureAndQuitEndsTheLoop) {
    PushKey(SDLK_a);
    EXPECT_FALSE(Runner_ProcessMessages());
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].kind, WindowEventKind::KeyDown);
    EXPECT_EQ(g_received[0].key, 'A');
    EXPECT_TRUE(Runner_Running);

    PushKey(SDLK_b);
    Runner_PostQuit();
    EXPECT_TRUE(Runner_ProcessMessages());
    EXPECT_EQ(g_received.size(), 2u); // the event before the quit is still handled
    EXPECT_FALSE(Runner_Running);
    EXPECT_TRUE(Runner_QuitSeen);
    EXPECT_FALSE(Runner_ProcessMessages()); // the quit is taken once
}

TEST_F(MessagePump, OtherThreadsDoNotPump) {
    Runner_PostQuit();
    bool answer = true;
    std::thread([&] { answer = Runner_ProcessMessages(); }).join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(Runner_Running);
    // The call from the other thread left the quit pending, and the main thread still receives it.
    EXPECT_TRUE(Runner_ProcessMessages());
}

TEST_F(MessagePump, ThePreciseSleepPumpsWhileItSpins) {
    PushKey(SDLK_c);
    // Nothing here calls the pump directly: the key arrives through the sleep itself, by way of
    // the installed hooks.
    Timing_SleepMicroseconds(500, true);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].key, 'C');
    PushKey(SDLK_d);
    Timing_SleepMicroseconds(500, false); // the plain sleep does not pump
    EXPECT_EQ(g_received.size(), 1u);
}
