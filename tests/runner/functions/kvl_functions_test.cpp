// The whole registration: the family tables sit in the registry as consecutive ids, and the names that
// compiled games bind resolve.
#include "runner/functions/kvl_functions.h"

#include "builtins/family_tables_golden.h"
#include "room/builtins/camera_builtins.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"

#include <gtest/gtest.h>

namespace {

class KVLFunctionsTest : public ::testing::Test {
  protected:
    void SetUp() override { Function_FreeTable(); }
    void TearDown() override {
        Function_FreeTable();
        g_LoadedGame = LoadedGame{};
    }
};

// Whether the rows are registered one after another from the first row's id.
void ExpectConsecutive(const GoldenRows& rows) {
    const int32_t first = Function_FindBuiltin(rows.front().first.c_str());
    ASSERT_GE(first, 0) << rows.front().first;
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_STREQ(g_BuiltinFunctions.records[first + static_cast<int32_t>(i)].name, rows[i].first.c_str()) << i;
}

TEST_F(KVLFunctionsTest, FamilyTablesAreConsecutiveAndGameNamesResolve) {
    g_LoadedGame.newerLayout = true;
    Camera_InitFunctions();
    InitKVLFunctions();
    ExpectConsecutive(kMiscGolden);
    ExpectConsecutive(kInteractionGolden);
    ExpectConsecutive(kPlatformOwnGolden);
    ExpectConsecutive(kOtherPlatformGolden);
    EXPECT_EQ(Function_FindBuiltin(kPlatformZeroGolden.front().first.c_str()),
              Function_FindBuiltin(kPlatformOwnGolden.front().first.c_str()) + 99);
    for (const char* name : {"show_debug_message", "variable_struct_exists", "get_string_async", "highscore_add",
                             "url_open", "md5_file", "cloud_synchronise", "get_save_filename_ext"})
        EXPECT_GE(Function_FindBuiltin(name), 0) << name;
}

} // namespace
