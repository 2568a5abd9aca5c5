// Scenario "save": game_save then game_load, as the built-ins call them, in the crowded room of the
// rooms' game (room_world.h) whose instances hold texts, arrays and the ids of ds maps, lists and grids.
// The step saves the running game over a file that holds other bytes, then loads a file saved earlier,
// before the game was changed. A refused save fails as a failure (false, or the out-of-memory error)
// with the old file kept whole, or writes the state whole; a refused load fails with the running game as
// it was, or puts the saved state in force whole. Either way the room is walked whole, the game plays
// on and its shut-down leaks nothing.
#include "room_walk.h"
#include "room_world.h"
#include "sites_scenario.h"

#include "game/game_driver.h"
#include "instance/instances/instance.h"
#include "instance/instances/run_pending.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_saved_values.h"
#include "room/game_state/game_state.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/run_globals.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "storage/game_paths.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kEarlier = "earlier.sav";
constexpr const char* kSlot = "slot.sav";
constexpr const char* kSlotBefore = "the slot's bytes before the save";
constexpr int32_t kCheckFrames = 2;

// A built-in called as a script calls it; its result as a number (the value freed).
double Call(const char* name, std::vector<RValue> args) {
    BuiltinFunctionPtr function = nullptr;
    if (!Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr)) {
        SitesScenario_Problem("no built-in %s", name);
        return -1;
    }
    RValue result{};
    function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    const double number = RValue_GetKind(&result) == RVK_NUMBER ? result.val : -1;
    RValue_FreeAndSetUndefined(&result);
    for (RValue& arg : args)
        RValue_FreeAndSetUndefined(&arg);
    return number;
}

RValue Real(double number) {
    RValue value{};
    RValue_SetReal(&value, number);
    return value;
}

RValue Text(const char* text) {
    RValue value{};
    RValue_SetString(&value, text);
    return value;
}

// The whole state as a save writes it.
std::vector<uint8_t> StateBytes() {
    Buffer_Standard buffer(4096, buffer_grow, 1);
    BufferValueWriter out(buffer);
    if (!GameState_Write(out) || out.Failed()) {
        SitesScenario_Problem("the game's state could not be written");
        return {};
    }
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

// Where two states part: the first byte that differs, or the shorter one's size.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

std::string SavePath(const char* name) {
    return std::string(IO_GetSavePrePend()) + name;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The user's data folder of this process alone (runs go side by side), gone at its exit.
bool MakeDataHome() {
    static char s_home[512];
    const std::string home =
        (std::filesystem::temp_directory_path() / ("alloc_sites_save_" + std::to_string(getpid()))).string();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    if (home.size() >= sizeof s_home || !std::filesystem::create_directories(home, error)) return false;
    std::snprintf(s_home, sizeof s_home, "%s", home.c_str());
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_home, ignored);
    });
    return setenv("XDG_DATA_HOME", s_home, 1) == 0;
}

class SaveScenario : public SitesScenario {
  public:
    bool Prepare() override {
        const std::string file = RoomWorld_File();
        if (file.empty()) return false;
        if (!MakeDataHome()) {
            SitesScenario_Problem("no data folder of the process's own");
            return false;
        }
        m_driver.SetLinkRecord(RoomWorld_FillLink);
        const bool started = m_driver.Start(file, 1, {"-noerrors"});
        Run_PendingRoomAction = kRoomCrowded;
        if (!started || m_driver.Frames(2) != 2 || Run_GetCurrentRoomIndex() != kRoomCrowded) {
            SitesScenario_Problem("the rooms' game did not reach its crowded room: %s", Code_LastErrorText());
            return false;
        }
        Fill();
        if (!GameState_SaveFile(kEarlier)) {
            SitesScenario_Problem("the earlier state was not saved");
            return false;
        }
        // The state as a load of that file makes it (a loaded layer lists its elements the other way
        // round), and then changed.
        GameState_QueueLoadFile(kEarlier);
        if (!GameState_ApplyQueuedLoad()) {
            SitesScenario_Problem("the earlier state did not load");
            return false;
        }
        m_earlier = StateBytes();
        Change();
        m_changed = StateBytes();
        std::ofstream(SavePath(kSlot), std::ios::binary) << kSlotBefore;
        return !m_earlier.empty() && m_earlier != m_changed;
    }

    StepResult Step() override {
        try {
            if (!GameState_SaveFile(kSlot)) return {StepEnding::Failed, "the save failed"};
            m_saved = true;
            GameState_QueueLoadFile(kEarlier);
            if (!GameState_ApplyQueuedLoad()) return {StepEnding::Failed, "the load failed"};
            m_loaded = true;
        } catch (const std::bad_alloc&) {
            return {StepEnding::BadAlloc, m_saved ? "the load" : "the save"};
        }
        return {};
    }

