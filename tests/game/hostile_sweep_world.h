// The world the hostile-values sweep calls built-ins in: the built game running with the stand-ins of
// the services that would block or leave the machine (hostile_sweep_stand_ins.h), the resources of every
// kind (hostile_sweep_resources.h), the destroying values (hostile_sweep_conversions.h), the pool of the
// working calls (hostile_sweep_pool.h) and the hostile values themselves (hostile_sweep_values.h).
// What a call changed that would stop the later ones is put back by PutBack, and what a destroying
// conversion destroyed by RemakeGone. Shared by the sweep and the fuzz target over sequences of calls.
// Main thread only.
#pragma once

#include "base/console/console.h"
#include "game/game_driver.h"
#include "game/hostile_sweep_conversions.h"
#include "game/hostile_sweep_pool.h"
#include "game/hostile_sweep_resources.h"
#include "game/hostile_sweep_stand_ins.h"
#include "game/hostile_sweep_values.h"
#include "game/hostile_sweep_watchdog.h"
#include "game/hostile_sweep_working_calls.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/run_pending.h"
#include "room/room_commands.h"
#include "runtime/registries/code_function.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class SweepWorld {
  public:
    // Starts the game in the data file (the built game with the tile set of GameDataExtras added) with
    // the stand-ins, resources, values and pool, the video clip at videoPath playing (none when null);
    // false with the failure reported when something could not be made.
    bool StartWorld(GameDriver& driver, const std::string& dataPath, const char* videoPath) {
        m_driver = &driver;
        m_standIns = std::make_unique<SweepStandIns>();
        if (!driver.Start(dataPath, 1, {}, DriverAudio::NullDevice)) {
            ADD_FAILURE() << "the game did not start from " << dataPath;
            return false;
        }
        // The server's thread starts once the graphics driver is loaded: its first allocation while the
        // driver's library is being opened can meet the loader's lock the other way round.
        m_heldRequests = std::make_unique<SweepHeldRequests>();
        SweepResources::Setup setup;
        setup.httpAddress = m_heldRequests->Address();
        setup.answeringAddress = m_heldRequests->AnsweringAddress();
        if (videoPath != nullptr) setup.videoPath = videoPath;
        m_resources = std::make_unique<SweepResources>(setup);
        m_conversions = std::make_unique<SweepConversions>(*m_resources);
        Use("physics_world_create", {testvalues::Real(SweepResources::kPhysicsScale)});
        SweepResources::PrepareFiles();
        m_resources->RemakeGone();
        MakeValues();
        if (::testing::Test::HasFatalFailure()) return false;
        m_conversions->Make();
        EXPECT_FALSE(::testing::Test::HasFailure()) << "the resources of the sweep";
        EXPECT_EQ(m_resources->Gone(), "") << "resources the sweep could not make";
        m_pool = std::make_unique<SweepPool>(*m_resources);
        m_pool->Make();
        EXPECT_FALSE(::testing::Test::HasFailure()) << "the pool of the working calls";
        // Muted errors print a line each.
        DebugConsole().SetAvailable(false);
        ReleaseConsole().SetAvailable(false);
        return !::testing::Test::HasFailure();
    }
    // Lets the pool, the destroying values and the resources go.
    // Lets go of everything made for the sweep. It runs before the game stops: the stop frees what the
    // values name, so a value let go of after it would read freed records.
    void EndWorld() {
        m_pool.reset();
        m_conversions.reset();
        m_resources.reset();
        for (testvalues::Held* value : {&m_text, &m_json, &m_array, &m_struct, &m_method})
            *value = testvalues::Held();
    }

  protected:
    testvalues::Held Use(const char* name, const std::vector<RValue>& args = {}) {
        return SweepScript::Use(name, args);
    }
    // The path back to its two points: appending a path to itself doubles it, call after call.
    void ResetPath() {
        testvalues::Held exists = Use("path_exists", {testvalues::Real(m_resources->PathId())});
        if (!RValue_ToBool(exists.get())) m_resources->RemakeGone(true);
        const RValue zero = testvalues::Real(0), path = testvalues::Real(m_resources->PathId());
        Use("path_clear_points", {path});
        Use("path_add_point", {path, zero, zero, testvalues::Real(100)});
        Use("path_add_point", {path, testvalues::Real(64), testvalues::Real(64), testvalues::Real(100)});
    }
    // Self and other as live, active instances: when either is gone, what is gone is made again.
    void EnsureInstances() {
        const auto live = [](int32_t id) {
            CInstance* instance = InstanceMap_Find(id);
            return instance != nullptr &&
                   (instance->flags & (INSTANCE_DEAD | INSTANCE_DESTROY_STARTED | INSTANCE_DEACTIVATED)) == 0;
        };
        if (!live(m_resources->SelfId()) || !live(m_resources->OtherId())) m_resources->RemakeGone(true);
    }
    // Puts back what a built-in's calls changed that would stop the later ones: a room change the calls
    // asked for would end the room the sweep works in, another target room would take the layer
    // built-ins out of it, and a window of the largest size the device takes (16384 a side) would make
    // every later read-back of the screen a gigabyte.
    void PutBack() {
        Run_PendingRoomAction = RUN_ACTION_NONE;
        Use("layer_reset_target_room");
        Use("window_default");
        ResetPath();
    }
    // The value that stands for the hostile value now.
    const RValue& ValueOf(const SweepValue& value) {
        static RValue number, undefined = testvalues::Make(RVK_UNDEFINED);
        switch (value.kind) {
        case SweepKind::Number:
            number = testvalues::Real(value.number);
            return number;
        case SweepKind::Text:
            return *m_text.get();
        case SweepKind::Json:
            return *m_json.get();
        case SweepKind::Array:
            return *m_array.get();
        case SweepKind::Struct:
            return *m_struct.get();
        case SweepKind::Method:
            return *m_method.get();
        case SweepKind::Destroyer:
            return m_conversions->Struct();
        case SweepKind::DestroyerInArray:
            return m_conversions->Array(static_cast<int32_t>(value.number));
        case SweepKind::Undefined:
            break;
        }
        return undefined;
    }
    // Fills the block with the working call's arguments, from the pool; the host arguments pinned.
    void FillBlock(const BuiltinFunction& record, const WorkingCall* working, SweepBlock& block, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            testvalues::Held argument;
            if (working != nullptr && i < static_cast<int32_t>(working->args.size()) &&
                m_pool->ValueOf(working->args[static_cast<size_t>(i)], &argument))
                block.Set(i, *argument.get());
            if (const SweepPinnedArgument* pinned = SweepPinnedArgumentOf(record.name, i)) {
                if (pinned->text != nullptr)
                    block.Set(i, *testvalues::Held::Text(pinned->text).get());
                else
                    block.Set(i, testvalues::Real(pinned->number));
            }
        }
    }
    // Makes fresh what the working call names (what it may have used up or changed), and the instances.
    void Refresh(const WorkingCall& call) {
        for (const std::string& key : call.args)
            m_pool->Refresh(key);
        EnsureInstances();
        MakeFirstCalls(call);
    }
    // Makes again what the working call names that is gone, and what each call uses up; the instances.
    void Restore(const WorkingCall& call) {
        for (const char* key : kUsedUpByCalls)
            if (std::find(call.args.begin(), call.args.end(), key) != call.args.end()) m_resources->Refresh(key);
        m_resources->RemakeGoneOf(call.args);
        EnsureInstances();
        MakeFirstCalls(call);
    }
    // Puts the engine in the state the built-in of the call works in (kSweepFirstCalls).
    void MakeFirstCalls(const WorkingCall& call) {
        for (const SweepFirstCalls& first : kSweepFirstCalls) {
            if (call.builtin != first.builtin && call.Call() != first.builtin) continue;
            for (const char* line : first.calls) {
                WorkingCall made;
                if (line == nullptr || !WorkingCall::Parse(line, &made)) continue;
                std::vector<RValue> args;
                std::vector<testvalues::Held> values(made.args.size());
                for (size_t i = 0; i < made.args.size(); ++i) {
                    m_pool->ValueOf(made.args[i], &values[i]);
                    args.push_back(*values[i].get());
                }
                SweepScript::Quiet(made.builtin.c_str(), args);
            }
        }
    }
    // Steps and draws a frame, errors muted.
    void Frame(const char* after) {
        char description[128];
        std::snprintf(description, sizeof description, "the frame after %s", after);
        // Callbacks the calls stored (with hostile methods among them) raise inside the frame, where an
        // error no script catches would end the game.
        testvalues::MutedErrors mute;
        g_SweepCall.Begin(description, SweepWatchdog::kFrameSeconds);
        m_driver->Frames(1);
        g_SweepCall.Finish();
    }

    std::unique_ptr<SweepStandIns> m_standIns;
    std::unique_ptr<SweepHeldRequests> m_heldRequests;
    std::unique_ptr<SweepResources> m_resources;
    std::unique_ptr<SweepConversions> m_conversions;
    std::unique_ptr<SweepPool> m_pool;
    testvalues::Held m_text, m_json, m_array, m_struct, m_method;

  private:
    // What a call uses up whatever it is given (a GIF is taken out by saving it, an element written fills
    // its place in the vertex): made again before each call that names it.
    static constexpr const char* kUsedUpByCalls[] = {"gif", "vertex_buffer_full"};

    void MakeValues() {
        m_text = testvalues::Held::Text(std::string(1 << 20, 'x').c_str());
        m_json = testvalues::Held::Text("{\"a\":[1]}");
        m_array = Use("array_create", {testvalues::Real(3), testvalues::Real(1)});
        m_struct = Use("json_parse", {*testvalues::Held::Text("{\"a\":1,\"b\":[1,2]}").get()});
        const double script =
            RValue_ToReal(Use("asset_get_index", {*testvalues::Held::Text("object_get_depth").get()}).get());
        m_method = Use("method", {testvalues::Make(RVK_UNDEFINED), testvalues::Real(script)});
        ASSERT_EQ(RValue_GetKind(m_array.get()), RVK_ARRAY);
        ASSERT_EQ(RValue_GetKind(m_struct.get()), RVK_OBJECT);
        ASSERT_EQ(RValue_GetKind(m_method.get()), RVK_OBJECT);
        // Held by a global too, so that the collector sees them live whatever the calls do.
        testvalues::Held all = Use("array_create", {testvalues::Real(0)});
        for (testvalues::Held* value : {&m_array, &m_struct, &m_method})
            Use("array_push", {*all.get(), *value->get()});
        Use("variable_global_set", {*testvalues::Held::Text("hostile_sweep_values").get(), *all.get()});
    }

    GameDriver* m_driver = nullptr;
};
