// The graphics block of built-ins: its names and counts in order against the golden list, the families'
// own bodies bound to it, the not-available body of the others, and one registration per name across
// every family of the registry (but the one the platform family repeats).
#include "runner/functions/builtin_blocks.h"

#include "builtins/families/fixed_answer_builtins.h"
#include "gfx/builtins/surface_builtins.h"
#include "room/builtins/camera_builtins.h"
#include "runner/builtins/display_builtins.h"
#include "runner/functions/graphics_builtin_golden.h"
#include "runner/functions/kvl_functions.h"
#include "runtime/registries/builtin_block.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class GraphicsBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override { Function_FreeTable(); }
    void TearDown() override { Function_FreeTable(); }
};

TEST_F(GraphicsBuiltinsTest, TheBlockHoldsTheGoldenNamesAndCountsInOrder) {
    Runner_RegisterGraphicsBlock();
    const int32_t blockSize = static_cast<int32_t>(kGraphicsBuiltinGolden.size());
    ASSERT_EQ(blockSize, 270);
    // Every name of the collected families is a row of the block: nothing follows it.
    ASSERT_EQ(g_BuiltinFunctions.count, blockSize);
    std::vector<std::pair<std::string, int32_t>> registered;
    for (int32_t id = 0; id < blockSize; ++id)
        registered.emplace_back(g_BuiltinFunctions.records[id].name,
                                g_BuiltinFunctions.records[id].argumentCount);
    EXPECT_EQ(registered, kGraphicsBuiltinGolden);
}

TEST_F(GraphicsBuiltinsTest, FamiliesKeepTheirBodies) {
    Runner_RegisterGraphicsBlock();
    EXPECT_EQ(BuiltinByName("window_get_showborder"), F_FixedAnswer);
    EXPECT_EQ(BuiltinByName("make_color_rgb"), BuiltinByName("make_colour_rgb"));
    EXPECT_EQ(CallBuiltinNumber("make_colour_rgb", Reals({1, 2, 3})), 1 + 2 * 256 + 3 * 65536);
    for (const BuiltinFunction& record : Function_CollectFamilies({Display_InitFunctions, Surface_InitFunctions}))
        EXPECT_EQ(BuiltinByName(record.name), record.function) << record.name;
    EXPECT_EQ(BuiltinByName("draw_text_color"), BuiltinByName("draw_text_colour"));
}

TEST_F(GraphicsBuiltinsTest, EveryNameOfTheRegistryIsRegisteredOnce) {
    Camera_InitFunctions();
    InitKVLFunctions();
    std::set<std::string> seen;
    int32_t accountIds = 0;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
        // The one name that the platform family registers three times on purpose.
        if (std::string(g_BuiltinFunctions.records[id].name) == "psn_account_id_for_pad") {
            ++accountIds;
            continue;
        }
        EXPECT_TRUE(seen.insert(g_BuiltinFunctions.records[id].name).second)
            << g_BuiltinFunctions.records[id].name;
    }
    EXPECT_EQ(accountIds, 3);
    for (const auto& [name, count] : kGraphicsBuiltinGolden)
        EXPECT_NE(Function_FindBuiltin(name.c_str()), -1) << name;
}

} // namespace
