// Scenario "rollback": the frames of a two-player sync test over the running game, its objects made
// managed so that each frame's state holds the room's instances. The session is made
// and running before the step; each frame of the step saves the game state, loads the frame before it,
// simulates it again and compares the two. A refusal fails the frame (the out-of-memory error, which
// the runner reports) or is absorbed; the session and the room stay whole, and the frames after the
// step advance the session and compare equal (a mismatch stops the process).
#include "sites_scenario.h"

#include "room_walk.h"

#include "game/game_driver.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/object.h"
#include "rollback/rollback_context.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {

constexpr int32_t kStartFrames = 3;
constexpr int32_t kStepFrames = 3;
constexpr int32_t kCheckFrames = 3;

// The game's objects become managed, as a rollback game's are, so that the snapshots hold the room's
// instances.
void ManageEveryObject() {
    for (int32_t i = 0; i < Object_Count(); ++i)
        if (CObject* object = Object_Get(i)) object->flags |= COBJECT_MANAGED;
    g_ObjectAnyManaged = true;
    if (CRoom* room = Run_GetCurrentRoom())
        for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext)
            instance->flags |= INSTANCE_MANAGED;
}

class RollbackScenario : public SitesScenario {
  public:
    bool Prepare() override {
        if (!m_driver.Start(GAME_DATA_PATH, 1, {"-noerrors"})) {
            SitesScenario_Problem("the game did not start: %s", Code_LastErrorText());
            return false;
        }
        ManageEveryObject();
        BuiltinFunctionPtr create = nullptr;
        if (!Function_GetById(Function_FindBuiltin("rollback_create_game"), nullptr, &create, nullptr)) {
            SitesScenario_Problem("no built-in rollback_create_game");
            return false;
        }
        RValue result, args[2];
        RValue_SetUnset(&result);
        RValue_SetReal(&args[0], 2);
        RValue_SetBool(&args[1], true);
        create(&result, nullptr, nullptr, 2, args);
        RValue_FreeAndSetUndefined(&result);
        m_driver.Frames(kStartFrames);
        const RollbackContext& rollback = Rollback_Context();
        if (!rollback.session || !rollback.running || rollback.sessionType != ROLLBACK_SYNC_TEST) {
            SitesScenario_Problem("the sync test is not running after %d frames", kStartFrames);
            return false;
        }
        return true;
    }

    StepResult Step() override {
        const int32_t run = m_driver.Frames(kStepFrames);
        if (run != kStepFrames)
            return {StepEnding::Failed, "the game stopped in the sync test's frames (exit code " +
                                            std::to_string(Run_ExitCode) + "): " + Code_LastErrorText()};
        return {};
    }

    void Check(const StepResult& result, const StepRun& run) override {
        switch (result.ending) {
        case StepEnding::Completed:
            break;
        case StepEnding::Failed:
            SitesScenario_CheckFailure("the sync test's frames", result, run);
            break;
        case StepEnding::BadAlloc:
            SitesScenario_Problem("std::bad_alloc left a frame, and the game would end by std::terminate");
            std::_Exit(3);
        case StepEnding::ScriptError:
            SitesScenario_Problem("a script error left a frame past the runner: %s", result.detail.c_str());
            break;
        }
        if (Runner_Running) {
            const RollbackContext& rollback = Rollback_Context();
            if (!rollback.session || !rollback.running)
                SitesScenario_Problem("the sync test's session is gone after the step");
            GC_FullCollect();
            RoomWalk_Current(true);
            const uint64_t before = rollback.currentFrame;
            if (m_driver.Frames(kCheckFrames) != kCheckFrames)
                SitesScenario_Problem("the game stopped in the frames after the step (exit code %d): %s",
                                      Run_ExitCode, Code_LastErrorText());
            else if (rollback.currentFrame <= before)
                SitesScenario_Problem("the sync test stayed at frame %llu in the frames after the step",
                                      static_cast<unsigned long long>(before));
            RoomWalk_Current(true);
        }
        m_driver.Stop();
    }

  private:
    GameDriver m_driver;
};

} // namespace

SITES_SCENARIO("rollback", "the frames of a two-player sync test over the running game", RollbackScenario);
