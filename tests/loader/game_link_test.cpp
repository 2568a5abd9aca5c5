/*
 * Checks how the loader takes over the record a compiled game supplies: its names, function table,
 * stack trace head and embedded data. A test fills s_fill, and the registered FillRecord hands it
 * over when the link is created, which has to happen before the game data is read. Loading then
 * writes the resolved ids back through the record's pointers into the test's own symbol records,
 * where the checks read them. The embedded data tests go through RunnerLoadGame instead, which
 * needs no file.
 */
#include "support/game_data_fixture.h"

#include "datawin/extension_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/writer.h"
#include "instance/instances/instance.h"
#include "loader/game_link.h"
#include "loader/runner_load_game.h"
#include "platform/files/platform_files.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/variable_global.h"
#include "script/code/code.h"
#include "support/heap_countdown.h"

#include <string>

namespace {

void Builtin(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}
void Event(CInstance*, CInstance*) {}

// What the test's compiled game hands over; GameLink_Create copies it into the loader's record.
GameLinkRecord s_fill{};

// Copies the pointers, not what they point at, so the arrays a test puts in s_fill must outlive
// the load.
bool FillRecord(GameLinkRecord* record) {
    *record = s_fill;
    return false;
}

class GameLinkTest : public GameDataTest {
  protected:
    // s_fill outlives each test, so it is emptied before the callback is registered. show_message
    // is the first function added here and gets id 0, which the name test expects.
    void SetUp() override {
        GameDataTest::SetUp();
        s_fill = GameLinkRecord{};
        GameLink_SetInit(FillRecord);
        Function_Add("show_message", Builtin, 1);
        Variable_BuiltIn_Add("x_pos", nullptr, nullptr);
    }
    void TearDown() override {
        GameLink_SetInit(nullptr);
        Variable_BuiltIn_Free();
        GameDataTest::TearDown();
    }

    // A game with two scripts and an extension function "ext_call" (id 500001).
    static std::vector<uint8_t> Game() {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        // The second script has index 1, hence id 100000 + 1 = 100001. A symbol record finds it as
        // my_script, without the prefix.
        DataWin_WriteScripts(w, {{"other_script", 0}, {"kvl_Script_my_script", 1}});
        ExtensionFileInfo file;
        file.fileName = "store.so";
        file.functions.push_back({"ext_call", 1, 12, 2, "ext_entry", {}});
        ExtensionPackageInfo package;
        package.name = "Store";
        package.files = {file};
        DataWin_WriteExtensions(w, {package});
        return w.Finish();
    }

