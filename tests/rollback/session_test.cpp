#include "rollback/builtins/rollback_builtins.h"
#include "rollback/rollback_context.h"
#include "rollback/rollback_event.h"
#include "rollback/rollback_events.h"
#include "rollback/rollback_frame_step.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_input_state.h"
#include "rollback/rollback_listener.h"
#include "rollback/snapshot/rollback_prefs.h"
#include "rollback/snapshot/rollback_snapshot.h"
#include "rollback/snapshot/rollback_state_print.h"

#include "instance/instance_world.h"
#include "support/collector_root.h"

#include "base/memory/memory_manager_control.h"
#include "base/numbers/random.h"
#include "base/time/game_clock.h"
#include "gfx/draw/draw_state.h"
#include "gfx/texture/texture.h"
#include "base/memory/memory_manager.h"
#include "runtime/values/ref_array.h"
#include "instance/collision/collision_queries.h"
#include "instance/instances/instance_flags.h"
#include "instance/saving/managed_mode.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "instance/instances/instance_commands.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_values.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "sprite/bitmap32.h"
#include "sprite/sprite.h"
#include "sprite/sprite_circle_frame.h"
#include "sprite/sprite_table.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/fake_run_frame.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using testvalues::ErrorOf;
using testvalues::Held;
using world::Event;

namespace {

// What the engine's frame did while a session drove it.
struct FrameRecord {
    int steps = 0;
    int draws = 0;
    int roomChanges = 0;
    std::vector<bool> seedLockedInStep;
    std::vector<bool> seedLockedInDraw;
    std::vector<uint32_t> stepDraws; // one game random number per step
    int32_t roomToRequest = -1;
    std::vector<std::string> createErrors; // of rollback_create_game called from the step, when asked
    bool createInStep = false;
    bool throwInStep = false; // as a script error passing the step would
};
FrameRecord g_frame;

void SessionInstallFrame() {
    RollbackRunLink link;
    link.step = [] {
        ++g_frame.steps;
        g_frame.seedLockedInStep.push_back(g_RandomSeedReadOnly);
        g_frame.stepDraws.push_back(Random_Next());
        if (g_frame.throwInStep) throw std::runtime_error("an error in the step");
        if (g_frame.roomToRequest != -1) {
            Run_PendingRoomAction = g_frame.roomToRequest;
            g_frame.roomToRequest = -1;
        }
        if (g_frame.createInStep)
            g_frame.createErrors.push_back(
                ErrorOf([] { CallBuiltin("rollback_create_game", {testvalues::Real(2)}); }));
    };
    link.drawAndScroll = [] {
        ++g_frame.draws;
        g_frame.seedLockedInDraw.push_back(g_RandomSeedReadOnly);
    };
    link.handleRoomChange = [] {
        ++g_frame.roomChanges;
        Run_PendingRoomAction = -1;
        return false;
    };
    FakeRunFrame::Install(link);
}

class RollbackSessionTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // The values these tests make are the collector's: it runs, on the main thread.
        g_GCEnabled = true;
        GC_SetThreadSetting(false);
        testroots::InstallCollectorRoot();
        if (Function_FindBuiltin("rollback_create_game") < 0) Rollback_RegisterFunctions();
        Rollback_ResetSession();
        Rollback_Context() = RollbackContext{};
        Instance_SetManagedMode(false);
        g_frame = FrameRecord{};
        SessionInstallFrame();
    }
    void TearDown() override {
        Rollback_ResetSession();
        Rollback_Context() = RollbackContext{};
        Instance_SetManagedMode(false);
        FakeRunFrame::Remove();
        InstanceWorld::TearDown();
        // The structs and arrays the test made go back to the collector.
        testroots::RemoveCollectorRoot();
        GC_StopThread();
    }

    static void Frame() {
        ASSERT_NE(FakeRunFrame::FrameHook(), nullptr);
        FakeRunFrame::FrameHook()();
    }
    static Held Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(name, std::move(args)); }
    static std::vector<uint8_t> SaveStateBytes() {
        uint8_t* state = nullptr;
        int32_t* list = nullptr;
        int32_t length = 0, listLength = 0;
        EXPECT_TRUE(Rollback_SaveGameState(&state, &length, &list, &listLength));
        std::vector<uint8_t> bytes(state, state + length);
        MemoryManager_Free(state);
        MemoryManager_Free(list);
        return bytes;
    }
    static std::string DiffOf(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
        return DebugConsoleOutput([&] {
            Rollback_DiffStates(first.data(), static_cast<int32_t>(first.size()), second.data(),
                                static_cast<int32_t>(second.size()));
        });
    }
    static std::string ErrorOfCall(const char* name, std::vector<RValue> args = {}) {
        return ErrorOf([&] { Call(name, args); });
    }
};

