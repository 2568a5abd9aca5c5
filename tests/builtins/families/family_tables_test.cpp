// The misc, interaction, platform and other-platform family tables: their names and counts in order
// against the golden lists, the bodies bound by name, twins sharing one function, the not-available
// body of names whose owner is missing, and the fixed answers.
#include "builtins/families/dialog_caption.h"
#include "builtins/families/fixed_answer_builtins.h"
#include "builtins/families/interaction_functions.h"
#include "builtins/families/misc_functions.h"
#include "builtins/families/other_platform_functions.h"
#include "builtins/families/platform_functions.h"
#include "builtins/family_tables_golden.h"
#include "input/builtins/input_builtins.h"
#include "instance/builtins/variable_builtins.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FamilyTablesTest : public ::testing::Test {
  protected:
    // The function table is global, so it is emptied before each test; otherwise ids would not
    // start at 0.
    void SetUp() override { Function_FreeTable(); }
    void TearDown() override {
        Function_FreeTable();
        // Some tests change the layout and the display name of the loaded game, which would
        // otherwise carry over into the next test.
        g_LoadedGame = LoadedGame{};
    }
};

// The (name, count) records from id first on, count of them.
GoldenRows Registered(int32_t first, size_t count) {
    GoldenRows rows;
    // Stops at the end of the table as well as at the count. A table that is too short gives fewer
    // rows, and the comparison with the golden list then fails without reading past the records.
    for (int32_t id = first; id < g_BuiltinFunctions.count && rows.size() < count; ++id)
        rows.emplace_back(g_BuiltinFunctions.records[id].name, g_BuiltinFunctions.records[id].argumentCount);
    return rows;
}

GoldenRows Without(const GoldenRows& rows, const std::string& prefix) {
    GoldenRows kept;
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    for (const auto& row : rows)
        if (row.first.rfind(prefix, 0) != 0) kept.push_back(row);
    return kept;
}

TEST_F(FamilyTablesTest, MiscTableBindsTheFamiliesBodiesByNameAndTwinsShareThem) {
    // This record takes id 0, so the misc rows must follow it as ids 1 to 98 and not start the
    // table afresh.
    Function_Add("before", F_FixedAnswer, 0);
    Function_Misc_Init(Function_CollectFamilies({Variable_InitFunctions}));
    ASSERT_EQ(g_BuiltinFunctions.count, 1 + 98);
    EXPECT_EQ(Registered(1, 98), kMiscGolden);
    EXPECT_EQ(Function_FindBuiltin("event_inherited"), 1);
    EXPECT_EQ(Function_FindBuiltin("extension_get_option_value"), 98);
    for (const char* verb : {"exists", "get", "set", "get_names", "names_count"})
        EXPECT_EQ(BuiltinByName(("variable_struct_" + std::string(verb)).c_str()),
                  BuiltinByName(("variable_instance_" + std::string(verb)).c_str()))
            << verb;
    // No collected family supplies gif_save, so its name is bound to a body that raises an error
    // carrying that name.
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("gif_save"); }), "gif_save() is not available yet");
    // The registry walk tells that body from the bound ones.
    EXPECT_TRUE(Function_IsNotAvailableBody(BuiltinByName("gif_save")));
    EXPECT_FALSE(Function_IsNotAvailableBody(BuiltinByName("variable_struct_get")));
}

// A store-platform game (-steam, or the header's flag) names no native libraries: the externals are left out.
TEST_F(FamilyTablesTest, MiscTableLeavesOutTheExternalsInStorePlatformMode) {
    g_RunnerSettings.storePlatform = true;
    Function_Misc_Init({});
    // TearDown does not reset this flag, so it is switched back as soon as the table is built.
    g_RunnerSettings.storePlatform = false;
    // Up to 98 rows are asked for, but the table ends sooner because the rows starting with
    // external_ are left out. The others keep their order.
    EXPECT_EQ(Registered(0, 98), Without(kMiscGolden, "external_"));
    EXPECT_EQ(Function_FindBuiltin("external_define"), -1);
}

TEST_F(FamilyTablesTest, InteractionTableGrowsByTheVirtualKeyboardOnlyInTheNewerLayout) {
    g_LoadedGame.displayName = "Ram Game";
    Function_Interaction_Init(Function_CollectFamilies({IO_InitFunctions}));
    EXPECT_EQ(Registered(0, 100), Without(kInteractionGolden, "keyboard_virtual_"));
    EXPECT_EQ(Function_FindBuiltin("keyboard_virtual_show"), -1);
    EXPECT_STREQ(Dialog_Caption(), "Ram Game");

    // The table is emptied in the middle of the test so that the second layout registers from id 0
    // again.
    Function_FreeTable();
    g_LoadedGame.newerLayout = true;
    // Without a display name the dialog caption falls back to a fixed text.
    g_LoadedGame.displayName = nullptr;
    Function_Interaction_Init(Function_CollectFamilies({IO_InitFunctions}));
    EXPECT_EQ(Registered(0, 100), kInteractionGolden);
    EXPECT_STREQ(Dialog_Caption(), "Made with Kelvane");
    // The empty function leaves the result undefined; the input family's bodies are bound.
    EXPECT_EQ(RValue_GetKind(CallBuiltin("keyboard_virtual_show", Reals({0, 0, 0, 0})).get()), RVK_UNDEFINED);
    const std::vector<BuiltinFunction> input = Function_CollectFamilies({IO_InitFunctions});
    for (const BuiltinFunction& record : input) {
        // A name found in the collected input family need not belong to the interaction table, so
        // names not registered here are skipped and only the others are compared.
        if (Function_FindBuiltin(record.name) < 0) continue; // the platform family's names
        EXPECT_EQ(BuiltinByName(record.name), record.function) << record.name;
    }
}

