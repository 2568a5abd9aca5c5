// A small world for the compiled events of the tokens, the menu and the level start: the game's 81
// objects with their event tables taken from the compiled function list, one 1920 x 1080 room with the
// instances a test places, the compiled game's link record bound by the loader, the depth table built
// as at game start, and a save area. The built-ins that the events call and that a test wants to watch
// are spies registered before the engine's own (so they win the name): each appends a line to Calls().
#pragma once

#include "builtins/assets/asset_lookup.h"
#include "game/compat/compat_scripts.h"
#include "game/game_functions.h"
#include "game/game_link_record.h"
#include "game/game_objects.h"
#include "game/game_symbols.h"
#include "game/progress_spies.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_id_map.h"
#include "io/ini_current.h"
#include "loader/game_link.h"
#include "loader/general_header_chunk.h"
#include "room/room_world.h"
#include "runner/functions/builtin_variable_lists.h"
#include "runner/functions/kvl_functions.h"
#include "runner/run/run_commands.h"
#include "runner/run/run_transitions.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/variable_access.h"
#include "sprite/sprite_table.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace progress {

inline void RegisterBuiltins() {
    // Objects are found by name (the depth table is built from their names), as the runner sets up.
    Asset_RegisterType(ASSET_OBJECT, Object_Find, Object_GetName);
    Function_Add("audio_play_sound", SpyPlaySound, 3);
    Function_Add("audio_master_gain", SpyMasterGain, 1);
    Function_Add("audio_get_master_gain", SpyGetMasterGain, 1);
    Function_Add("window_get_fullscreen", SpyGetFullScreen, 0);
    Function_Add("window_set_fullscreen", SpySetFullScreen, 1);
    Function_Add("instance_create_depth", SpyCreate, 4);
    Function_Add("spy_unlock", SpyUnlock, -1);
    InitKVLFunctions();
}

// The game's objects with the events of the compiled function list; the inert ones get no events.
inline std::vector<ObjectInfo> GameObjects(const std::vector<int32_t>& inert = {}) {
    std::vector<ObjectInfo> objects(kGameObjectCount);
    for (int32_t i = 0; i < kGameObjectCount; ++i)
        objects[static_cast<size_t>(i)].name = Game_ObjectName(i);
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        if (entry.object >= 0 && std::find(inert.begin(), inert.end(), entry.object) == inert.end())
            objects[static_cast<size_t>(entry.object)].events.push_back(
                {entry.eventType, entry.eventSubtype, n});
    }
    return objects;
}

} // namespace progress

class ProgressWorld : public RoomWorld, public SaveArea {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        SetUpSaveArea();
        OwnGameFilePath();
        progress::Calls().clear();
        progress::Created().clear();
        progress::FullScreen() = false;
        progress::MasterGain() = 1;
        progress::SaveFileAtUnlock().clear();
        Runner_RegisterBuiltinVariables();
        GeneralHeader_SetBuiltinRegistration(progress::RegisterBuiltins);
        GameLink_SetInit(Game_InitLinkRecord);
    }

    void TearDown() override {
        MemoryManager_Free(Ini_Close());
        EndGame();
        RoomWorld::TearDown();
        GameLink_SetInit(nullptr);
        GeneralHeader_SetBuiltinRegistration(nullptr);
        Variable_BuiltIn_Free();
        TearDownSaveArea();
    }

    // Loads the game with the placed instances, builds the depth table and starts the room (Game Start
    // and Create of the placed instances run). The store's unlock goes to the spy. The inert objects
    // have no events (a test of one object keeps the others' behaviour out of it).
    void Start(const std::vector<RoomInstanceInfo>& placed, const std::vector<int32_t>& inert = {}) {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.gameName = "Hornclash";
        header.roomOrder = {0};
        header.lastInstanceId = 100100;
        DataWin_WriteGeneralHeader(w, header);
        DataWin_WriteObjects(w, progress::GameObjects(inert), header.bytecodeVersion);
        RoomInfo room;
        room.name = "rm_game";
        room.width = 1920;
        room.height = 1080;
        room.speed = 60;
        room.instances = placed;
        DataWin_WriteRooms(w, {room}, header.bytecodeVersion);
        const std::vector<uint8_t> bytes = w.Finish();
        GameLink_Create();
        g_GameHasCode = true; // as a CODE chunk of the 413 entries says
        if (g_RunnerSettings.gameFilePath == nullptr) OwnGameFilePath();
        ASSERT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData));
        // The token and ending sprites exist (they have no frames, so their draws show nothing).
        while (Sprite_Count() <= 29)
            EXPECT_GE(Sprite_AddEmpty(), 0);
        g_GameFunctionRecords[GF_EpicGames_Achievements_UnlockAchievement].id =
            Function_FindBuiltin("spy_unlock");
        RValue result{};
        QXObjectBase* global = GC_GetGlobalObject();
        kvl_Script___global_object_depths(global, global, &result, 0, nullptr);
        Run_RoomStart(Room_First(), true);
    }

    // instance_create (x, y, object), as the game's code creates it; the new instance.
    // As the game ends: the room's instances go, and the collector's thread has freed them before their
    // objects are.
    static void EndGame() {
        Run_GameEnd();
        GC_WaitForThread();
    }

    // Ends this game and unloads it, so that Start can load another.
    static void Unload() {
        EndGame();
        RoomWorld::Reset();
    }

    // The loader owns the game file's path and frees it at each reset.
    void OwnGameFilePath() const { g_RunnerSettings.gameFilePath = VM_StrDup((Game() / "data.win").c_str()); }

    static CInstance* Create(int32_t object, double x = 960, double y = 540) {
        RValue args[3]{};
        RValue_SetReal(&args[0], x);
        RValue_SetReal(&args[1], y);
        RValue_SetReal(&args[2], object);
        RValue* pointers[3] = {&args[0], &args[1], &args[2]};
        RValue result{};
        QXObjectBase* global = GC_GetGlobalObject();
        kvl_Script_instance_create(global, global, &result, 3, pointers);
        return InstanceMap_Find(static_cast<int32_t>(RValue_ToReal(&result)));
    }

    static double Number(QXObjectBase* object, GameVariable v) {
        RValue value{};
        Variable_GetValue(object, Game_VariableId(v), ARRAY_INDEX_NONE, &value, false, false);
        const double number = RValue_ToReal(&value);
        RValue_Free(&value);
        return number;
    }

    static void SetNumber(QXObjectBase* object, GameVariable v, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        Variable_SetValue(object, Game_VariableId(v), ARRAY_INDEX_NONE, &value);
    }

    static void SetGlobalNumber(GameVariable v, double number) { SetNumber(GC_GetGlobalObject(), v, number); }
    static void SetGlobalText(GameVariable v, const char* text) {
        RValue value{};
        RValue_SetString(&value, text);
        Variable_SetValue(GC_GetGlobalObject(), Game_VariableId(v), ARRAY_INDEX_NONE, &value);
        RValue_Free(&value);
    }

    // Live instances of an object in the current room.
    static int32_t Count(int32_t object) {
        int32_t count = 0;
        for (CInstance* i = Run_GetCurrentRoom()->active.head; i; i = i->roomNext)
            count += i->object_index == object && !(i->flags & INSTANCE_DEAD);
        return count;
    }

    std::string SaveFile() const { return Read(Prefix() / "Hornclash.sav"); }
};