TEST_F(RollbackSessionTest, CreateGameChoosesTheSessionOrRefusesWithoutSwitchingAnything) {
    struct Row {
        std::vector<RValue> args;
        int32_t type;
        const char* error;
    };
    const std::vector<Row> rows = {
        {{testvalues::Real(2)}, ROLLBACK_SYNC_TEST, ""},
        {{testvalues::Real(1), testvalues::Bool(0)}, ROLLBACK_SINGLE_PLAYER, ""},
        {{testvalues::Real(2), testvalues::Bool(0)}, ROLLBACK_NO_SESSION,
         "Multiplayer rollback is only supported in the varessetq target."},
        {{testvalues::Real(5)}, ROLLBACK_NO_SESSION,
         "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
    };
    for (const Row& row : rows) {
        Rollback_ResetSession();
        Instance_SetManagedMode(false);
        EXPECT_EQ(ErrorOfCall("rollback_create_game", row.args), row.error);
        EXPECT_EQ(Rollback_Context().sessionType, row.type);
        const bool made = row.type != ROLLBACK_NO_SESSION;
        EXPECT_EQ(Rollback_Context().sessionCreated, made);
        EXPECT_EQ(g_ManagedInstanceMode, made);
        EXPECT_EQ(g_RandomSeedReadOnly, made);
        EXPECT_EQ(FakeRunFrame::FrameHook() != nullptr, made);
    }
}

// A session refused memory at any request of its making, muted or raised, is made whole or not at all:
// without it the engine is not in managed mode, its frame and seed are its own, and no player has an info.
// The walk covers the default input's and the session's own requests; those of the players' avatar
// sprites after them belong to the sprite's making.
TEST_F(RollbackSessionTest, CreateGameRefusedMemoryMakesTheWholeSessionOrNothing) {
    const BuiltinFunctionPtr create = BuiltinByName("rollback_create_game");
    for (const bool syncTest : {true, false})
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            std::vector<RValue> args = {testvalues::Real(syncTest ? 2 : 1)};
            if (!syncTest) args.push_back(testvalues::Bool(0));
            Rollback_ClearInput();
            const uint64_t start = MemoryManager_ThreadAllocationCount();
            Rollback_SetDefaultInput();
            {
                RollbackSession session;
                if (syncTest)
                    Rollback_StartSyncTestSession(&session, Rollback_Listener(), 2, Rollback_GetInputSize(), false,
                                                  false);
                else
                    Rollback_StartSinglePlayerSession(&session, Rollback_Listener(), false, false);
            }
            const auto most = static_cast<int64_t>(MemoryManager_ThreadAllocationCount() - start);
            Rollback_ClearInput();
            Held result;
            heapcountdown::EachRefusalUncounted(
                [&] { create(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()); },
                [&](bool) {
                    const RollbackContext& rollback = Rollback_Context();
                    const bool made = rollback.session != nullptr;
                    EXPECT_EQ(rollback.sessionCreated, made);
                    EXPECT_EQ(g_ManagedInstanceMode, made);
                    EXPECT_EQ(g_RandomSeedReadOnly, made);
                    EXPECT_EQ(FakeRunFrame::FrameHook() != nullptr, made);
                    EXPECT_EQ(rollback.playerInfos.size(), made ? static_cast<size_t>(args[0].val) : 0u);
                    EXPECT_EQ(rollback.sessionType,
                              made ? (syncTest ? ROLLBACK_SYNC_TEST : ROLLBACK_SINGLE_PLAYER) : ROLLBACK_NO_SESSION);
                    if (!made) return;
                    Rollback_ResetSession();
                    Rollback_Context() = RollbackContext{};
                    Instance_SetManagedMode(false);
                    Run_IncludeManagedInstances();
                },
                answer, most);
        }
}

