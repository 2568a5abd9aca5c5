// The whole registration: the family tables sit in the registry as consecutive ids, and the names that
// compiled games bind resolve.
#include "runner/functions/kvl_functions.h"

#include "builtins/ds_functions/ds_grid_builtins.h"
#include "builtins/family_tables_golden.h"
#include "room/builtins/camera_builtins.h"
#include "room/builtins/layer_builtin_golden.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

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
    ExpectConsecutive(kDataStructuresGolden);
    EXPECT_FALSE(Function_IsNotAvailableBody(BuiltinByName("ds_map_secure_save_buffer")));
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

// Ids follow the family order: the vertex builder right after the buffers, the layer family after
// the other platforms' names at the end of "Zorlik..".
TEST_F(KVLFunctionsTest, VertexBuilderAndLayerIdsFollowTheirFamilies) {
    InitKVLFunctions();
    const auto before = [](const char* name) {
        const int32_t id = Function_FindBuiltin(name);
        return id > 0 ? std::string(g_BuiltinFunctions.records[id - 1].name) : std::string();
    };
    EXPECT_EQ(before("vertex_create_buffer"), "buffer_copy_from_vertex_buffer");
    EXPECT_EQ(before("layer_get_id"), "uwp_device_touchscreen_available");
}

// The built-ins whose bodies live in families other than their table's: the tilt (no sensor here: 0
// under both names), the call stack (no frames outside compiled code: just the closing 0); and the
// registration flag, set for load_csv and the layer block alone.
TEST_F(KVLFunctionsTest, BodiesFromOtherFamiliesAndTheRegistrationFlag) {
    for (bool newer : {false, true}) {
        Function_FreeTable();
        g_LoadedGame.newerLayout = newer;
        Camera_InitFunctions();
        InitKVLFunctions();
        for (const char* name : {"device_get_tilt_x", "device_get_tilt_y", "device_get_tilt_z", "Zorlik_GetTiltX",
                                 "Zorlik_GetTiltY", "Zorlik_GetTiltZ"})
            EXPECT_EQ(CallBuiltinNumber(name), 0) << name << (newer ? " (newer layout)" : "");
        testvalues::Held stack = CallBuiltin("debug_get_callstack");
        ASSERT_EQ(RValue_GetKind(stack.get()), RVK_ARRAY);
        ASSERT_EQ(RefArray_GetLength(stack->arr), 1);
        EXPECT_EQ(RefArray_GetItem(stack->arr, 0)->val, 0);
    }
    std::set<std::string> flagged{"load_csv"};
    for (const auto& [name, count] : kLayerBuiltinGolden)
        flagged.insert(name);
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        EXPECT_EQ(g_BuiltinFunctions.records[id].flag, flagged.count(g_BuiltinFunctions.records[id].name) == 1)
            << g_BuiltinFunctions.records[id].name;
}

// kvl_release_mode(true) swaps in the unchecked grid accessors and vertex writers; (false) brings the
// checking ones back, also after true.
TEST_F(KVLFunctionsTest, ReleaseModeSwapsTheCheckedBuiltins) {
    InitKVLFunctions();
    const BuiltinFunctionPtr checkedGet = BuiltinByName("ds_grid_get");
    const BuiltinFunctionPtr checkedSet = BuiltinByName("ds_grid_set");
    const BuiltinFunctionPtr checkedPosition = BuiltinByName("vertex_position");
    CallBuiltin("kvl_release_mode", Reals({1}));
    EXPECT_EQ(BuiltinByName("ds_grid_get"), DS_GridGetFast);
    EXPECT_EQ(BuiltinByName("ds_grid_set"), DS_GridSetFast);
    EXPECT_NE(BuiltinByName("vertex_position"), checkedPosition);
    CallBuiltin("kvl_release_mode", Reals({0}));
    EXPECT_EQ(BuiltinByName("ds_grid_get"), checkedGet);
    EXPECT_EQ(BuiltinByName("ds_grid_set"), checkedSet);
    EXPECT_EQ(BuiltinByName("vertex_position"), checkedPosition);
}

} // namespace
