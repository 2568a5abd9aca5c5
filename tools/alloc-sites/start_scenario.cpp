// Scenario "start": the game starts from the data file the build made, as the executable starts it
// (errors logged rather than shown in a dialog, no audio), and plays its first frames. A refusal in the
// start-up or a frame ends the game with the out-of-memory error (the report and exit code the runner
// gives an error nothing catches, which ends the process), fails the start with its failure result, or
// is absorbed; never a crash, hang or leak. A game that runs on is walked (its room's instances and
// layers), plays more frames and is shut down.
#include "room_walk.h"
#include "sites_scenario.h"

#include "game/game_driver.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/code_error.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {

constexpr int32_t kStepFrames = 3;
constexpr int32_t kCheckFrames = 3;

class StartScenario : public SitesScenario {
  public:
    bool Prepare() override { return true; }

    StepResult Step() override {
        bool started = false;
        try {
            started = m_driver.Start(GAME_DATA_PATH, 1, {"-noerrors"});
        } catch (const std::bad_alloc&) {
            return {StepEnding::BadAlloc, "the start-up"};
        }
        if (!started)
            return {StepEnding::Failed, "the start-up failed (exit code " + std::to_string(Run_ExitCode) + "): " +
                                            Code_LastErrorText()};
        try {
            if (m_driver.Frames(kStepFrames) != kStepFrames)
                return {StepEnding::Failed, "the game stopped in its first frames (exit code " +
                                                std::to_string(Run_ExitCode) + "): " + Code_LastErrorText()};
        } catch (const std::bad_alloc&) {
            return {StepEnding::BadAlloc, "a frame"};
        }
        return {};
    }

    void Check(const StepResult& result, const StepRun& run) override {
        switch (result.ending) {
        case StepEnding::Completed:
            break;
        case StepEnding::Failed:
            // Muted, the refusal's answer is the start's failure result; raised, the start fails with the
            // out-of-memory error.
            SitesScenario_CheckFailure("the start", result, run);
            break;
        case StepEnding::BadAlloc:
            // The runner ends the game with the out-of-memory error when a std::bad_alloc leaves the start-up
            // or a frame: one that got past it would end the executable by std::terminate, and what a
            // shut-down of the half-made game would do tells nothing more.
            SitesScenario_Problem("in %s: std::bad_alloc left it past the runner, and the game would end by "
                                  "std::terminate",
                                  result.detail.c_str());
            std::_Exit(3);
        case StepEnding::ScriptError:
            SitesScenario_Problem("a script error left the start-up or a frame past the runner: %s",
                                  result.detail.c_str());
            break;
        }
        if (result.ending == StepEnding::Completed && Runner_Running) {
            GC_FullCollect();
            RoomWalk_Current(true);
            if (m_driver.Frames(kCheckFrames) != kCheckFrames)
                SitesScenario_Problem("the game stopped in the frames after the step (exit code %d): %s",
                                      Run_ExitCode, Code_LastErrorText());
        }
        m_driver.Stop();
    }

  private:
    GameDriver m_driver;
};

} // namespace

SITES_SCENARIO("start", "the game's start from its own data file and its first frames", StartScenario);