    void Check(const StepResult& result, const StepRun& run) override {
        switch (result.ending) {
        case StepEnding::Completed:
            break;
        case StepEnding::Failed:
            if (!run.refused) SitesScenario_Problem("%s with nothing refused", result.detail.c_str());
            break;
        case StepEnding::BadAlloc:
            // The save and the load answer a refusal with their failure result; a std::bad_alloc would reach
            // the frame, which ends the game with the out-of-memory error.
            SitesScenario_Problem("in %s: std::bad_alloc left it, and the frame would end the game",
                                  result.detail.c_str());
            std::_Exit(3);
        case StepEnding::ScriptError:
            if (!SitesScenario_IsOutOfMemory(result.detail))
                SitesScenario_Problem("the step raised another error than the out-of-memory error: %s",
                                      result.detail.c_str());
            break;
        }
        GameState_ClearQueue();
        const std::vector<uint8_t> slot = FileBytes(SavePath(kSlot));
        if (m_saved && slot != m_changed)
            SitesScenario_Problem("the save answered success and wrote %zu bytes other than the game's %zu",
                                  slot.size(), m_changed.size());
        if (!m_saved && slot != std::vector<uint8_t>(kSlotBefore, kSlotBefore + std::strlen(kSlotBefore)))
            SitesScenario_Problem("the failed save left the file of %zu bytes, not the old one", slot.size());
        const std::vector<uint8_t> state = StateBytes();
        if (m_loaded && state != m_earlier)
            SitesScenario_Problem("the load answered success and the game is not in the saved state (from byte %zu "
                                  "of %zu)",
                                  FirstDifference(state, m_earlier), m_earlier.size());
        // An error of the old state's release is raised once the loaded state is in force.
        const bool loadRaised = m_saved && result.ending == StepEnding::ScriptError;
        if (!m_loaded && state != m_changed && !(loadRaised && state == m_earlier))
            SitesScenario_Problem("the game %s is not as it was (from byte %zu of %zu)",
                                  m_saved ? "after a failed load" : "after the save", FirstDifference(state, m_changed),
                                  m_changed.size());
        GC_FullCollect();
        RoomWalk_Current(true);
        if (m_driver.Frames(kCheckFrames) != kCheckFrames)
            SitesScenario_Problem("the game stopped in the frames after the step (exit code %d): %s", Run_ExitCode,
                                  Code_LastErrorText());
        else
            RoomWalk_Current(true);
        m_driver.Stop();
    }

  private:
    // Every instance gets a text, an array and one of the ds structures' ids; the globals name them all.
    void Fill() {
        const double map = Call("ds_map_create", {});
        Call("ds_map_add", {Real(map), Text("key"), Text("value")});
        const double list = Call("ds_list_create", {});
        Call("ds_list_add", {Real(list), Real(1), Text("two")});
        const double grid = Call("ds_grid_create", {Real(4), Real(4)});
        Call("ds_grid_set", {Real(grid), Real(1), Real(1), Text("cell")});
        const double structures[] = {map, list, grid};
        RValue_SetReal(GC_GetGlobalObject()->GetOrCreateSlotById(0), map);
        RValue_SetReal(GC_GetGlobalObject()->GetOrCreateSlotById(1), list);
        RValue_SetReal(GC_GetGlobalObject()->GetOrCreateSlotById(2), grid);
        int32_t n = 0;
        for (CInstance* instance = Run_GetCurrentRoom()->active.head; instance != nullptr;
             instance = instance->roomNext, ++n) {
            RValue_SetString(instance->GetOrCreateSlot(0), ("instance " + std::to_string(n)).c_str());
            RValue_SetReal(instance->GetOrCreateSlot(1), structures[n % 3]);
            RValue array{};
            BuiltinFunctionPtr create = nullptr;
            if (Function_GetById(Function_FindBuiltin("array_create"), nullptr, &create, nullptr)) {
                RValue size = Real(3);
                create(&array, nullptr, nullptr, 1, &size);
            }
            RValue* slot = instance->GetOrCreateSlot(2);
            RValue_FreeAndSetUndefined(slot);
            *slot = array;
            // Stored as a script stores it: through the collector's write barrier, which keeps the young
            // array for a young collection that does not walk the instance.
            if (RValue_GetKind(slot) == RVK_ARRAY) GC_WriteBarrier(instance, slot->arr);
        }
    }

    // What the earlier save does not hold: every instance moved (as a script moves it, its box marked for
    // the refresh), the score and one instance fewer (gone at the frame's end).
    void Change() {
        for (CInstance* instance = Run_GetCurrentRoom()->active.head; instance != nullptr;
             instance = instance->roomNext)
            instance->SetPosition(instance->x + 5, instance->y);
        g_RunGlobals.score = 7;
        Call("instance_destroy", {Real(Run_GetCurrentRoom()->active.head->id)});
        m_driver.Frames(1);
    }

    GameDriver m_driver;
    std::vector<uint8_t> m_earlier, m_changed;
    bool m_saved = false;
    bool m_loaded = false;
};

} // namespace

SITES_SCENARIO("save", "game_save then game_load of a crowded room with ds structures", SaveScenario);
