// A loaded game for the layer built-in tests: the layer block registered, objects "parent", "child"
// (of parent) and "loner", whose Destroy events log entry 1 (support/logged_events.h); room 0 (entered)
// with the instance layer "Ground" at depth 100 holding a child (100001) and a loner (100002), and
// room 1 (a template only) with the layer "Far".
#pragma once

#include "instance/instances/event_dispatch.h"
#include "room/builtins/layer_builtins.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room_world.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <string>
#include <variant>
#include <vector>

// Builds and starts a small two-room game, then gives derived tests short ways to run a built-in
// by its script name with plain numbers and texts. Number, Numbers and Error go through Call,
// which turns the arguments into RValues with Args and passes them to CallBuiltin. m_room points
// at the running room, so a test can look behind the built-ins at the layers themselves. A derived
// fixture runs this SetUp before its own steps and this TearDown after them.
class LayerBuiltinWorld : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        // The table is emptied first, so the layer block is registered from a clean start.
        Function_FreeTable();
        Layer_InitFunctions();
        GameInfo game;
        game.header.roomOrder = {0, 1};
        game.header.lastInstanceId = 100100;
        const ObjectEventInfo destroyed = world::Event(EVENT_DESTROY, 0, 1);
        game.objects = {world::Object("parent"), world::Object("child", 0, {destroyed}),
                        world::Object("loner", -1, {destroyed})};
        RoomInfo room;
        room.version = 2;
        // The first number is the index into game.objects, so 1 is "child" and 2 is "loner"; both
        // ids lie below lastInstanceId.
        room.instances = {Placed(1, 100001), Placed(2, 100002)};
        RoomLayerInfo ground;
        ground.name = "Ground";
        ground.id = 10;
        ground.depth = 100;
        ground.instances = {100001, 100002};
        room.layers = {ground};
        RoomInfo far;
        far.version = 2;
        RoomLayerInfo farLayer;
        farLayer.name = "Far";
        farLayer.id = 20;
        far.layers = {farLayer};
        game.rooms = {room, far};
        // A failed load leaves SetUp here, with m_room still null.
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        m_room = Run_GetCurrentRoom();
        // Entries logged while the room started are dropped, so a test sees those of its own
        // calls.
        Log().clear();
    }
    void TearDown() override {
        // The target room is a global that a test may change through layer_set_target_room;
        // putting it back keeps the next test on the current room.
        Layer_TargetRoom = -1;
        Function_FreeTable();
        RoomWorld::TearDown();
    }

    // Arguments: numbers, or texts (held by the argument list).
    using Arg = std::variant<double, std::string>;
    struct Args {
        explicit Args(const std::vector<Arg>& args) {
            for (const Arg& arg : args) {
                if (const double* number = std::get_if<double>(&arg)) {
                    values.push_back(testvalues::Real(*number));
                } else {
                    texts.push_back(testvalues::Held::Text(std::get<std::string>(arg).c_str()));
                    values.push_back(*texts.back());
                }
            }
        }
        // These own the strings that the entries of values refer to, so an Args has to outlive the
        // call that uses values.
        std::vector<testvalues::Held> texts;
        std::vector<RValue> values;
    };
    static testvalues::Held Call(const char* name, const std::vector<Arg>& args = {}) {
        Args held(args);
        return CallBuiltin(name, held.values);
    }
    // Accepts a number or a bool, since both are read through val. Another kind fails the test
    // under the built-in's name, but val is still returned.
    static double Number(const char* name, const std::vector<Arg>& args = {}) {
        testvalues::Held result = Call(name, args);
        EXPECT_TRUE(RValue_GetKind(result.get()) == RVK_NUMBER || RValue_GetKind(result.get()) == RVK_BOOL)
            << name;
        return result->val;
    }
    // The numbers of an array result.
    static std::vector<double> Numbers(const char* name, const std::vector<Arg>& args = {}) {
        testvalues::Held result = Call(name, args);
        std::vector<double> numbers;
        // A result that is no array yields one odd number, so the caller's comparison fails
        // visibly and arr is not read from a value of another kind.
        if (RValue_GetKind(result.get()) != RVK_ARRAY) return {-99999};
        for (int32_t i = 0; i < RefArray_GetLength(result->arr); ++i)
            numbers.push_back(RefArray_GetItem(result->arr, i)->val);
        return numbers;
    }
    // Drops the result of the call and keeps the error text.
    static std::string Error(const char* name, const std::vector<Arg>& args = {}) {
        return testvalues::ErrorOf([&] { Call(name, args); });
    }

    CRoom* m_room = nullptr;
};