TEST_F(FamilyTablesTest, PlatformTableHoldsItsOwnRowsThenTheFixedAnswers) {
    Zorlik_Functions_Init(Function_CollectFamilies({IO_InitFunctions}));
    const size_t own = kPlatformOwnGolden.size(), zero = kPlatformZeroGolden.size();
    ASSERT_EQ(own, 99u);
    ASSERT_EQ(zero, 54u);
    ASSERT_EQ(kPlatformMinusOneGolden.size(), 363u);
    EXPECT_EQ(Registered(0, own), kPlatformOwnGolden);
    EXPECT_EQ(Registered(static_cast<int32_t>(own), zero), kPlatformZeroGolden);
    // This block starts at id 99 + 54 = 153 and has 365 rows, two more than its golden list,
    // because psn_account_id_for_pad is registered three times.
    GoldenRows minusOne = Registered(static_cast<int32_t>(own + zero), 365);
    int32_t accountIds = 0;
    for (auto row = minusOne.begin(); row != minusOne.end();)
        if (row->first == "psn_account_id_for_pad" && ++accountIds > 1) {
            // Only the first of the repeated rows is kept, which leaves 365 - 2 = 363. erase
            // answers the row after the removed one, so this branch must not step forward again.
            row = minusOne.erase(row);
        } else {
            ++row;
        }
    EXPECT_EQ(accountIds, 3);
    EXPECT_EQ(minusOne, kPlatformMinusOneGolden);
    // The engine's internal script functions follow the family.
    EXPECT_GT(g_BuiltinFunctions.count, static_cast<int32_t>(own + zero + 365));
    EXPECT_GE(Function_FindBuiltin("switch_controller_get_default joycon_assignment"), 0);
    // Each of these names must at least be bound to something; the check below also shows one of
    // them sharing its body with the device_mouse_x built-in.
    for (const char* twin : {"Zorlik_MouseX", "Zorlik_MouseCheckButtonReleased", "Zorlik_MouseYRaw"})
        EXPECT_NE(BuiltinByName(twin), nullptr);
    EXPECT_EQ(BuiltinByName("Zorlik_MouseX"), BuiltinByName("device_mouse_x"));
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("os_get_region"); }),
              "os_get_region() is not available yet");
}

TEST_F(FamilyTablesTest, TwinsFoundUnderOneNameBindBoth) {
    // A family that registers only one spelling of each pair.
    Zorlik_Functions_Init(Function_CollectFamilies({[] {
        // Two different fixed-answer bodies stand in for real ones, so comparing function pointers
        // shows which body a name was given.
        Function_Add("display_get_orientation", F_FixedAnswerMinusOne, 0);
        Function_Add("url_open_ext", F_FixedAnswer, 2);
        Function_Add("display_set_gui_maximize", F_FixedAnswerMinusOne, 2);
    }}));
    EXPECT_EQ(BuiltinByName("Zorlik_GetCPUDetails"), F_FixedAnswerMinusOne);
    // All three names must end up with the body registered above for url_open_ext alone.
    for (const char* name : {"Zorlik_OpenURL_ext", "url_open_full", "Zorlik_OpenURL_full"})
        EXPECT_EQ(BuiltinByName(name), F_FixedAnswer) << name;
    EXPECT_EQ(BuiltinByName("display_set_gui_maximise"), F_FixedAnswerMinusOne);
}

TEST_F(FamilyTablesTest, FixedAnswersReadNoArgumentAndLogNothing) {
    Zorlik_Functions_Init({});
    const std::string printed = DebugConsoleOutput([] {
        // Each golden list is paired with the one number its built-ins must answer, so a single
        // loop checks both.
        for (const auto& [rows, answer] :
             {std::pair{&kPlatformZeroGolden, 0.0}, {&kPlatformMinusOneGolden, -1.0}})
            for (const auto& [name, count] : *rows) {
                testvalues::Held result;
                // No argument array at all: a body that read one would fault under the sanitizer.
                BuiltinByName(name.c_str())(result.get(), nullptr, nullptr, count < 0 ? 3 : count, nullptr);
                // The kind is checked as well as the value, so a result cell left unwritten cannot
                // pass for an answer of 0.
                EXPECT_EQ(RValue_GetKind(result.get()), RVK_NUMBER) << name;
                EXPECT_EQ(result.get()->val, answer) << name;
            }
    });
    EXPECT_EQ(printed, "");
}

TEST_F(FamilyTablesTest, OtherPlatformsAnswerZeroWithOneLinePerCall) {
    Win8_Functions_Init();
    EXPECT_EQ(Registered(0, 100), kOtherPlatformGolden);
    std::string expected;
    const std::string printed = DebugConsoleOutput([&] {
        for (const auto& [name, count] : kOtherPlatformGolden) {
            // Each built-in is called with as many arguments as its row declares, all of them 7,
            // to show that the arguments do not affect the answer of 0.
            EXPECT_EQ(CallBuiltinNumber(name.c_str(), Reals(std::vector<double>(count, 7))), 0) << name;
            // The expected text grows in step with the calls, and the name's prefix picks the
            // line. Comparing the whole output at the end therefore checks the order and the
            // number of lines too.
            expected += name.rfind("win8_", 0) == 0 ? "Windows8 functionality not supported\n"
                                                    : "Windows UWP functionality not supported\n";
        }
        // One more call, made without arguments, must add exactly one more line.
        CallBuiltin("uwp_device_touchscreen_available");
    });
    EXPECT_EQ(printed, expected + "Windows UWP functionality not supported\n");
}

} // namespace
