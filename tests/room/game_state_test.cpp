// Saved game states over the saved-game fixture (support/saved_game_fixture.h): a save, a change and a
// load give the same bytes again; a bad state changes nothing; the queue of game_load and
// game_load_buffer, the file of game_save and the rooms that refuse a save.
#include "base/integrity/integrity_check.h"
#include "input/input_access.h"
#include "input/input_messages.h"
#include "input/input_step.h"
#include "input/virtual_keys.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "room/game_state/game_state_hooks.h"
#include "support/builtin_by_name.h"
#include "support/save_area_world.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/room_install.h"
#include "room/room_instances_integrity.h"
#include "room/run_globals.h"
#include "room_world.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "runtime/registries/code_function.h"
#include "base/containers/hash.h"
#include "runtime/values/object_container.h"
#include "runtime/values/ref_array.h"
#include "runtime/semantics/js_object.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/state/loaded_game.h"
#include "support/saved_game_fixture.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <cmath>
#include <cstring>

namespace {

class GameStateTest : public RoomWorld, public SaveArea {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        ASSERT_TRUE(savedgame::Enter());
        SetUpSaveArea();
        m_saved = savedgame::Save();
        ASSERT_FALSE(m_saved.empty());
    }
    void TearDown() override {
        GameState_ClearQueue();
        TearDownSaveArea();
        g_GlobalVariableCount = 0;
        Buffer_FreeAll();
        RoomWorld::TearDown();
    }

    // Saves the game into a buffer and loads it back at once.
    void SaveAndLoad() {
        const int32_t index = Buffer_Create(64, buffer_grow, 1);
        ASSERT_TRUE(GameState_SaveBuffer(index));
        ASSERT_TRUE(GameState_QueueLoadBuffer(index));
        ASSERT_TRUE(GameState_ApplyQueuedLoad());
    }

    // Changes the game in every part the state holds.
    void Change() {
        CInstance::Find(100004)->x = 999;
        RValue_SetReal(GC_GetGlobalObject()->GetOrCreateSlotById(0), -1);
        CLayerManager::AddLayer(Run_GetCurrentRoom(), 7, "extra");
        Run_GetCurrentRoom()->CreateInstance(1, 2, 0);
        CCameraManager::NewCamera();
        IO_VirtualKey_Delete(0);
        IO_VirtualKeys()[1].button = 3;
        IO_VirtualKey_FindFree()->flags = IO_VK_VISIBLE;
        Run_RoomEnd(false);
        Run_RoomStart(0, false);
    }

    // Where the input keys block starts: the state's last block, 128 records of 44 bytes.
    size_t KeysAt() const { return m_saved.size() - (8 + IO_VIRTUAL_KEY_COUNT * 44); }

    static void WriteWord(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
        std::memcpy(&bytes[at], &value, 4);
    }

    std::vector<uint8_t> m_saved;
};

// The first byte where a save differs from the fixture's (its size when one is a prefix of the other).
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

TEST_F(GameStateTest, ALoadedStateSavesToTheSameBytes) {
    const int32_t index = Buffer_Create(64, buffer_grow, 1);
    ASSERT_TRUE(GameState_SaveBuffer(index));
    Change();
    ASSERT_NE(savedgame::Save(), m_saved);
    ASSERT_TRUE(GameState_QueueLoadBuffer(index));
    EXPECT_TRUE(GameState_ApplyQueuedLoad());
    const std::vector<uint8_t> again = savedgame::Save();
    EXPECT_EQ(again.size(), m_saved.size());
    EXPECT_EQ(FirstDifference(again, m_saved), m_saved.size());
    EXPECT_NE(Buffer_GetFromIndex(index), nullptr); // the game's buffer stays the game's

    // What came back: the current room, the kept room with its deactivated instance and variables.
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 1);
    EXPECT_EQ(CInstance::Find(100004)->x, 70);
    EXPECT_NE(CInstance::Find(100003), nullptr); // the carried keeper
    EXPECT_EQ(CInstance::Find(100001), nullptr); // in the kept room, out of the id map
    CRoom* home = Run_GetRoomState(0);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->caption, "Home");
    EXPECT_EQ(home->deactivated.count, 1);
    const CInstance* first = home->active.head;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(testvalues::TextOf(*const_cast<CInstance*>(first)->GetOrCreateSlot(3)), "name");
    EXPECT_EQ(GC_GetGlobalObject()->GetOrCreateSlotById(0)->val, 42);
    EXPECT_EQ(CLayerManager::GetLayerFromName(Run_GetCurrentRoom(), "extra"), nullptr);
    // The two virtual keys, and no third.
    const IOVirtualKey* keys = IO_VirtualKeys();
    EXPECT_EQ(IO_VirtualKeyCount(), IO_VIRTUAL_KEY_COUNT);
    EXPECT_EQ(keys[0].flags, IO_VK_ACTIVE | IO_VK_VISIBLE);
    EXPECT_EQ(keys[0].key, 'A');
    EXPECT_EQ(keys[0].x2, 40);
    EXPECT_EQ(keys[1].flags, IO_VK_ACTIVE);
    EXPECT_EQ(keys[1].button, 2);
    EXPECT_EQ(keys[1].index, 1);
    EXPECT_EQ(keys[2].flags, 0);
}

