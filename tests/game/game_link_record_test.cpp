// The link record as the loader binds it with the game's data file: name records, events, the global
// init scripts, and calls through records that nothing bound.
#include "game/game_calls.h"
#include "game/game_functions.h"
#include "game/game_link_record.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instances/event.h"
#include "instance/instances/object.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "script/code/code.h"
#include "support/script_error.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool IsStoreName(const char* name) {
    return std::string(name).rfind("EpicGames_", 0) == 0;
}

RValue GameLinkRecordCall(GameFunction f, std::vector<RValue> arguments = {}) {
    std::vector<RValue*> pointers;
    for (RValue& argument : arguments)
        pointers.push_back(&argument);
    RValue result;
    RValue_SetUndefined(&result);
    Game_Call(nullptr, nullptr, &result, f, static_cast<int32_t>(pointers.size()), pointers.data());
    return result;
}

using GameLinkRecordTest = GameWorld;

} // namespace

// The game's own names get 100000 + their place in the list, built-in variables their registry ids,
// built-ins their indices and the store functions 500000 + their place in the extension package.
TEST_F(GameLinkRecordTest, NameRecordsGetTheIdsTheCodePasses) {
    GAME_START(StartBuilt());
    EXPECT_EQ(Game_VariableId(GV___global_object_depths), 100000);
    EXPECT_EQ(Game_VariableId(GV___objectID2Depth), 100004);
    EXPECT_EQ(Game_VariableId(GV_userID), 100053);
    EXPECT_EQ(Game_VariableId(GV_ZZ), 100059);
    EXPECT_EQ(Game_VariableId(GV_x), Variable_BuiltIn_Find("x"));
    EXPECT_LT(Game_VariableId(GV_x), 10000);
    EXPECT_EQ(g_GameFunctionRecords[GF_NewKVLArray].id, Function_FindBuiltin("@@NewKVLArray@@"));
    EXPECT_GE(g_GameFunctionRecords[GF_NewKVLArray].id, 0);
    const std::vector<std::string>& store = GameData_StoreFunctionNames();
    int32_t storeRecords = 0;
    for (const GameSymbolRecord& record : g_GameFunctionRecords) {
        if (!IsStoreName(record.name)) continue;
        ++storeRecords;
        const auto at = std::find(store.begin(), store.end(), record.name);
        ASSERT_NE(at, store.end()) << record.name;
        EXPECT_EQ(record.id, FUNCTION_ID_EXTENSION_BASE + (at - store.begin())) << record.name;
    }
    EXPECT_EQ(storeRecords, 25);
}

// Every object event of the list is the event its object declares, bound to that entry's body; the
// scripts' own records name their scripts.
TEST_F(GameLinkRecordTest, EachDeclaredEventRunsItsOwnEntry) {
    GAME_START(StartBuilt());
    int32_t events = 0;
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        if (entry.object < 0) continue;
        ++events;
        const CObject* object = Object_Get(entry.object);
        ASSERT_NE(object, nullptr) << entry.name;
        EXPECT_STREQ(object->name, Game_ObjectName(entry.object));
        const CEvent* event = object->GetOwnEvent(entry.eventType, entry.eventSubtype);
        ASSERT_NE(event, nullptr) << entry.name;
        ASSERT_NE(event->code, nullptr) << entry.name;
        EXPECT_EQ(event->code->index, n) << entry.name;
        ASSERT_NE(event->code->compiledEntry, nullptr) << entry.name;
        EXPECT_STREQ(event->code->compiledEntry->name, entry.name);
        EXPECT_EQ(event->code->compiledEntry->function, entry.event) << entry.name;
    }
    EXPECT_EQ(events, 393);
    EXPECT_STREQ(Game_ObjectName(OBJ_SCREENSHOT), "obj_SCREENSHOT");
    EXPECT_EQ(Object_Find("obj_SCREENSHOT"), 80);
    EXPECT_EQ(Game_EntrySymbolId(1), FUNCTION_ID_SCRIPT_BASE + 0)
        << "kvl_Script_draw_set_blend_mode is script 0";
    EXPECT_EQ(Game_EntrySymbolId(0), FUNCTION_ID_SCRIPT_BASE + 0) << "a wrapper keeps its preset id";
}

// Without the store's declarations its records stay at -1, and a call through one is a run-time error
// that names the function (it never reaches a table).
TEST_F(GameLinkRecordTest, AStoreCallWithoutItsDeclarationRaisesAnError) {
    GAME_START(StartWithoutStore());
    for (const GameSymbolRecord& record : g_GameFunctionRecords) {
        if (!IsStoreName(record.name)) continue;
        EXPECT_EQ(record.id, -1) << record.name;
    }
    EXPECT_EQ(testvalues::ErrorOf([] { GameLinkRecordCall(GF_EpicGames_Platform_Tick); }),
              "unable to call EpicGames_Platform_Tick: no such function");
}

// With the declarations but no library: every store call answers 0, strings and numbers alike.
TEST_F(GameLinkRecordTest, StoreCallsWithoutALibraryAnswerZero) {
    GAME_START(StartWithoutLibrary());
    RValue text, number;
    RValue_SetConstString(&text, "user");
    RValue_SetReal(&number, 3);
    const RValue tick = GameLinkRecordCall(GF_EpicGames_Platform_Tick);
    const RValue unlock = GameLinkRecordCall(GF_EpicGames_Achievements_UnlockAchievement, {text, text});
    const RValue copy = GameLinkRecordCall(GF_EpicGames_Achievements_CopyPlayerAchievementByIndex, {text, text, number});
    for (const RValue* answer : {&tick, &unlock, &copy}) {
        EXPECT_EQ(RValue_GetKind(answer), RVK_NUMBER);
        EXPECT_EQ(answer->val, 0);
    }
    EXPECT_EQ(text.str->refCount, 1) << "the call's copies of the arguments are released";
    RValue_Free(&text);
}
