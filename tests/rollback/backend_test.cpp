#include "rollback/backend/single_player_backend.h"
#include "rollback/backend/sync_test_backend.h"

#include "rollback/fake_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(SinglePlayerBackend, StartGateWaitsForManualStartAndPreferences) {
    struct Case {
        const char* what;
        bool manualStart;
        bool usePrefs;
        bool prefs;
        bool start;
        bool runs;
    };
    const Case cases[] = {
        {"plain: first poll", false, false, false, false, true},
        {"manual start, not started", true, false, false, false, false},
        {"manual start, started", true, false, false, true, true},
        {"preferences, none set", false, true, false, true, false},
        {"preferences set, not started", false, true, true, false, false},
        {"preferences set, started", false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeListener listener;
        SinglePlayerBackend backend(&listener, c.manualStart, c.usePrefs);
        const uint8_t prefs[4] = {1, 2, 3, 4};
        if (c.prefs) {
            EXPECT_EQ(backend.SetPlayerPrefs(prefs, 4), ROLLBACK_OK);
        }
        if (c.start) {
            EXPECT_EQ(backend.StartGame(), c.usePrefs && !c.prefs ? ROLLBACK_REFUSED_IN_STATE : ROLLBACK_OK);
        }
        backend.DoPoll();
        backend.DoPoll();
        const auto running =
            std::count(listener.events.begin(), listener.events.end(), ROLLBACK_EVENT_RUNNING);
        EXPECT_EQ(running, c.runs ? 1 : 0);
    }
}

// The back ends' frame numbers are 32 bits wide: past INT32_MAX they wrap, and the confirmed frame
// still names the engine's frame before the current one.
TEST(SinglePlayerBackend, TheConfirmedFrameWrapsPastTheIntRangeAndWidensToTheFrameCount) {
    FakeListener listener;
    SinglePlayerBackend backend(&listener, false, false);
    backend.SetFrame(INT32_MAX);
    EXPECT_EQ(backend.IncrementFrame(), ROLLBACK_OK);
    EXPECT_EQ(backend.GetConfirmedFrame(), INT32_MIN);
    const int64_t engineFrame = int64_t{INT32_MAX} + 2;
    EXPECT_EQ(Stamp32_Widen(backend.GetConfirmedFrame(), engineFrame), engineFrame - 1);
}

TEST(SinglePlayerBackend, AnswersItsCodesAndPassesTheInputOfAFrame) {
    FakeListener listener;
    SinglePlayerBackend backend(&listener, false, true);
    const uint8_t bytes[40] = {0x01, 0x80};
    int32_t handle = -1;
    EXPECT_EQ(backend.AddPlayer({0, 2}, &handle), ROLLBACK_PLAYER_OUT_OF_RANGE);
    EXPECT_EQ(backend.AddPlayer({0, 1}, &handle), ROLLBACK_OK);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(backend.AddLocalInput(0, bytes, 2), ROLLBACK_NOT_RUNNING);
    std::vector<uint8_t> big(801, 7);
    EXPECT_EQ(backend.SetPlayerPrefs(big.data(), 801), ROLLBACK_PREFS_TOO_LARGE);
    EXPECT_EQ(backend.SetPlayerPrefs(big.data(), 800), ROLLBACK_OK);
    EXPECT_EQ(listener.lastEvent.code, ROLLBACK_EVENT_PREFERENCES);
    EXPECT_EQ(listener.lastEvent.second, 800);
    EXPECT_EQ(backend.StartGame(), ROLLBACK_OK);
    backend.DoPoll();
    EXPECT_EQ(backend.SetPlayerPrefs(big.data(), 4), ROLLBACK_REFUSED_IN_STATE);
    EXPECT_EQ(backend.SetFrameDelay(2), ROLLBACK_UNSUPPORTED);
    EXPECT_EQ(backend.SetPlayerPrefsFor(big.data(), 4, 0), ROLLBACK_UNSUPPORTED);

    // Inputs of one frame are OR-ed; a handle of another player and lengths past 30 bytes are held.
    EXPECT_EQ(backend.AddLocalInput(1, bytes, 2), ROLLBACK_PLAYER_OUT_OF_RANGE);
    EXPECT_EQ(backend.AddLocalInput(0, bytes, 40), ROLLBACK_OK);
    const uint8_t more[2] = {0x02, 0x00};
    backend.AddLocalInput(0, more, 2);
    uint8_t out[2] = {};
    int32_t flags = -1;
    EXPECT_EQ(backend.SyncInput(out, 2, &flags), ROLLBACK_OK);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0x80);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(backend.GetConfirmedFrame(), -1);
    backend.IncrementFrame();
    backend.SyncInput(out, 2, &flags);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(backend.GetConfirmedFrame(), 0);
}