TEST_F(GameStateTest, ALoadFilesOnlyTheCurrentRoomsInstancesInTheCollisionTree) {
    // Things have collision events: a thing made by the load is queued for the tree as its fields are set.
    Object_Get(0)->flags |= COBJECT_COLLISION_EVENTS;
    ASSERT_NO_FATAL_FAILURE(SaveAndLoad());

    // The kept room's things, active and deactivated, wait in no queue; the current room's is queued.
    CRoom* home = Run_GetRoomState(0);
    ASSERT_NE(home, nullptr);
    for (CInstance* kept : {home->active.head, home->deactivated.head}) {
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(kept->movedLink.IsLinked()) << kept->id;
        EXPECT_FALSE(kept->collisionEventLink.IsLinked()) << kept->id;
    }
    EXPECT_TRUE(CInstance::Find(100004)->collisionEventLink.IsLinked());
    // Filed by the next refresh, the tree holds the current room's thing alone.
    CollisionTree_UpdateMoved();
    IntegrityReport report;
    Room_CheckInstanceIntegrity(report);
    std::vector<IntegrityFault> treeFaults;
    for (const IntegrityFault& fault : report.Faults())
        if (fault.rule.find("collision") != std::string::npos) treeFaults.push_back(fault);
    EXPECT_EQ(Integrity_Describe("the load", treeFaults), Integrity_Describe("the load", {}));
}

// A load builds the kept room's deactivated thing (100002) out of the id map and off the layers; the
// room's next start files it and places it on its layer as it does the active ones, and activated it is
// found by its id.
TEST_F(GameStateTest, AKeptRoomsDeactivatedInstanceALoadBuiltIsFoundAgainWhenTheRoomIsEntered) {
    Room_Install();
    ASSERT_NO_FATAL_FAILURE(SaveAndLoad());
    CRoom* home = Run_GetRoomState(0);
    ASSERT_NE(home, nullptr);
    CInstance* second = home->deactivated.head;
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->id, 100002);
    EXPECT_EQ(CInstance::Find(100002), nullptr);
    EXPECT_FALSE(second->flags & INSTANCE_ON_LAYER);
    EXPECT_EQ(Integrity_Describe("the load", Integrity_Check("instances")), Integrity_Describe("the load", {}));

    Run_RoomEnd(false);
    Run_RoomStart(0, false);
    ASSERT_EQ(Run_GetCurrentRoom(), home);
    EXPECT_EQ(CInstance::Find(100002), second);
    ASSERT_TRUE(second->flags & INSTANCE_ON_LAYER);
    const CInstanceLayerElement* element = CLayerManager::FindInstanceEntry(home, 100002);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->instance, second);
    // Placed as the room's start places its active thing of the same depth (100001).
    const CInstanceLayerElement* first = CLayerManager::FindInstanceEntry(home, 100001);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(element->layer, first->layer);
    EXPECT_EQ(second->layerId, element->layer->id);
    EXPECT_EQ(Integrity_Describe("the entry", Integrity_Check(nullptr)), Integrity_Describe("the entry", {}));

    second->SetDeactivated(false);
    ASSERT_TRUE(ActivationChangeList.AddOnce(second));
    Run_ApplyPendingChanges();
    EXPECT_EQ(CInstance::Find(100002), second);
    EXPECT_EQ(Integrity_Describe("the activation", Integrity_Check(nullptr)), Integrity_Describe("the activation", {}));

    // Left again, the room keeps it filed and on its layer, deactivated once more.
    second->SetDeactivated(true);
    ASSERT_TRUE(ActivationChangeList.AddOnce(second));
    Run_ApplyPendingChanges();
    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    EXPECT_EQ(CInstance::Find(100002), second);
    EXPECT_TRUE(second->flags & INSTANCE_ON_LAYER);
    EXPECT_EQ(Integrity_Describe("the return", Integrity_Check(nullptr)), Integrity_Describe("the return", {}));
}