// A sync test refused memory at any request, its players' avatar sprites included, raised or muted:
// without the session no avatar sprite stays in the sprite table; with it each player's avatar is a whole
// circle frame.
TEST_F(RollbackSessionTest, CreateGameRefusedMemoryKeepsNoAvatarWithoutTheSession) {
    const BuiltinFunctionPtr create = BuiltinByName("rollback_create_game");
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        std::vector<RValue> args = {testvalues::Real(2)};
        Held result;
        int32_t count = 0;
        const bool ended = heapcountdown::EachRefusalUncounted(
            [&] {
                count = Sprite_Count();
                create(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
            },
            [&](bool) {
                const RollbackContext& rollback = Rollback_Context();
                if (rollback.session == nullptr) {
                    EXPECT_EQ(Sprite_Count(), count);
                    return;
                }
                EXPECT_EQ(Sprite_Count(), count + 2);
                for (const auto& [player, info] : rollback.playerInfos) {
                    const CSprite* avatar = Sprite_Get(info.avatarSprite);
                    ASSERT_NE(avatar, nullptr) << player;
                    EXPECT_EQ(avatar->frameCount, 1) << player;
                    EXPECT_EQ(avatar->bitmapCount, 1) << player;
                    EXPECT_EQ(avatar->localEntryCount, 1) << player;
                    EXPECT_EQ(avatar->runtimeMaskCount, 1) << player;
                }
                Rollback_ResetSession();
                Rollback_Context() = RollbackContext{};
                Instance_SetManagedMode(false);
                Run_IncludeManagedInstances();
            },
            answer);
        EXPECT_TRUE(ended);
    }
}

// A session that is not made takes back the texture slots its avatar sprites' frames added: with every
// slot in use, one request refused anywhere, with or without default preferences (a list holding a text),
// either makes the whole session or leaves the texture table as long as it was.
TEST_F(RollbackSessionTest, CreateGameRefusedOneRequestKeepsNoTextureSlot) {
    const BuiltinFunctionPtr create = BuiltinByName("rollback_create_game");
    // The preferences' bytes, made once: a list holding a number and a text.
    RefDynamicArrayOfRValue* list = RefArray_New();
    list->items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * 2, __FILE__, __LINE__, true));
    list->length = 2;
    list->items[0] = testvalues::Real(1);
    RValue_SetString(&list->items[1], "bolt");
    RValue value{};
    value.arr = list;
    value.kind = RVK_ARRAY;
    Call("rollback_use_player_prefs", {value});
    const RollbackPlayerPrefs prefs = Rollback_Context().localPrefs;
    ASSERT_TRUE(prefs.set);
    std::vector<int> fillers;
    for (const bool usePrefs : {false, true}) {
        const auto reset = [&] {
            Rollback_ResetSession();
            Rollback_Context() = RollbackContext{};
            Instance_SetManagedMode(false);
            Run_IncludeManagedInstances();
            Rollback_Context().usePlayerPrefs = usePrefs;
            if (usePrefs) Rollback_Context().localPrefs = prefs;
        };
        reset();
        for (int id = 0; id < GR_Texture_Count(); ++id)
            if (GR_Texture_GetInfo(id) == nullptr)
                fillers.push_back(GR_Texture_CreateTarget(1, 1, false, 0, 6));
        std::vector<RValue> args = {testvalues::Real(2)};
        Held result;
        int textures = 0;
        g_CodeErrorsMuted = true;
        const bool ended = heapcountdown::EachSingleRefusal(
            [&] {
                textures = GR_Texture_Count();
                create(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
            },
            [&](bool) {
                if (Rollback_Context().session == nullptr) {
                    EXPECT_EQ(GR_Texture_Count(), textures);
                    return;
                }
                EXPECT_EQ(Rollback_Context().playerPrefs.size(), usePrefs ? 2u : 0u);
                reset();
            });
        g_CodeErrorsMuted = false;
        EXPECT_TRUE(ended);
        reset();
    }
    for (const int id : fillers)
        GR_Texture_Unload(id);
}

// With default player preferences in use, a session refused memory at any request, the preference
// events included, raised or muted, is made whole or not at all: either every player holds the
// preferences in a session in managed mode, or there is no session, no player info, preference or
// avatar sprite, and the preferences wait for the next try.
TEST_F(RollbackSessionTest, CreateGameWithPreferencesRefusedMemoryMakesTheWholeSessionOrNothing) {
    const BuiltinFunctionPtr create = BuiltinByName("rollback_create_game");
    const auto usePrefs = [] { Call("rollback_use_player_prefs", {testvalues::Real(1)}); };
    const auto reset = [] {
        Rollback_ResetSession();
        Rollback_Context() = RollbackContext{};
        Instance_SetManagedMode(false);
        Run_IncludeManagedInstances();
    };
    // The texture registries an avatar sprite reaches and the names of the preference event's members are
    // made on their first use, outside the walk.
    const int32_t warm = Sprite_AddEmpty();
    ASSERT_GE(Sprite_AddCircleFrame(warm), 0);
    ASSERT_TRUE(Sprite_RemoveLast(warm));
    usePrefs();
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    reset();
    for (const bool syncTest : {true, false})
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            std::vector<RValue> args = {testvalues::Real(syncTest ? 2 : 1)};
            if (!syncTest) args.push_back(testvalues::Bool(0));
            const auto players = static_cast<size_t>(args[0].val);
            usePrefs();
            Held result;
            int32_t sprites = 0;
            const bool ended = heapcountdown::EachRefusalUncounted(
                [&] {
                    sprites = Sprite_Count();
                    create(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
                },
                [&](bool) {
                    const RollbackContext& rollback = Rollback_Context();
                    const bool made = rollback.session != nullptr;
                    EXPECT_EQ(rollback.sessionCreated, made);
                    EXPECT_EQ(g_ManagedInstanceMode, made);
                    EXPECT_EQ(FakeRunFrame::FrameHook() != nullptr, made);
                    EXPECT_EQ(rollback.playerInfos.size(), made ? players : 0u);
                    EXPECT_EQ(rollback.playerPrefs.size(), made ? players : 0u);
                    EXPECT_EQ(Sprite_Count(), sprites + (made ? static_cast<int32_t>(players) : 0));
                    EXPECT_TRUE(rollback.usePlayerPrefs && rollback.localPrefs.set);
                    if (!made) return;
                    reset();
                    usePrefs();
                },
                answer);
            EXPECT_TRUE(ended);
            reset();
        }
}