TEST(LocalBackend, ChatTextIsCutAndEnded) {
    FakeListener listener;
    SinglePlayerBackend backend(&listener, false, false);
    const std::string text(300, 'x');
    EXPECT_EQ(backend.Chat(text.c_str(), -1), ROLLBACK_OK);
    EXPECT_EQ(listener.lastEvent.code, ROLLBACK_EVENT_CHAT);
    EXPECT_EQ(listener.lastEvent.second, -1);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(listener.lastEvent.payload)), 127u);
}

// A game for the sync test: its state is the frame count and a sum of the inputs, changed only by
// advancing with the back end's inputs; leak adds a value kept outside the state, which differs on
// the second simulation of a frame.
struct SyncTestGame {
    static constexpr int32_t kInputSize = 2;
    FakeListener listener;
    SyncTestBackend backend;
    std::vector<std::vector<uint8_t>> inputsSeen;
    bool leak = false;
    uint8_t outside = 0;

    explicit SyncTestGame(int32_t players) : backend(&listener, players, kInputSize, false, false) {
        listener.state = {0, 0, 0};
        listener.advance = [this] { return Advance(); };
        for (int32_t i = 1; i <= players; ++i) {
            int32_t handle = 0;
            backend.AddPlayer({i == 1 ? 0 : 1, i}, &handle);
        }
        backend.DoPoll();
    }

    bool Advance() {
        std::vector<uint8_t> inputs(static_cast<size_t>(kInputSize) * 4, 0);
        int32_t flags = 0;
        backend.SyncInput(inputs.data(), static_cast<int32_t>(inputs.size()), &flags);
        inputsSeen.push_back(inputs);
        ++listener.state[0];
        for (const uint8_t byte : inputs)
            listener.state[1] = static_cast<uint8_t>(listener.state[1] * 31 + byte);
        if (leak) listener.state[2] = ++outside;
        backend.IncrementFrame();
        return true;
    }

    void Frame(uint8_t localInput) {
        const uint8_t bytes[kInputSize] = {localInput, 0};
        backend.AddLocalInput(0, bytes, kInputSize);
        Advance();
    }
};

TEST(SyncTestBackend, ADeterministicGameRunsSixHundredFramesWithoutAReport) {
    SyncTestGame game(3);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 600; ++frame)
        game.Frame(static_cast<uint8_t>(frame));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game.listener.compares, 0);
    EXPECT_EQ(game.backend.GetSync().GetCurrentFrame(), 600);
    // Every frame but the first ran twice: with fresh inputs, then again from the saved ones.
    ASSERT_EQ(game.inputsSeen.size(), 1199u);
    EXPECT_EQ(game.inputsSeen[1], game.inputsSeen[2]);
    // Player 1 gets exactly the local input, players 2 and 3 random bytes.
    EXPECT_EQ(game.inputsSeen[99][0], 50);
    bool random = false;
    for (size_t i = 1; i < game.inputsSeen.size(); i += 2)
        random = random || game.inputsSeen[i][2] != 0 || game.inputsSeen[i][5] != 0;
    EXPECT_TRUE(random);
}