TEST_F(GameStateTest, SavingTwiceAppendsAndALoadReadsTheFirst) {
    const int32_t index = Buffer_Create(64, buffer_grow, 1);
    GameState_SaveBuffer(index);
    CInstance::Find(100004)->x = 555;
    GameState_SaveBuffer(index);
    EXPECT_EQ(Buffer_GetFromIndex(index)->position, static_cast<int32_t>(2 * m_saved.size()));
    GameState_QueueLoadBuffer(index);
    EXPECT_FALSE(GameState_QueueLoadBuffer(index)); // one load at a time
    ASSERT_TRUE(GameState_ApplyQueuedLoad());
    EXPECT_EQ(CInstance::Find(100004)->x, 70);
    EXPECT_FALSE(GameState_ApplyQueuedLoad()); // the queue is empty again
}

// What scripts can read of a buffer: its size, used size, position and bytes.
std::string BufferAsRead(int32_t index) {
    const IBuffer* buffer = Buffer_GetFromIndex(index);
    if (buffer == nullptr) return "gone";
    return std::to_string(buffer->size) + "/" + std::to_string(buffer->usedSize) + "/" +
           std::to_string(buffer->position) + "/" +
           std::string(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->size));
}

// A buffer without room for the whole state (a fixed buffer too small, a fast buffer, which takes bytes
// alone) does not report it saved, and none of it is written.
TEST_F(GameStateTest, AStateTheBufferHasNoRoomForIsNotReportedSavedNorWritten) {
    for (int32_t kind : {buffer_fixed, buffer_fast}) {
        const int32_t small = Buffer_Create(64, kind, 1);
        Buffer_GetFromIndex(small)->position = 8;
        const std::string before = BufferAsRead(small);
        EXPECT_FALSE(GameState_SaveBuffer(small)) << kind;
        EXPECT_EQ(BufferAsRead(small), before) << kind;
    }
    const int32_t grown = Buffer_Create(64, buffer_grow, 1);
    EXPECT_TRUE(GameState_SaveBuffer(grown));
}

// A save into a buffer refused any one request, or raising from any request on, writes the state whole
// or leaves the buffer as it was: never part of a state over its bytes.
TEST_F(GameStateTest, ASaveIntoABufferRefusedMemoryWritesTheStateWholeOrNothing) {
    const int32_t index = Buffer_Create(64, buffer_grow, 4);
    IBuffer* buffer = Buffer_GetFromIndex(index);
    std::memset(buffer->data, 0x5A, 64);
    buffer->position = 3;
    const int32_t used = buffer->usedSize;
    const auto restore = [&] {
        IBuffer* made = Buffer_GetFromIndex(index);
        (void)made->Resize(64);
        std::memset(made->data, 0x5A, 64);
        made->position = 3;
        made->usedSize = used;
    };
    const std::string before = BufferAsRead(index);
    ASSERT_TRUE(GameState_SaveBuffer(index));
    const std::string after = BufferAsRead(index);
    ASSERT_NE(after, before);
    restore();
    const auto check = [&](bool threw) {
        const std::string now = BufferAsRead(index);
        EXPECT_TRUE(now == before || now == after) << (threw ? "raised" : "muted") << ": part of a state";
        restore();
    };
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { (void)GameState_SaveBuffer(index); }, check));
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted([&] { (void)GameState_SaveBuffer(index); }, check,
                                                    heapcountdown::Answer::ScriptError));
}

// Code that runs while the state is written (an animation event of a bounding-box refresh, here the
// frame counter's hook) cannot delete the buffer under the writer: buffer_delete refuses, the buffer
// grows on and holds the whole state, and its hold is given back.
int32_t g_bufferToDelete = -1;
std::string g_deleteError;

