// Scenario "room": a room change, as the frame carries it out, into a room of more layers, elements and
// instances than the first size of each pool, map and table that keeps them (room_world.h), its first
// frames, and the change back, which ends it. A refusal in the room's start, a frame or its end is
// answered as the game answers an error (the out-of-memory error ends the game), a failure result or is
// absorbed, and leaves nothing half made: the room the game is left in is walked whole, and the game
// shut down leaks nothing. A run that went through is walked again in the crowded room, entered once
// more with nothing refused, and played on.
#include "room_walk.h"
#include "room_world.h"
#include "sites_scenario.h"

#include "game/game_driver.h"
#include "instance/instances/run_pending.h"
#include "room/room_start.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/code_error.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {

constexpr int32_t kStepFrames = 2;
constexpr int32_t kCheckFrames = 3;

class RoomScenario : public SitesScenario {
  public:
    bool Prepare() override {
        const std::string file = RoomWorld_File();
        if (file.empty()) return false;
        m_driver.SetLinkRecord(RoomWorld_FillLink);
        if (!m_driver.Start(file, 1, {"-noerrors"}) || m_driver.Frames(1) != 1 ||
            Run_GetCurrentRoomIndex() != kRoomStart) {
            SitesScenario_Problem("the rooms' game did not start in its first room: %s", Code_LastErrorText());
            return false;
        }
        return true;
    }

    StepResult Step() override {
        try {
            Run_PendingRoomAction = kRoomCrowded;
            if (m_driver.Frames(kStepFrames) != kStepFrames) return Stopped("in the crowded room's first frames");
            // Counted without asking for memory, before the room ends.
            m_census = RoomWorld_Count(Run_GetCurrentRoom());
            m_crowdedIndex = Run_GetCurrentRoomIndex();
            Run_PendingRoomAction = kRoomStart;
            if (m_driver.Frames(1) != 1) return Stopped("in the frame that ends the crowded room");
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
            SitesScenario_CheckFailure("the game", result, run);
            break;
        case StepEnding::BadAlloc:
            // A frame answers a std::bad_alloc with the out-of-memory error: this one got past the runner.
            SitesScenario_Problem("in %s: std::bad_alloc left it past the runner",
                                  result.detail.c_str());
            std::_Exit(3);
        case StepEnding::ScriptError:
            SitesScenario_Problem("a script error left a frame past the runner: %s", result.detail.c_str());
            break;
        }
        GC_FullCollect();
        RoomWalk_Current(result.ending == StepEnding::Completed);
        if (result.ending == StepEnding::Completed && Runner_Running) {
            const RoomCensus wanted = RoomWorld_CrowdedCensus();
            if (m_crowdedIndex != kRoomCrowded)
                SitesScenario_Problem("the step's frames left the game in room %d", m_crowdedIndex);
            else if (!(m_census == wanted))
                SitesScenario_Problem("the crowded room started with %s; its template holds %s",
                                      RoomWorld_CensusText(m_census).c_str(), RoomWorld_CensusText(wanted).c_str());
            if (Run_GetCurrentRoomIndex() != kRoomStart)
                SitesScenario_Problem("the crowded room's end left the game in room %d", Run_GetCurrentRoomIndex());
            // Pools, maps and tables the refused run left behind serve the room once more.
            Run_PendingRoomAction = kRoomCrowded;
            if (m_driver.Frames(kCheckFrames) != kCheckFrames) {
                SitesScenario_Problem("the game stopped in the crowded room entered again (exit code %d): %s",
                                      Run_ExitCode, Code_LastErrorText());
            } else {
                GC_FullCollect();
                RoomWalk_Current(true);
                const RoomCensus again = RoomWorld_Count(Run_GetCurrentRoom());
                if (!(again == wanted))
                    SitesScenario_Problem("the crowded room entered again holds %s; its template %s",
                                          RoomWorld_CensusText(again).c_str(), RoomWorld_CensusText(wanted).c_str());
            }
        }
        m_driver.Stop();
    }

  private:
    static StepResult Stopped(const char* where) {
        return {StepEnding::Failed, std::string("the game stopped ") + where + " (exit code " +
                                        std::to_string(Run_ExitCode) + "): " + Code_LastErrorText()};
    }

    GameDriver m_driver;
    RoomCensus m_census;
    int32_t m_crowdedIndex = -1;
};

} // namespace

SITES_SCENARIO("room", "a room change into a crowded room, its first frames and its end", RoomScenario);