// The game's step runs inside the back end (a sync test re-runs it from its own frame advance): a
// second session made there would free the back end under it.
TEST_F(RollbackSessionTest, CreateGameIsRefusedWhileASessionExists) {
    Call("rollback_create_game", {testvalues::Real(2)});
    EXPECT_EQ(ErrorOfCall("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)}),
              "rollback_create_game cannot be called while a session exists.");
    EXPECT_EQ(Rollback_Context().sessionType, ROLLBACK_SYNC_TEST);
    RollbackSession* session = Rollback_Context().session.get();
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_TRUE(Rollback_Context().running);
    g_frame.createInStep = true;
    for (int i = 0; i < 4; ++i)
        Frame();
    g_frame.createInStep = false;
    ASSERT_FALSE(g_frame.createErrors.empty());
    for (const std::string& error : g_frame.createErrors)
        EXPECT_EQ(error, "rollback_create_game cannot be called while a session exists.");
    EXPECT_EQ(Rollback_Context().session.get(), session);
    EXPECT_EQ(Rollback_Context().currentFrame, 7u);
    // Once the session has ended and been reset, a new one may be made.
    Call("rollback_leave_game");
    Frame();
    EXPECT_EQ(ErrorOfCall("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)}), "");
    EXPECT_EQ(Rollback_Context().sessionType, ROLLBACK_SINGLE_PLAYER);
}

// The number of players is read before the session is looked at: a struct whose valueOf makes a session
// leaves the outer call refused, not making a second session over the first.
TEST_F(RollbackSessionTest, CreateGameReadsItsArgumentsBeforeLookingForASession) {
    RollbackSession* inner = nullptr;
    const RValue creating = testvalues::ConvertingStruct([&inner] {
        Call("rollback_create_game", {testvalues::Real(2)});
        inner = Rollback_Context().session.get();
    });
    EXPECT_EQ(ErrorOfCall("rollback_create_game", {creating}),
              "rollback_create_game cannot be called while a session exists.");
    testvalues::ConvertingStructCode() = nullptr;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Rollback_Context().session.get(), inner);
    EXPECT_EQ(Rollback_Context().numberOfPlayers, 2);
}

TEST_F(RollbackSessionTest, ConfigurationAfterCreationAndInputBeforeTheStartAreRefused) {
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    Held definition;
    JS_NewObject(definition.get());
    EXPECT_EQ(ErrorOfCall("rollback_define_input", {*definition.get()}),
              "rollback_define_input must be called before rollback_create_game and rollback_join_game.");
    EXPECT_EQ(ErrorOfCall("rollback_get_input", {testvalues::Real(0)}),
              "Do not read player input before the game has started. Call to rollback_get_input().");
    EXPECT_EQ(ErrorOfCall("rollback_set_player_prefs", {testvalues::Real(1)}),
              "rollback_use_player_prefs must be called before rollback_set_player_prefs.");
}

TEST_F(RollbackSessionTest, ASinglePlayerSessionRunsFramesWithTheGamesOwnRandomSequence) {
    Random_SetSeed(99);
    const uint32_t engineFirst = Random_Next();
    Random_SetSeed(99);
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    Frame(); // the start gate opens in the poll: this frame already advances
    EXPECT_TRUE(Rollback_Context().running);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Rollback_Context().currentFrame, 5u);
    EXPECT_EQ(Run_FrameNumber, 5);
    EXPECT_TRUE(Rollback_Context().firstStartDone);
    for (bool locked : g_frame.seedLockedInStep) EXPECT_TRUE(locked);
    for (bool locked : g_frame.seedLockedInDraw) EXPECT_FALSE(locked);
    EXPECT_EQ(Random_Next(), engineFirst); // the game's numbers came from its own sequence

    Random_SetSeed(0);
    std::vector<uint32_t> fromZero;
    for (size_t i = 0; i < g_frame.stepDraws.size(); ++i) fromZero.push_back(Random_Next());
    EXPECT_EQ(std::vector<uint32_t>(g_frame.stepDraws.end() - 4, g_frame.stepDraws.end()),
              std::vector<uint32_t>(fromZero.begin() + static_cast<long>(fromZero.size()) - 4, fromZero.end()));

    Call("rollback_leave_game");
    Frame();
    EXPECT_EQ(FakeRunFrame::FrameHook(), nullptr);
    EXPECT_FALSE(Rollback_Context().running);
    EXPECT_EQ(Rollback_Context().currentFrame, 0u);
    EXPECT_FALSE(g_RandomSeedReadOnly);
}

// An error that passes the game's step leaves the engine its own generator, its seed writable again.
TEST_F(RollbackSessionTest, AnErrorPassingTheStepGivesTheEngineItsGeneratorBack) {
    Random_SetSeed(99);
    const uint32_t engineFirst = Random_Next();
    Random_SetSeed(99);
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    g_frame.throwInStep = true;
    EXPECT_THROW(Frame(), std::runtime_error);
    ASSERT_EQ(g_frame.steps, 1);
    EXPECT_FALSE(g_RandomSeedReadOnly);
    EXPECT_EQ(Random_Next(), engineFirst);
}

// With preferences on, the game starts only once they are set and rollback_start_game was called; the
// back end hands them back to every player, and refuses a value its record cannot hold.
TEST_F(RollbackSessionTest, APreferencesSessionStartsAfterItsPreferencesAndStartGame) {
    Call("rollback_use_player_prefs");
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    const std::string tooLong(900, 'x');
    Held big = Held::Text(tooLong.c_str());
    EXPECT_EQ(ErrorOfCall("rollback_set_player_prefs", {*big.get()}),
              "rollback_set_player_prefs failed to set the preferences.");
    Call("rollback_start_game"); // refused by the back end: no preferences yet
    Frame();
    EXPECT_FALSE(Rollback_Context().running);

    Held blue = Held::Text("blue");
    EXPECT_EQ(ErrorOfCall("rollback_set_player_prefs", {*blue.get()}), "");
    EXPECT_EQ(testvalues::TextOf(*Call("rollback_get_player_prefs", {testvalues::Real(0)}).get()), "blue");
    Frame();
    EXPECT_FALSE(Rollback_Context().running);
    Call("rollback_start_game");
    Frame();
    EXPECT_TRUE(Rollback_Context().running);
    EXPECT_EQ(ErrorOfCall("rollback_set_player_prefs", {*blue.get()}),
              "rollback_set_player_prefs has to be called before rollback_start_game.");
    EXPECT_EQ(Call("rollback_sync_on_frame")->val, 1.0);
}

// Memory refused while preferences are encoded (errors muted, so the call goes on) is a failure of the
// call: no record cut short becomes the local preferences, and none reaches the back end, whose start
// gate would take it for the player's preferences.
TEST_F(RollbackSessionTest, PreferencesWhoseEncodingIsRefusedAreSetNowhere) {
    const BuiltinFunction set = g_BuiltinFunctions.records[Function_FindBuiltin("rollback_set_player_prefs")];
    Held blue = Held::Text("blue");
    const auto refusedSet = [&] {
        Held result;
        g_CodeErrorsMuted = true;
        g_CodeErrorSeen = false;
        MemoryManager_SetThreadHeapCountdown(0);
        set.function(result.get(), nullptr, nullptr, 1, blue.get());
        MemoryManager_SetThreadHeapCountdown(-1);
        const bool seen = g_CodeErrorSeen;
        g_CodeErrorsMuted = false;
        g_CodeErrorSeen = false;
        return seen;
    };
    Call("rollback_use_player_prefs");
    EXPECT_TRUE(refusedSet());
    EXPECT_FALSE(Rollback_Context().localPrefs.set);

    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    EXPECT_TRUE(refusedSet());
    Call("rollback_start_game"); // refused by the back end: still no preferences
    Frame();
    EXPECT_FALSE(Rollback_Context().running);
    EXPECT_TRUE(Rollback_Context().playerPrefs.empty());
}

// rollback_leave_game without a session marks an end that no frame step takes up: a session created
// afterwards runs, its preferences kept.
TEST_F(RollbackSessionTest, ALeaveBeforeAnySessionDoesNotEndTheNextOne) {
    Call("rollback_leave_game");
    Call("rollback_use_player_prefs");
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    Held blue = Held::Text("blue");
    EXPECT_EQ(ErrorOfCall("rollback_set_player_prefs", {*blue.get()}), "");
    Call("rollback_start_game");
    const std::string printed = DebugConsoleOutput([] { Frame(); });
    EXPECT_EQ(printed.find("Resetting the game state"), std::string::npos) << printed;
    EXPECT_NE(FakeRunFrame::FrameHook(), nullptr);
    EXPECT_TRUE(Rollback_Context().running);
    EXPECT_TRUE(Rollback_Context().usePlayerPrefs);
}

// Memory refused anywhere in a frame leaves the managed-write guard down: the guard's text is made
// before the guard is raised.
TEST_F(RollbackSessionTest, RefusedMemoryInAFrameLeavesTheWriteGuardDown) {
    Call("rollback_use_manual_start"); // the frames run the step with the guard raised
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    // Each run finds the guard's text in its short form, so that raising it asks for memory again.
    const auto shortText = [] {
        std::string text = "No error";
        g_ManagedWriteGuard.message.swap(text);
    };
    shortText();
    heapcountdown::EachRefusalUncounted([] { Frame(); },
                                        [&](bool) {
                                            EXPECT_EQ(g_ManagedWriteGuard.count, 0);
                                            EXPECT_EQ(g_ManagedWriteGuard.message, "No error");
                                            shortText();
                                        });
    EXPECT_FALSE(Rollback_Context().running);
}

TEST_F(RollbackSessionTest, ARoomChangeSyncsOnTheFrameBeforeItIsCarriedOut) {
    Call("rollback_create_game", {testvalues::Real(1), testvalues::Bool(0)});
    Frame();
    Frame();
    g_frame.roomToRequest = 2;
    const std::string printed = DebugConsoleOutput([] { Frame(); });
    EXPECT_NE(printed.find("Success sync_on_frame: 2, change room to 2.\n"), std::string::npos) << printed;
    EXPECT_EQ(g_frame.roomChanges, 1);
    EXPECT_EQ(Rollback_Context().currentFrame, 3u);
}

TEST_F(RollbackSessionTest, SessionEventsChangeTheContextAndRaiseOther78) {
    ASSERT_TRUE(LoadObjects({world::Object("watcher", -1, {Event(7, 78, 5), Event(1, 0, 6)})}));
    CInstance* watcher = Create(0);
    CInstance* bystander = Create(0);
    Call("rollback_use_player_prefs");
    Call("rollback_create_game", {testvalues::Real(2)});
    RollbackContext& rollback = Rollback_Context();
    rollback.playerInstances[1] = watcher->id;
    Log().clear();

    auto send = [](int32_t code, int32_t first = 0, int32_t second = 0) {
        RollbackEvent event;
        event.code = code;
        event.first = first;
        event.second = second;
        return event;
    };
    EXPECT_TRUE(Rollback_OnEvent(send(ROLLBACK_EVENT_RUNNING)));
    EXPECT_TRUE(Rollback_OnEvent(send(ROLLBACK_EVENT_TIME_SYNC, 1)));
    EXPECT_TRUE(Log().empty()); // neither raises Other 78
    // A game speed a script set near 0 puts the deadline at the clock's end, not past it.
    const double fps = GameClock_GetFps();
    GameClock_SetFps(1e-300);
    EXPECT_TRUE(Rollback_OnEvent(send(ROLLBACK_EVENT_TIME_SYNC, 1)));
    EXPECT_EQ(rollback.timeSyncDeadline, INT64_MAX);
    GameClock_SetFps(fps);
    EXPECT_TRUE(rollback.running);

    EXPECT_TRUE(Rollback_OnEvent(send(ROLLBACK_EVENT_SYNCHRONIZING, 1, 1))); // a total of 0 divides nothing
    EXPECT_EQ(rollback.eventId, ROLLBACK_EVENT_SYNCHRONIZING);

    Log().clear();
    EXPECT_TRUE(Rollback_OnEvent(send(ROLLBACK_EVENT_DISCONNECTED, 1)));
    const std::string id = std::to_string(watcher->id);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front(), "6:" + id); // its Destroy event, then Other 78 for the living
    EXPECT_NE(std::find(Log().begin(), Log().end(), "5:" + std::to_string(bystander->id)), Log().end());
    EXPECT_EQ(rollback.playerInstances.count(1), 0u);
    EXPECT_EQ(rollback.playerInfos[1].connectionState, "DISCONNECTED");

    Log().clear();
    EXPECT_TRUE(Rollback_OnEvent(send(ROLLBACK_EVENT_PLAYER_JOINED, 1)));
    EXPECT_EQ(rollback.playersNeedingObjects.count(1), 1u);
    EXPECT_EQ(rollback.eventId, ROLLBACK_EVENT_PLAYER_JOINED);
    EXPECT_EQ(Log(), std::vector<std::string>{"5:" + std::to_string(bystander->id)});

    RollbackPlayerPrefs prefs;
    int32_t needed = 0;
    Held text = Held::Text("blue");
    ASSERT_TRUE(Rollback_SerializePrefs(text.get(), &prefs, &needed));
    RollbackEvent event = send(ROLLBACK_EVENT_PREFERENCES, 1, static_cast<int32_t>(prefs.size));
    std::memcpy(event.payload, prefs.data, prefs.size);
    EXPECT_TRUE(Rollback_OnEvent(event));
    Held back = Call("rollback_get_player_prefs", {testvalues::Real(1)});
    EXPECT_EQ(testvalues::TextOf(*back.get()), "blue");

    event.second = 3; // a payload cut short: refused, the earlier preferences kept
    g_CodeErrorsMuted = true;
    EXPECT_FALSE(Rollback_OnEvent(event));
    g_CodeErrorsMuted = false;
    back = Call("rollback_get_player_prefs", {testvalues::Real(1)});
    EXPECT_EQ(testvalues::TextOf(*back.get()), "blue");
}