TEST_F(GameStateTest, ABufferDeletedWhileTheStateIsWrittenIntoItIsRefused) {
    if (Function_FindBuiltin("buffer_delete") < 0) Buffer_InitFunctions();
    const int32_t index = Buffer_Create(64, buffer_grow, 1);
    g_bufferToDelete = index;
    const GameStateHooks before = GameState_Hooks();
    GameState_SetHooks({[] {
                            g_deleteError = testvalues::ErrorOf(
                                [] { CallBuiltin("buffer_delete", Reals({double(g_bufferToDelete)})); });
                            return 0;
                        },
                        nullptr});
    const bool saved = GameState_SaveBuffer(index);
    GameState_SetHooks(before);
    EXPECT_NE(g_deleteError.find("Cannot delete buffer, it's in use"), std::string::npos) << g_deleteError;
    const IBuffer* buffer = Buffer_GetFromIndex(index);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(buffer->position, static_cast<int32_t>(m_saved.size()));
    EXPECT_EQ(Buffer_HoldCount(*buffer), 0);
}

// A load refused memory at any request, answered with null or a raised error, leaves the game as it
// was or puts the saved state in force whole: never a game without its rooms or instances, and no
// instance of a failed load kept in the root set.
TEST_F(GameStateTest, ALoadRefusedMemoryLeavesTheGameAsItWasOrLoadsItWhole) {
    Change();
    std::vector<uint8_t> expected = savedgame::Save();
    ASSERT_NE(expected, m_saved);
    bool loaded = false;
    int64_t rooted = 0;
    for (auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        const bool finished = heapcountdown::EachRefusalUncounted(
            [&] {
                loaded = false;
                rooted = GC_GetRootContainer()->kept->Count();
                loaded = savedgame::Load(m_saved);
            },
            [&](bool threw) {
                const std::vector<uint8_t> now = savedgame::Save();
                if (!loaded && now == expected) {
                    EXPECT_EQ(GC_GetRootContainer()->kept->Count(), rooted);
                }
                if (loaded) {
                    EXPECT_EQ(FirstDifference(now, m_saved), m_saved.size());
                } else if (!threw) {
                    EXPECT_EQ(FirstDifference(now, expected), expected.size());
                } else {
                    EXPECT_TRUE(now == expected || now == m_saved) << "neither as it was nor as saved";
                }
                expected = now;
            },
            answer);
        EXPECT_TRUE(finished);
        // Back to a changed game for the other answer.
        Change();
        expected = savedgame::Save();
    }
}

// With errors muted a refused request is answered with null, which game_save and game_load answer as
// their failure: a failed save keeps the old file and a failed load the game as it was, and a save or
// load that answers success did its work whole.
TEST_F(GameStateTest, FileSavesAndLoadsRefusedMutedAnswerTheirFailure) {
    ASSERT_TRUE(GameState_SaveFile("earlier.dat"));
    Change();
    const std::vector<uint8_t> changed = savedgame::Save();
    bool saved = false;
    Write(Prefix() / "slot.dat", "old bytes");
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted([&] { saved = GameState_SaveFile("slot.dat"); },
                                                    [&](bool threw) {
                                                        EXPECT_FALSE(threw);
                                                        EXPECT_EQ(Read(Prefix() / "slot.dat"),
                                                                  saved ? std::string(changed.begin(), changed.end())
                                                                        : std::string("old bytes"));
                                                        Write(Prefix() / "slot.dat", "old bytes");
                                                    }));
    bool loaded = false;
    std::vector<uint8_t> before = changed;
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] {
            GameState_QueueLoadFile("earlier.dat");
            loaded = GameState_ApplyQueuedLoad();
        },
        [&](bool threw) {
            GameState_ClearQueue();
            const std::vector<uint8_t> now = savedgame::Save();
            EXPECT_FALSE(threw);
            const std::vector<uint8_t>& wanted = loaded ? m_saved : before;
            EXPECT_TRUE(now == wanted) << "differs from byte " << FirstDifference(now, wanted);
            before = now;
        }));
    EXPECT_TRUE(loaded);
}

