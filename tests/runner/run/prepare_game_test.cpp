#include "runner/run/prepare_game.h"

#include "base/time/game_clock.h"
#include "gfx/display/display_state.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "room/run_globals.h"
#include "runner/run/run_transitions.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "storage/show_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& PrepareCalls() {
    static std::vector<std::string> calls;
    return calls;
}

bool s_prepareScriptsPass = true;
bool s_prepareTimeLinesPass = true;
std::vector<std::string> s_prepareBoxTexts;

// Returns at once, so no test waits on a real box. The text is copied into a string, so the checks
// don't depend on the caller's pointer staying valid.
int RecordingPrepareBox(const char*, const char* text, const char* const*, int) {
    s_prepareBoxTexts.emplace_back(text);
    return 0;
}

class PrepareGameTest : public testing::Test {
  protected:
    void SetUp() override {
        PrepareCalls().clear();
        s_prepareBoxTexts.clear();
        // Both steps succeed unless a test says otherwise; the recorders read these flags when
        // they are called, so a test can change them after SetUp.
        s_prepareScriptsPass = s_prepareTimeLinesPass = true;
        savedBox_ = g_PlatformMessageBox;
        g_PlatformMessageBox = RecordingPrepareBox;
        savedHeadless_ = g_RunnerSettings.headless;
        // Starts from a run that may show boxes, so an empty box list after a success means that
        // no message was raised, not that it was suppressed.
        g_RunnerSettings.headless = false;
        PrepareSteps& steps = PrepareGame_Steps();
        steps.audioInit = [] { PrepareCalls().push_back("audio init"); };
        steps.gamePrepare = [] { PrepareCalls().push_back("game"); };
        steps.scriptPrepare = [] {
            PrepareCalls().push_back("scripts");
            return s_prepareScriptsPass;
        };
        steps.timeLinePrepare = [] {
            PrepareCalls().push_back("time lines");
            return s_prepareTimeLinesPass;
        };
        steps.objectPrepare = [] { PrepareCalls().push_back("objects"); };
        steps.roomPrepare = [] {
            PrepareCalls().push_back("rooms");
            return true;
        };
        steps.sequencePrepare = [] { PrepareCalls().push_back("sequences"); };
        steps.audioPrepare = [] { PrepareCalls().push_back("audio"); };
    }
    void TearDown() override {
        // The steps, the box hook and the settings are process-wide, so they must not carry over
        // into other tests in the same program.
        PrepareGame_ResetSteps();
        g_PlatformMessageBox = savedBox_;
        g_RunnerSettings.headless = savedHeadless_;
    }

  private:
    PlatformMessageBox savedBox_ = nullptr;
    bool savedHeadless_ = false;
};

} // namespace

// Audio opens first and prepares its streams and groups last, after the sequences. The prepared game's
// render states are saved for the game's start.
TEST_F(PrepareGameTest, StepsRunInOrder) {
    const int depth = RenderStateManager::StackDepth();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(PrepareGame());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RenderStateManager::StackDepth(), depth + 1);
    // Takes off the one level that the successful preparation pushed, which leaves the stack at
    // its starting depth.
    RenderStateManager::PopStates();
    EXPECT_EQ(PrepareCalls(), (std::vector<std::string>{"audio init", "game", "scripts", "time lines", "objects",
                                                        "rooms", "sequences", "audio"}));
    // One contiguous search, so any other output between these lines fails the test. Sequences and
    // audio have no line here; only the recorded list covers their place.
    EXPECT_NE(output.find("Audio_Init()\nGame_Prepare()\nScript_Prepare() \nTimeLine_Prepare() \n"
                          "Object_Prepare() \nRoom_Prepare() \nFinished PrepareGame() \n"),
              std::string::npos)
        << output;
    EXPECT_TRUE(s_prepareBoxTexts.empty());
}

// A failing step stops the sequence; its message goes to the console and to a message box, which a
// headless run does not show.
TEST_F(PrepareGameTest, AFailingStepStopsThePreparation) {
    // stepsRun counts the failing step itself: audio init, game and scripts make 3, and time lines
    // makes 4.
    const struct {
        bool scripts, timeLines;
        const char* message;
        size_t stepsRun;
    } cases[] = {{false, true, "Failed to compile the scripts.", 3},
                 {true, false, "Failed to compile the actions in the time lines.", 4}};
    for (const auto& c : cases) {
        for (const bool headless : {false, true}) {
            // SetUp runs once for all four passes, so what the previous pass recorded has to go
            // before the counts are compared.
            PrepareCalls().clear();
            s_prepareBoxTexts.clear();
            s_prepareScriptsPass = c.scripts;
            s_prepareTimeLinesPass = c.timeLines;
            g_RunnerSettings.headless = headless;
            testing::internal::CaptureStdout();
            EXPECT_FALSE(PrepareGame());
            const std::string output = testing::internal::GetCapturedStdout();
            EXPECT_EQ(PrepareCalls().size(), c.stepsRun) << c.message;
            EXPECT_NE(output.find(std::string(c.message) + "\n"), std::string::npos) << output;
            EXPECT_EQ(output.find("Finished PrepareGame()"), std::string::npos) << output;
            if (headless)
                EXPECT_TRUE(s_prepareBoxTexts.empty()) << c.message;
            else
                EXPECT_EQ(s_prepareBoxTexts, (std::vector<std::string>{c.message}));
        }
    }
}

// In the newer layout the game starts drawing in its default colour (the older layout keeps the colour),
// and with the texture interpolation of its window flags.
TEST(GamePrepareTest, DrawColourAndInterpolationFollowTheGame) {
    const LoadedGame saved = g_LoadedGame;
    const GameClock savedClock = g_GameClock;
    const RunGlobals savedGlobals = g_RunGlobals;
    g_LoadedGame.drawColourSet = true;
    g_LoadedGame.drawColour = 0x123456;
    g_LoadedGame.newerLayout = false;
    const bool savedInterpolation = g_Display.interpolate;
    GR_Draw_SetColour(0xABCDEF);
    for (const bool interpolate : {true, false}) {
        g_Display.interpolate = interpolate;
        // Starts from the opposite setting, so each pass succeeds only if Game_Prepare really
        // changes it.
        GR_D3D_SetTexInterpolation(!interpolate);
        Game_Prepare();
        EXPECT_EQ(GR_D3D_GetTexInterpolation(), interpolate);
    }
    // drawColourSet is true here as well, yet 0xABCDEF survives both calls, so the flag alone
    // doesn't apply the colour. The mask compares the low 24 bits and ignores anything above them.
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFFu, 0xABCDEFu);
    g_LoadedGame.newerLayout = true;
    g_LoadedGame.gameSpeed = 60;
    Game_Prepare();
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFFu, 0x123456u);
    // The checks above are EXPECTs, which don't leave the test on failure, so these lines still
    // run after a mismatch.
    g_Display.interpolate = savedInterpolation;
    g_LoadedGame = saved;
    g_GameClock = savedClock;
    g_RunGlobals = savedGlobals;
    GR_Draw_SetColour(0);
}
