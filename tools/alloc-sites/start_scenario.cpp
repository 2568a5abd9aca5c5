// Scenario "start": the game starts from the data file the build made, as the executable starts it
// (errors logged rather than shown in a dialog, no audio), and plays its first frames. A refusal in the
// start-up or a frame ends the game with the out-of-memory error (the report and exit code the runner
// gives an error nothing catches, which ends the process), fails the start with its failure result, or
// is absorbed; never a crash, hang or leak. A game that runs on is walked (its room's instances and
// layers), plays more frames and is shut down.
#include "sites_scenario.h"

#include "game/game_driver.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_start.h"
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

// The room's instances are the instance map's, of known objects; its layers' elements are theirs, and
// the instance elements are bound to live instances or to none.
void WalkRoom() {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) {
        SitesScenario_Problem("the game runs without a room");
        return;
    }
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext) {
        if (InstanceMap_Find(instance->id) != instance)
            SitesScenario_Problem("instance %d of the room is not the instance map's", instance->id);
        if (instance->object_index < 0 || instance->object_index >= Object_Count())
            SitesScenario_Problem("instance %d is of object %d, which does not exist", instance->id,
                                  instance->object_index);
    }
    int32_t layers = 0;
    for (CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next) {
        ++layers;
        int32_t elements = 0;
        for (CLayerElement* element = layer->elementHead; element != nullptr; element = element->next) {
            ++elements;
            if (element->layer != layer)
                SitesScenario_Problem("element %d of layer %d names another layer", element->id, layer->id);
            const auto* found = room->layers.elementMap.Find(element->id);
            if (found == nullptr || found->value != element)
                SitesScenario_Problem("element %d of layer %d is not in the room's element map", element->id,
                                      layer->id);
            if (element->kind != LAYER_ELEMENT_INSTANCE) continue;
            const CInstance* bound = static_cast<const CInstanceLayerElement*>(element)->instance;
            if (bound != nullptr && InstanceMap_Find(bound->id) != bound)
                SitesScenario_Problem("element %d of layer %d is bound to an instance that is gone", element->id,
                                      layer->id);
        }
        if (elements != layer->elementCount)
            SitesScenario_Problem("layer %d holds %d elements and counts %d", layer->id, elements,
                                  layer->elementCount);
    }
    if (layers != room->layers.count)
        SitesScenario_Problem("the room holds %d layers and counts %d", layers, room->layers.count);
}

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
            if (!run.refused)
                SitesScenario_Problem("the game failed to start: %s", result.detail.c_str());
            else if (!run.muted && !SitesScenario_IsOutOfMemory(result.detail))
                SitesScenario_Problem("the start failed without the out-of-memory error: %s", result.detail.c_str());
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
            WalkRoom();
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