// Whether every instance of the current room sits on a layer, bound to the element the room's maps
// find for it on the layer its id names, and how many there are.
int32_t PlacedInstances(CRoom* room) {
    int32_t placed = 0;
    for (CRoomInstanceList* list : {&room->active, &room->deactivated}) {
        for (CInstance* instance = list->head; instance; instance = instance->roomNext) {
            const CInstanceLayerElement* element = CLayerManager::FindInstanceEntry(room, instance->id);
            if (!(instance->flags & INSTANCE_ON_LAYER) || !element || element->instance != instance ||
                CLayerManager::GetElementFromID(room, element->id) != element ||
                CLayerManager::GetLayerFromID(room, instance->layerId) != element->layer)
                return -1;
            ++placed;
        }
    }
    return placed;
}

// A saved room with more instances than its maps first hold, on automatic layers, and one instance on
// no layer, whose automatic layer the load's room start makes: a load refused any one request, or
// raising from any request on, fails with the game as it was or puts that room in force whole. Nothing
// is refused once the old state is gone, so no refusal leaves the load.
TEST_F(GameStateTest, ALoadOfACrowdedRoomRefusedMemoryFailsAsItWasOrPlacesEveryInstance) {
    CRoom* room = Run_GetCurrentRoom();
    // Past the 76 entries the room's maps first take.
    for (int32_t i = 0; i < 76; ++i)
        room->AddInstanceAtDepth(static_cast<float>(i), 0, 30 + i % 3, 0);
    CInstance* loose = room->AddInstanceAtDepth(5, 5, 45, 0);
    CLayerManager::RemoveInstance(room, loose);
    ASSERT_EQ(loose->layerId, -1);
    const int32_t looseId = loose->id;
    const int32_t instances = room->active.count + room->deactivated.count;
    const std::vector<uint8_t> crowded = savedgame::Save();
    ASSERT_TRUE(savedgame::Load(m_saved)); // a smaller room in force before each load
    std::vector<uint8_t> before = savedgame::Save();

    bool loaded = false;
    // Read in place: the walk reaches the load's own requests only.
    std::vector<uint8_t> bytes = crowded;
    auto load = [&] {
        loaded = false;
        Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        BufferValueReader in(buffer);
        loaded = GameState_Read(in);
    };
    auto check = [&](bool threw) {
        const std::vector<uint8_t> now = savedgame::Save();
        // An error of the old state's release is raised once the loaded state is in force.
        if (loaded || (threw && now != before)) {
            EXPECT_EQ(PlacedInstances(Run_GetCurrentRoom()), instances);
            const CInstance* placed = CInstance::Find(looseId);
            const CLayer* automatic =
                placed ? CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), placed->layerId) : nullptr;
            EXPECT_TRUE(automatic && automatic->automatic && automatic->depth == 45);
            ASSERT_TRUE(savedgame::Load(m_saved));
            before = savedgame::Save();
        } else {
            EXPECT_TRUE(now == before) << "not as it was from byte " << FirstDifference(now, before);
        }
    };
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(load, [&](bool threw) {
        EXPECT_FALSE(threw) << "a refusal left the load";
        check(threw);
    }));
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(load, check, heapcountdown::Answer::ScriptError));
}

TEST_F(GameStateTest, KeysAndButtonsHeldAcrossALoadAreLetGo) {
    const int32_t index = Buffer_Create(64, buffer_grow, 1);
    ASSERT_TRUE(GameState_SaveBuffer(index));
    IO_KeyMap_Reset();
    IO_StartStep(); // past the first step's copy of the current state
    IO_OnKeyDown('A', 0, false);
    IO_OnMouseDown(1, 5, 5);
    IO_StartStep();
    ASSERT_TRUE(IO_Key_Down('A'));
    ASSERT_TRUE(IO_Button_Down(1, 0));
    ASSERT_TRUE(GameState_QueueLoadBuffer(index));
    ASSERT_TRUE(GameState_ApplyQueuedLoad());
    IO_StartStep();
    EXPECT_FALSE(IO_Key_Down('A'));
    EXPECT_FALSE(IO_Button_Down(1, 0));
}