// The error texts of events 1011 and 1012 start one byte into the first parameter and at it, and run
// through the second parameter and the payload up to their NUL or the record's end.
TEST_F(RollbackSessionTest, SessionErrorTextsRunThroughTheWholeRecord) {
    struct Case {
        int32_t code;
        size_t start;
        const char* line;
    };
    const Case cases[] = {
        {ROLLBACK_EVENT_PROTOCOL_UNSUPPORTED, offsetof(RollbackEvent, first) + 1,
         "Unsupported protocol version. Error: "},
        {ROLLBACK_EVENT_GAME_ENDED, offsetof(RollbackEvent, first), "The game has ended. Error: "},
    };
    constexpr size_t kEnd = offsetof(RollbackEvent, payload) + sizeof RollbackEvent::payload;
    for (const Case& c : cases) {
        for (const bool filled : {false, true}) {
            SCOPED_TRACE(std::to_string(c.code) + (filled ? ", up to the record's end" : ", up to its NUL"));
            RollbackEvent event;
            event.code = c.code;
            std::string text;
            for (size_t at = c.start; at < (filled ? kEnd : c.start + 6); ++at)
                text += static_cast<char>('a' + at % 26);
            std::memcpy(reinterpret_cast<uint8_t*>(&event) + c.start, text.data(), text.size());
            const std::string printed = DebugConsoleOutput([&] { EXPECT_TRUE(Rollback_OnEvent(event)); });
            EXPECT_NE(printed.find(c.line + text + "\n"), std::string::npos) << printed.size();
            EXPECT_TRUE(Rollback_Context().ended);
            Rollback_Context() = RollbackContext{};
        }
    }
}

