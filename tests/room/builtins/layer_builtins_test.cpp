// The layer block of built-ins: its names and counts in order against the golden list, the tile-map
// family's bodies bound to it, both names of the shared background body, and the not-available body of
// the names not built yet.
#include "room/builtins/layer_builtin_golden.h"
#include "room/builtins/layer_builtins.h"
#include "room/builtins/tilemap_builtins.h"
#include "room/layers/layer_scripts.h"
#include "runtime/registries/builtin_block.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the table that Layer_InitFunctions fills, first as a whole and then through a few calls.
// The table is emptied before each registration, so ids start at 0 and a walk up to count meets
// the layer block alone. The forced draw depth lives in a global outside the table, which is why
// the test that changes it also resets it.
class LayerBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Function_FreeTable();
        Layer_InitFunctions();
    }
    void TearDown() override { Function_FreeTable(); }
};

TEST_F(LayerBuiltinsTest, TheBlockHoldsTheGoldenNamesAndCountsInOrder) {
    // A wrong size of the golden list stops the test before the longer comparison.
    ASSERT_EQ(kLayerBuiltinGolden.size(), 184u);
    std::vector<std::pair<std::string, int32_t>> registered;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        registered.emplace_back(g_BuiltinFunctions.records[id].name,
                                g_BuiltinFunctions.records[id].argumentCount);
    // Position counts here: a name that moved to another id fails even when its argument count is
    // right.
    EXPECT_EQ(registered, kLayerBuiltinGolden);
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        EXPECT_TRUE(g_BuiltinFunctions.records[id].flag) << g_BuiltinFunctions.records[id].name;
}

TEST_F(LayerBuiltinsTest, TheTileFamilysBodiesAreBoundAndNoNameIsLeftWithoutOne) {
    // The two names have separate table entries, while the later comparison of their bodies shows
    // one function behind both.
    EXPECT_NE(Function_FindBuiltin("layer_background_change"),
              Function_FindBuiltin("layer_background_sprite"));
    // Each tile-map record is looked up again by name in the layer table and must lead to the same
    // function pointer.
    for (const BuiltinFunction& record : Function_CollectFamilies({Tilemap_InitFunctions}))
        EXPECT_EQ(BuiltinByName(record.name), record.function) << record.name;
    // Only the index part of the tile value changes: 0x10000001 with index 5 gives 0x10000005, and
    // the high bit stays.
    EXPECT_EQ(CallBuiltinNumber("tile_set_index", Reals({0x10000001, 5})), 0x10000005);
    EXPECT_EQ(BuiltinByName("layer_background_change"), BuiltinByName("layer_background_sprite"));
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        EXPECT_FALSE(Function_IsNotAvailableBody(g_BuiltinFunctions.records[id].function))
            << g_BuiltinFunctions.records[id].name;
}

TEST_F(LayerBuiltinsTest, TheForcedDrawDepthIsStoredHeldToTheDepthRangeAndAnswered) {
    struct Case {
        double force, depth;
        double forced, stored;
    };
    // 20000 and -20000 stop at 16000 and -16000, and 12.75 loses its fraction. The last row shows
    // that a depth is stored even when forcing is switched off.
    for (const Case& c :
         {Case{1, 20000, 1, 16000}, Case{1, -20000, 1, -16000}, Case{1, 12.75, 1, 12}, Case{0, 5, 0, 5}}) {
        CallBuiltin("layer_force_draw_depth", Reals({c.force, c.depth}));
        EXPECT_EQ(CallBuiltinNumber("layer_is_draw_depth_forced"), c.forced) << c.depth;
        EXPECT_EQ(CallBuiltinNumber("layer_get_forced_depth"), c.stored) << c.depth;
    }
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("layer_force_draw_depth", Reals({1})); }),
              "layer_force_draw_depth() - takes two parameters");
    // The fixture does not reset this global, so a forced depth would otherwise reach later tests.
    g_LayerForcedDepth = {};
}

} // namespace