TEST_F(GameStateTest, AFileStateIsSavedWholeAndItsBufferGoesAfterTheLoad) {
    EXPECT_TRUE(GameState_SaveFile("slot1.dat"));
    const std::string file = Read(Prefix() / "slot1.dat");
    EXPECT_EQ(file, std::string(m_saved.begin(), m_saved.end()));
    int32_t highest = 0, capacity = 0;
    const int32_t before = Buffer_Count(&highest, &capacity);
    Change();
    GameState_QueueLoadFile("slot1.dat");
    EXPECT_EQ(Buffer_Count(&highest, &capacity), before + 1);
    EXPECT_TRUE(GameState_ApplyQueuedLoad());
    EXPECT_EQ(Buffer_Count(&highest, &capacity), before);
    EXPECT_EQ(savedgame::Save(), m_saved);
    GameState_QueueLoadFile("missing.dat");
    EXPECT_FALSE(GameState_ApplyQueuedLoad());
}

TEST_F(GameStateTest, SavesAndLoadsAreDebuggerEventsOnlyWhileTheDebuggerIsOn) {
    const int32_t index = Buffer_Create(64, buffer_grow, 1);
    for (bool debuggerOff : {true, false}) {
        SCOPED_TRACE(debuggerOff);
        g_LoadedGame.debuggerOff = debuggerOff;
        Debug_TakeEvents();
        GameState_SaveBuffer(index);
        GameState_QueueLoadBuffer(index);
        GameState_ApplyQueuedLoad();
        std::vector<std::string> texts;
        for (const DebugEvent& event : Debug_TakeEvents())
            texts.push_back(std::to_string(event.category) + " " + event.text);
        const std::vector<std::string> logged = {"2 Save game", "2 Load game"};
        EXPECT_EQ(texts, debuggerOff ? std::vector<std::string>() : logged);
    }
    g_LoadedGame.debuggerOff = false;
}

TEST_F(GameStateTest, MethodsAsCameraOrLayerScriptsComeBackAsNoScript) {
    RValue method{};
    method.obj = Script_NewFunctionObject([](RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}, 0, false);
    method.kind = RVK_OBJECT;
    CCamera* camera = CCameraManager::NewCamera();
    camera->SetBeginScript(&method);
    CLayer* layer = CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), 5);
    layer->SetBeginScript(&method);
    const int32_t id = camera->id;
    ASSERT_TRUE(savedgame::Load(savedgame::Save()));
    const CCamera* back = CCameraManager::GetCamera(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RValue_GetKind(&back->beginScript), RVK_NUMBER);
    EXPECT_EQ(back->beginScript.val, -1);
    const CLayer* loaded = CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), 5);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->beginScript.val, -1);
}

TEST_F(GameStateTest, ARoomWithPhysicsRefusesTheSaveAndWritesNoFile) {
    Run_GetRoomState(0)->physicsWorld = 1;
    EXPECT_EQ(testvalues::ErrorOf([] { (void)GameState_SaveFile("physics.dat"); }),
              "ERROR: game_save unavailable for rooms using physics");
    {
        testvalues::MutedErrors muted;
        EXPECT_FALSE(GameState_SaveFile("physics.dat"));
        const int32_t index = Buffer_Create(64, buffer_grow, 1);
        GameState_SaveBuffer(index);
        EXPECT_EQ(Buffer_GetFromIndex(index)->position, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "physics.dat"));
    Run_GetRoomState(0)->physicsWorld = 0;
}

TEST_F(GameStateTest, ABadStateChangesNothing) {
    auto refusedUnchanged = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        EXPECT_FALSE(savedgame::Load(bytes)) << what;
        EXPECT_EQ(savedgame::Save(), m_saved) << what;
    };
    // The free virtual-key records that end the state are alike: cuts and words stop after the two
    // keys in use (ABadInputKeysBlockRefusesTheWholeState cuts the last record).
    const size_t end = KeysAt() + 8 + 2 * 44;
    for (size_t cut = 0; cut < end; cut += cut < 256 ? 1 : 37)
        refusedUnchanged({m_saved.begin(), m_saved.begin() + static_cast<std::ptrdiff_t>(cut)},
                         "cut at " + std::to_string(cut));
    std::vector<uint8_t> bytes = m_saved;
    WriteWord(bytes, 0, 851);
    refusedUnchanged(bytes, "version 851");

    g_GlobalVariableCount = savedgame::kGlobalCount + 1;
    EXPECT_EQ(DebugConsoleOutput([&] { EXPECT_FALSE(savedgame::Load(m_saved)); }),
              "Save game format has changed\n");
    g_GlobalVariableCount = savedgame::kGlobalCount;

    // Words made huge or negative: refused, or (a value that is no count or id) taken whole. Every
    // eleventh byte offset, so that words across the texts' odd lengths are hit too (the fuzz target
    // of the save reader tries the rest).
    for (size_t at = 0; at + 4 <= end; at += 11) {
        for (int32_t value : {INT32_MAX, -1}) {
            bytes = m_saved;
            WriteWord(bytes, at, value);
            if (savedgame::Load(bytes)) {
                ASSERT_TRUE(savedgame::Load(m_saved));
            } else {
                ASSERT_EQ(savedgame::Save(), m_saved) << at << " " << value;
            }
        }
    }
}