TEST_F(RollbackSessionTest, PlayerInfosNameGuestsInASyncTest) {
    Call("rollback_create_game", {testvalues::Real(3)});
    Rollback_Context().running = true;
    Held info = Call("rollback_get_info", {testvalues::Real(2)});
    EXPECT_EQ(testvalues::TextOf(*info->obj->FindVariable("player_name")), "player 2");
    EXPECT_EQ(testvalues::TextOf(*info->obj->FindVariable("player_type")), "Guest");
    info = Call("rollback_get_info", {testvalues::Real(0)});
    EXPECT_EQ(testvalues::TextOf(*info->obj->FindVariable("player_type")), "User");
    EXPECT_EQ(ErrorOfCall("rollback_get_info", {testvalues::Real(3)}), "Info player_id 3 is out of range.");

    // Each player starts with a placeholder avatar: a filled circle, opaque at the centre, clear in a corner.
    const CSprite* avatar = Sprite_Get(static_cast<int32_t>(info->obj->FindVariable("player_avatar_sprite")->val));
    ASSERT_NE(avatar, nullptr);
    ASSERT_EQ(avatar->frameCount, 1);
    EXPECT_EQ(avatar->width, 64);
    EXPECT_EQ(avatar->height, 64);
    const uint32_t* pixels = avatar->bitmaps[0]->GetPixels();
    EXPECT_EQ(pixels[32 * 64 + 32], 0xFF000000u | (GR_Draw_GetColour() & 0xFFFFFF)) << "in the draw colour";
    EXPECT_EQ(pixels[0] >> 24, 0u);
}

