/*
 * Checks that F_AssetGetIndex, F_AssetGetType and Asset_GetIndex agree on what a name resolves to.
 * Fake finders for objects, sprites and backgrounds go into the lookup's global type table before
 * a test and come out after it, so the names need no game data. A table of cases then sends each
 * name through all three functions.
 */
#include "builtins/assets/asset_builtins.h"
#include "builtins/assets/asset_lookup.h"
#include "runtime/state/loaded_game.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int32_t FindObject(const char* name) {
    return std::strcmp(name, "hero") == 0 ? 3 : -1;
}
int32_t FindSprite(const char* name) {
    return std::strcmp(name, "hero") == 0 ? 7 : std::strcmp(name, "spr_only") == 0 ? 2 : -1;
}
int32_t FindBackground(const char* name) {
    return std::strcmp(name, "bg_sky") == 0 ? 5 : -1;
}

class AssetBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Asset_RegisterType(ASSET_OBJECT, FindObject, nullptr);
        Asset_RegisterType(ASSET_SPRITE, FindSprite, nullptr);
        Asset_RegisterType(ASSET_BACKGROUND, FindBackground, nullptr);
    }
    void TearDown() override {
        for (int32_t type : {ASSET_OBJECT, ASSET_SPRITE, ASSET_BACKGROUND})
            Asset_RegisterType(type, nullptr, nullptr);
        // newerLayout is set case by case in the test and would otherwise carry over into
        // whichever test runs next.
        g_LoadedGame = LoadedGame{};
    }

    static double Call(void (*builtin)(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*),
                       const char* name) {
        testvalues::Held argument = testvalues::Held::Text(name);
        testvalues::Held result;
        builtin(result.get(), nullptr, nullptr, 1, argument.get());
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_NUMBER);
        return result.get()->val;
    }
};

TEST_F(AssetBuiltinsTest, IndexAndTypeOfAName) {
    struct Case {
        const char* name;
        bool newerLayout;
        double index;
        double type;
    };
    const Case cases[] = {
        {"hero", false, 3, ASSET_OBJECT}, // an object and a sprite share it: the object wins
        {"spr_only", false, 2, ASSET_SPRITE}, {"bg_sky", false, 5, ASSET_BACKGROUND},
        {"bg_sky", true, 5, ASSET_TILESET},   {"nothing", false, -1, -1},
    };
    for (const Case& c : cases) {
        // Only the type depends on the layout: bg_sky keeps index 5 but changes from
        // ASSET_BACKGROUND to ASSET_TILESET.
        g_LoadedGame.newerLayout = c.newerLayout;
        EXPECT_EQ(Call(F_AssetGetIndex, c.name), c.index) << c.name;
        EXPECT_EQ(Call(F_AssetGetType, c.name), c.type) << c.name;
        testvalues::Held index;
        // The return value says whether the name was found, but the index is written either way:
        // "nothing" gives false and -1.
        EXPECT_EQ(Asset_GetIndex(c.name, index.get()), c.index >= 0) << c.name;
        EXPECT_EQ(index.get()->val, c.index) << c.name;
    }
}

} // namespace