TEST_F(GameStateTest, ADamagedQueuedStateIsReportedAndLayersMadeAfterALoadTakeNewIds) {
    const int32_t index = Buffer_Create(16, buffer_grow, 1);
    Buffer_GetFromIndex(index)->WriteBlock(buffer_u8, m_saved.data(), 100);
    GameState_QueueLoadBuffer(index);
    EXPECT_EQ(DebugConsoleOutput([] { EXPECT_FALSE(GameState_ApplyQueuedLoad()); }),
              "WARNING: Game load failed, the saved state could not be read\n");

    // As in a new session, where no layer id has been handed out yet.
    Layer_LayerIds.SetNext(1);
    Layer_HighestDataLayerID = 0;
    ASSERT_TRUE(savedgame::Load(m_saved));
    EXPECT_GT(CLayerManager::AddLayer(Run_GetCurrentRoom(), 0, "new")->id, 5);
}

TEST_F(GameStateTest, ABadInputKeysBlockRefusesTheWholeState) {
    ASSERT_EQ(IO_VirtualKeys()[0].key, 'A');
    std::vector<uint8_t> bytes = m_saved;
    WriteWord(bytes, KeysAt(), 852);
    ASSERT_EQ(bytes, m_saved); // the block is where it is looked for
    CInstance::Find(100004)->x = 999;
    IO_VirtualKey_Delete(0);
    const std::vector<uint8_t> changed = savedgame::Save();
    const struct {
        size_t offset;
        int32_t value;
        const char* what;
    } cases[] = {{0, 851, "version 851"}, {4, 129, "count 129"}, {4, -1, "count -1"}};
    for (const auto& c : cases) {
        bytes = m_saved;
        WriteWord(bytes, KeysAt() + c.offset, c.value);
        EXPECT_FALSE(savedgame::Load(bytes)) << c.what;
        EXPECT_EQ(savedgame::Save(), changed) << c.what;
    }
    bytes.assign(m_saved.begin(), m_saved.end() - 1); // the last key's last word cut short
    EXPECT_FALSE(savedgame::Load(bytes));
    EXPECT_EQ(savedgame::Save(), changed);
    EXPECT_EQ(IO_VirtualKeys()[0].flags, 0);

    // A block of fewer records loads, and its count becomes the table's.
    bytes.assign(m_saved.begin(), m_saved.begin() + static_cast<std::ptrdiff_t>(KeysAt() + 8 + 2 * 44));
    WriteWord(bytes, KeysAt() + 4, 2);
    ASSERT_TRUE(savedgame::Load(bytes));
    EXPECT_EQ(IO_VirtualKeyCount(), 2);
    EXPECT_EQ(IO_VirtualKeys()[0].key, 'A');
    EXPECT_EQ(CInstance::Find(100004)->x, 70);
}

TEST_F(GameStateTest, ViewPortsAtTheEndsOfTheIntegerRangeLoad) {
    RoomView& view = Run_GetCurrentRoom()->views[0];
    view.xport = view.wport = INT32_MIN;
    view.yport = view.hport = INT32_MAX;
    const std::vector<uint8_t> extreme = savedgame::Save();
    ASSERT_TRUE(savedgame::Load(extreme));
    EXPECT_EQ(Run_GetCurrentRoom()->views[0].xport, INT32_MIN);
}