// Player numbers from script reals, as an argument or the caller's "player_id", are held to the int32
// range: NaN is player 0 and 1e30 the last number, which the range check then refuses.
TEST_F(RollbackSessionTest, PlayerNumbersOfAnyRealAreHeldToTheIntegerRange) {
    Held mock;
    JS_NewObject(mock.get());
    mock->obj->AddReal("fire", 70, 0);
    Rollback_ClearInput();
    for (double player : {std::nan(""), 1e30})
        CallBuiltin("rollback_define_mock_input", {testvalues::Real(player), *mock});
    EXPECT_EQ(RollbackInput_State().mocks.count(0), 1u);
    EXPECT_EQ(RollbackInput_State().mocks.count(INT32_MAX), 1u);
    Rollback_ClearInput();

    ASSERT_TRUE(LoadObjects({world::Object("player")}));
    CInstance* caller = Create(0);
    caller->AddReal("player_id", 1e30, 0);
    Call("rollback_create_game", {testvalues::Real(3)});
    Rollback_Context().running = true;
    EXPECT_EQ(ErrorOf([&] {
                  Held info;
                  BuiltinByName("rollback_get_info")(info.get(), caller, caller, 0, nullptr);
              }),
              "Info player_id 2147483647 is out of range.");
}

TEST_F(RollbackSessionTest, TwoStatesDifferingInOneAlarmGiveOneTimerLine) {
    ObjectInfo player = world::Object("player");
    player.managed = true;
    ASSERT_TRUE(LoadObjects({player}));
    Rollback_PrepareInputBuffers(1);
    CInstance* a = Create(0);
    a->AddReal("hp", 3, 0);
    const std::vector<uint8_t> first = SaveStateBytes();
    a->alarm[4] = 12;
    const std::vector<uint8_t> second = SaveStateBytes();
    const std::string printed = DiffOf(first, second);
    size_t lines = 0;
    for (size_t at = printed.find("timer[]"); at != std::string::npos; at = printed.find("timer[]", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << printed;
    EXPECT_NE(printed.find("Instance 0 (player) diff in timer[]: -1 12\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.rfind("=========== End Diff ===========\n"), printed.size() - 33);
}

// Each case changes the only managed instance between two snapshots; the comparison names the change.
TEST_F(RollbackSessionTest, TheComparisonNamesVariableTablesAndCurvesThatDiffer) {
    ObjectInfo player = world::Object("player");
    player.managed = true;
    ASSERT_TRUE(LoadObjects({player}));
    Rollback_PrepareInputBuffers(1);
    auto curveNamed = [](CInstance* instance, const char* name) {
        CAnimCurve* curve = AnimCurve_Create();
        MemoryManager_Free(curve->name);
        curve->name = Sequence_CopyText(name);
        RValue value{};
        value.obj = curve;
        value.kind = RVK_OBJECT;
        instance->AddRValue("c", &value, 0);
    };
    struct Case {
        const char* what;
        std::function<void(CInstance*)> before;
        std::function<void(CInstance*)> change;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"a variable table only in the second", [](CInstance*) {},
         [](CInstance* instance) { instance->AddReal("hp", 1, 0); },
         "Diff in varMaps [0]: orig varMap exists: 0 rollback varMap exists: 1\n"},
        {"a variable table only in the first", [](CInstance* instance) { instance->AddReal("hp", 1, 0); },
         [](CInstance* instance) {
             RValue* hp = instance->FindVariable("hp");
             RValue_Free(hp);
             RValue_SetUnset(hp);
         },
         "Diff in varMaps [0]: orig varMap exists: 1 rollback varMap exists: 0\n"},
        {"a curve renamed", [&](CInstance* instance) { curveNamed(instance, "one"); },
         [&](CInstance* instance) { curveNamed(instance, "two"); },
         "Instance 0 (player) diff in varMap.c.name: one two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* instance = Create(0);
        c.before(instance);
        const std::vector<uint8_t> first = SaveStateBytes();
        c.change(instance);
        const std::vector<uint8_t> second = SaveStateBytes();
        const std::string printed = DiffOf(first, second);
        EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
        EXPECT_EQ(printed.find("hashmap elements"), std::string::npos) << printed;
        Instance_DestroyTarget(instance, instance, instance->id, false, true);
    }
}

} // namespace