TEST(SyncTestBackend, RandomInputOffGivesOtherPlayersNothing) {
    SyncTestGame game(3);
    game.backend.SetRandomInput(false);
    for (int frame = 0; frame < 20; ++frame)
        game.Frame(1);
    for (const std::vector<uint8_t>& inputs : game.inputsSeen)
        EXPECT_EQ(inputs, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SyncTestBackend, AStateThatDiffersOnTheSecondRunIsReported) {
    SyncTestGame game(1);
    game.leak = true;
    testing::internal::CaptureStderr();
    game.Frame(0);
    game.Frame(0);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Checksum for frame 2 does not match saved ("), std::string::npos) << report;
    EXPECT_EQ(game.listener.logs, (std::vector<std::string>{"state-original.log", "state-rollback.log"}));
    EXPECT_EQ(game.listener.compares, 1);
}

// An exception that passes the second run of a frame (a script error in an event) leaves the back end
// running forward: the next frame takes its fresh input and is run again from it.
TEST(SyncTestBackend, AnExceptionInTheSecondRunLeavesTheNextFrameFresh) {
    SyncTestGame game(1);
    game.Frame(1);
    game.listener.advance = []() -> bool { throw std::runtime_error("from an event"); };
    EXPECT_THROW(game.Frame(2), std::runtime_error);
    game.listener.advance = [&game] { return game.Advance(); };
    const size_t before = game.inputsSeen.size();
    game.Frame(3);
    ASSERT_EQ(game.inputsSeen.size(), before + 2) << "run, then run again";
    EXPECT_EQ(game.inputsSeen[before][0], 3);
    EXPECT_EQ(game.inputsSeen[before + 1][0], 3);
}

// A frame whose state could not be saved, first or when simulated again, is not compared, and no later
// frame goes back to it: the session runs on without a report.
TEST(SyncTestBackend, AStateThatCouldNotBeSavedIsNeitherComparedNorLoaded) {
    for (const int32_t served : {0, 1}) {
        SCOPED_TRACE(served == 0 ? "refused at the first run" : "refused at the second run");
        SyncTestGame game(1);
        for (int frame = 0; frame < 3; ++frame)
            game.Frame(1);
        game.listener.refuseSaveAfter = served;
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < 4; ++frame)
            game.Frame(2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(game.listener.refuseSaveAfter, -1) << "the refusal was reached";
        EXPECT_EQ(game.listener.compares, 0);
        EXPECT_EQ(game.backend.GetSync().GetCurrentFrame(), 7);
        EXPECT_EQ(game.listener.state[0], 7);
    }
}

// A second run that ends before its step (the game ended, the room changed: the frame hook returns
// before the back end's IncrementFrame) saved nothing again, and is not compared with the first.
TEST(SyncTestBackend, ASecondRunEndingBeforeItsStepIsNotCompared) {
    SyncTestGame game(1);
    game.Frame(1);
    game.listener.advance = [] { return false; };
    testing::internal::CaptureStderr();
    game.Frame(2);
    game.Frame(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game.listener.compares, 0);
}

TEST(SyncTestBackend, ConfirmedFramesAndSyncMarks) {
    SyncTestGame game(1);
    EXPECT_EQ(game.backend.GetConfirmedFrame(), 0);
    game.Frame(0);
    EXPECT_EQ(game.backend.GetConfirmedFrame(), 0);
    game.Frame(0);
    EXPECT_EQ(game.backend.GetConfirmedFrame(), 1);
    game.Frame(0);
    EXPECT_EQ(game.backend.GetConfirmedFrame(), 2);

    // The frames at and right after a mark are not simulated again.
    game.leak = true;
    EXPECT_EQ(game.backend.SyncOnFrame(1), ROLLBACK_OK);
    const size_t before = game.inputsSeen.size();
    testing::internal::CaptureStderr();
    game.Frame(0);
    game.Frame(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game.inputsSeen.size(), before + 2);
}

} // namespace