TEST_F(GameStateTest, AViewRectanglePastTheIntegersIsSavedHeldToThemAndNaNAsZero) {
    RoomView& view = Run_GetCurrentRoom()->views[0];
    view.xview = 1e10f;
    view.yview = std::nanf("");
    view.wview = -1e10f;
    view.hview = -7.9f;
    ASSERT_TRUE(savedgame::Load(savedgame::Save()));
    const RoomView& loaded = Run_GetCurrentRoom()->views[0];
    EXPECT_EQ(loaded.xview, 2147483647.0f);
    EXPECT_EQ(loaded.yview, 0.0f);
    EXPECT_EQ(loaded.wview, -2147483648.0f);
    EXPECT_EQ(loaded.hview, -7.0f);
}

TEST_F(GameStateTest, ScoreAndLivesPastTheIntegersAreSavedHeldToThemAndNaNAsZero) {
    const struct {
        double given, saved;
    } rows[] = {{1e30, INT32_MAX}, {-HUGE_VAL, INT32_MIN}, {std::nan(""), 0}, {-7.9, -7}};
    for (const auto& row : rows) {
        g_RunGlobals.score = row.given;
        g_RunGlobals.lives = row.given;
        ASSERT_TRUE(savedgame::Load(savedgame::Save())) << row.given;
        EXPECT_EQ(g_RunGlobals.score, row.saved) << row.given;
        EXPECT_EQ(g_RunGlobals.lives, row.saved) << row.given;
    }
}

// An id taken twice, one that names an object or nothing, and a last id below a saved one (a new
// instance would take a live one's id) each refuse the state.
TEST_F(GameStateTest, InstanceIdsThatCannotBeTheirsRefuseTheState) {
    CInstance* keeper = CInstance::Find(100003);
    for (int32_t id : {100004, 99999, 0, -1, INT32_MIN}) {
        keeper->id = id;
        const std::vector<uint8_t> bytes = savedgame::Save();
        keeper->id = 100003;
        EXPECT_FALSE(savedgame::Load(bytes)) << id;
        EXPECT_EQ(savedgame::Save(), m_saved) << id;
    }
    const int32_t last = Room_InstanceIds.Last();
    Room_InstanceIds.SetLast(100003);
    const std::vector<uint8_t> behind = savedgame::Save();
    Room_InstanceIds.SetLast(100004);
    const std::vector<uint8_t> atHighest = savedgame::Save();
    Room_InstanceIds.SetLast(last);
    EXPECT_FALSE(savedgame::Load(behind));
    EXPECT_EQ(savedgame::Save(), m_saved);
    EXPECT_TRUE(savedgame::Load(atHighest));
}

// A state's pending room action is nothing, an end, a restart or a room of the game; any other value
// refuses the whole state, through game_load too, and the pending action stays as it was.
TEST_F(GameStateTest, APendingRoomActionThatIsNeitherAnActionNorARoomRefusesTheState) {
    const auto savedWith = [](int32_t action) {
        const int32_t was = Run_PendingRoomAction;
        Run_PendingRoomAction = action;
        std::vector<uint8_t> bytes = savedgame::Save();
        Run_PendingRoomAction = was;
        return bytes;
    };
    Run_PendingRoomAction = 1;
    const std::vector<uint8_t> before = savedgame::Save();
    for (int32_t bad : {INT32_MAX, 2, 1000, -5, -2, -300, INT32_MIN}) {
        EXPECT_FALSE(savedgame::Load(savedWith(bad))) << bad;
        EXPECT_EQ(Run_PendingRoomAction, 1) << bad;
        EXPECT_EQ(savedgame::Save(), before) << bad;
    }
    const std::vector<uint8_t> huge = savedWith(INT32_MAX);
    const int32_t index = Buffer_Create(16, buffer_grow, 1);
    Buffer_GetFromIndex(index)->WriteBlock(buffer_u8, huge.data(), static_cast<int32_t>(huge.size()));
    ASSERT_TRUE(GameState_QueueLoadBuffer(index));
    EXPECT_EQ(DebugConsoleOutput([] { EXPECT_FALSE(GameState_ApplyQueuedLoad()); }),
              "WARNING: Game load failed, the saved state could not be read\n");
    EXPECT_EQ(Run_PendingRoomAction, 1);

    for (int32_t good : {-1, -100, -200, -400, 0, 1}) {
        Run_PendingRoomAction = 0;
        EXPECT_TRUE(savedgame::Load(savedWith(good))) << good;
        EXPECT_EQ(Run_PendingRoomAction, good);
    }
    Run_PendingRoomAction = -1;
}

} // namespace