    // The header pass and the main walk over the file, as the start-up runs them.
    static bool Load(const std::vector<uint8_t>& bytes) {
        GameLink_Create();
        return LoadBoth(bytes);
    }
};

TEST_F(GameLinkTest, NameRecordsGetTheirIds) {
    GameSymbolRecord apple{"apple", -1}, banana{"banana", -1}, cherry{"cherry", -1}, x{"x_pos", -1};
    GameSymbolRecord* variables[] = {&apple, &banana, &cherry, &x, nullptr};
    GameSymbolRecord message{"show_message", 0}, script{"my_script", 0}, extension{"ext_call", 0},
        unknown{"no_such_function", 0};
    GameSymbolRecord* functions[] = {&message, &script, &extension, &unknown, nullptr};
    // The presets differ from -1, so a failed lookup that wrote its result back would show in
    // missing.
    GameSymbolRecord own{"kvl_Script_my_script", 100001}, missing{"kvl_Script_missing", 100002};
    const GameFunctionEntry table[] = {
        {"kvl_GlobalScript_0", {Event}, nullptr},
        {"kvl_Script_my_script", {Event}, &own},
        {"kvl_Script_missing", {Event}, &missing},
    };
    // The 3, 5 and 3 count the game's own variable names, the instance names and the table
    // entries. The two name lists end in a null pointer; the table has no end mark and relies on
    // its count.
    s_fill = {nullptr, 0, 3, 5, 3, variables, functions, table, nullptr};

    ASSERT_TRUE(Load(Game())) << g_GameData.image->Fault();

    // The game's own names come first, in list order, on empty tables.
    EXPECT_EQ(apple.id, 100000);
    EXPECT_EQ(banana.id, 100001);
    EXPECT_EQ(cherry.id, 100002);
    // x_pos is the fourth record, past the 3 own names, so it is looked up among the built-ins and
    // adds nothing to the name lists below.
    EXPECT_EQ(x.id, Variable_BuiltIn_Find("x_pos"));
    EXPECT_STREQ(Code_Variable_GetName(100001), "banana");
    EXPECT_EQ(Code_Variable_FindGlobal("cherry"), 100002);
    ASSERT_EQ(g_LinkVariableNames.count, 3);
    EXPECT_STREQ(g_LinkVariableNames.items[2], "cherry");
    ASSERT_EQ(g_OldVariableNames.count, 3);
    EXPECT_STREQ(g_OldVariableNames.items[0], "apple");

    EXPECT_EQ(message.id, 0);
    EXPECT_EQ(script.id, 100001);
    EXPECT_EQ(extension.id, 500001);
    EXPECT_EQ(unknown.id, -1) << "the call entry points refuse -1";
    EXPECT_EQ(own.id, 100001);
    EXPECT_EQ(missing.id, 100002) << "an entry whose name finds nothing keeps its preset id";

    // The record's counts size the variable tables and every new instance.
    EXPECT_EQ(g_GlobalVariableCount, 3);
    EXPECT_EQ(g_GameData.instanceNameCount, 5u);
    EXPECT_EQ(g_InstanceVariableSlotCount, 5);

    // Code records bind the function table by code index.
    ASSERT_EQ(g_CompiledCodeTable, table);
    EXPECT_EQ(g_CompiledCodeCount, 3);
    CCode code(1);
    EXPECT_EQ(code.compiledEntry, &table[1]);
    EXPECT_TRUE(code.IsScript());
}

// The own-name count is 1, so the second record must be a built-in. Its preset id of 100000 does
// not help it: unlike a function table entry, it may not stay unresolved.
TEST_F(GameLinkTest, AVariableRecordThatIsNoBuiltInAfterTheOwnNamesFailsTheLoad) {
    GameSymbolRecord apple{"apple", -1}, stray{"stray_name", 100000};
    GameSymbolRecord* variables[] = {&apple, &stray, nullptr};
    s_fill = {nullptr, 0, 1, 1, 0, variables, nullptr, nullptr, nullptr};
    EXPECT_FALSE(Load(Game()));
    EXPECT_STREQ(g_GameData.image->Fault(), "Error on load\nUnable to find variable stray_name\n");
}

TEST_F(GameLinkTest, TheCompiledGamesStackTraceHeadIsUsedUntilTheDataIsFreed) {
    StackTraceFrame* gameHead = nullptr;
    s_fill.stackTraceHead = &gameHead;
    GameLink_Create();
    {
        // The scope links its frame through the head the game supplied and unlinks it on leaving,
        // so the runner's own head stays null.
        StackFrameScope scope("kvl_Script_test", nullptr);
        EXPECT_EQ(gameHead, &scope.frame);
        EXPECT_EQ(g_pStackTraceHead, nullptr);
    }
    EXPECT_EQ(gameHead, nullptr);
    // gameHead is a local variable, so the runner must stop pointing at it once the data is freed.
    Runner_FreeGameData();
    EXPECT_EQ(g_ppStackTraceHead, &g_pStackTraceHead);
    EXPECT_EQ(g_CompiledCodeTable, nullptr);
}

TEST_F(GameLinkTest, EmbeddedGameDataIsLoadedWithoutAFile) {
    const std::vector<uint8_t> game = Game();
    s_fill.embeddedData = game.data();
    s_fill.embeddedDataSize = static_cast<int32_t>(game.size());
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_EQ(std::string(g_RunnerSettings.gameFilePath), PlatformFiles_GetExecutablePath());
    ASSERT_NE(g_GameData.image, nullptr);
    ASSERT_NE(g_GameData.image->Bytes(), game.data()) << "the loader patches its own copy";
    EXPECT_EQ(
        std::vector<uint8_t>(g_GameData.image->Bytes(), g_GameData.image->Bytes() + g_GameData.image->Size()),
        game);
    EXPECT_TRUE(Runner_ReadHeaderChunks(*g_GameData.image));
}

// Memory refused for the image of the program's own data frees its copy with it: a refused load keeps
// nothing.
TEST_F(GameLinkTest, ARefusedEmbeddedImageKeepsNoCopy) {
    const std::vector<uint8_t> game = Game();
    s_fill.embeddedData = game.data();
    s_fill.embeddedDataSize = static_cast<int32_t>(game.size());
    const auto freeLoad = [] {
        Runner_FreeGameData();
        Runner_FreeGameData(); // the retired image too
        MemoryManager_Free(g_RunnerSettings.gameFilePath);
        g_RunnerSettings.gameFilePath = nullptr;
    };
    // A full load before the counting lets anything that is allocated once and then kept come into
    // being, so that it is not taken for a leftover of a refused load.
    ASSERT_TRUE(RunnerLoadGame());
    freeLoad();
    bool loaded = false;
    heapcountdown::EachRefusal([&] { loaded = RunnerLoadGame(); },
                               [&](const heapcountdown::Run& run) {
                                   // Only the run in which nothing was refused has to load; the
                                   // others may fail, as long as they keep nothing.
                                   if (!run.refused) {
                                           EXPECT_TRUE(loaded);
                                       }
                                   // A run that ends before its assignment would otherwise show
                                   // the result of the run before it.
                                   loaded = false;
                                   freeLoad();
                               });
}

} // namespace
