/*
 * Tests the lookup between asset names and indexes in both directions. The fixture registers
 * finder and namer callbacks for four types in a global table, and the tests read back which type
 * claims a name and which indexes have one. Scripts take another route: their test writes a script
 * chunk in memory, runs the loader on it and looks the names up without registering callbacks.
 */
#include "builtins/assets/asset_lookup.h"
#include "datawin/list_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/writer.h"
#include "runtime/state/loaded_game.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int32_t AssetLookupFindSprite(const char* name) {
    return std::strcmp(name, "spr_ram") == 0 ? 4 : std::strcmp(name, "shared") == 0 ? 1 : -1;
}
const char* AssetLookupSpriteName(int32_t index) {
    return index == 4 ? "spr_ram" : nullptr;
}
int32_t FindSound(const char* name) {
    return std::strcmp(name, "shared") == 0 ? 9 : -1;
}
int32_t AssetLookupFindBackground(const char* name) {
    return std::strcmp(name, "bg") == 0 ? 2 : -1;
}
const char* AssetLookupBackgroundName(int32_t index) {
    return index == 2 ? "bg" : nullptr;
}
int32_t FindParticles(const char* name) {
    return std::strcmp(name, "ps") == 0 ? 0 : -1;
}
// Answers for every index, so the null that the test gets for a particle system comes from the
// lookup's limit on types, not from here.
const char* ParticlesName(int32_t) {
    return "ps";
}

class AssetLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Asset_RegisterType(ASSET_SPRITE, AssetLookupFindSprite, AssetLookupSpriteName));
        // With no namer, sounds can be found by name but Asset_GetName gives null for them.
        ASSERT_TRUE(Asset_RegisterType(ASSET_SOUND, FindSound, nullptr));
        ASSERT_TRUE(Asset_RegisterType(ASSET_BACKGROUND, AssetLookupFindBackground, AssetLookupBackgroundName));
        ASSERT_TRUE(Asset_RegisterType(ASSET_PARTICLE_SYSTEM, FindParticles, ParticlesName));
    }
    void TearDown() override {
        for (int32_t type : {ASSET_SPRITE, ASSET_SOUND, ASSET_BACKGROUND, ASSET_PARTICLE_SYSTEM})
            Asset_RegisterType(type, nullptr, nullptr);
        g_LoadedGame = LoadedGame{};
    }
};

} // namespace

TEST_F(AssetLookupTest, FindsByNameInTypeOrder) {
    int32_t type = 99;
    EXPECT_EQ(Asset_FindByName("spr_ram", &type), 4);
    EXPECT_EQ(type, ASSET_SPRITE);
    // Sprites are searched before sounds.
    EXPECT_EQ(Asset_FindByName("shared", &type), 1);
    EXPECT_EQ(type, ASSET_SPRITE);
    EXPECT_EQ(Asset_FindByName("ps", &type), 0);
    EXPECT_EQ(type, ASSET_PARTICLE_SYSTEM);
    EXPECT_EQ(Asset_FindByName("missing", &type), -1);
    // A miss overwrites the type left by the hit before it.
    EXPECT_EQ(type, ASSET_NONE);
    EXPECT_EQ(Asset_FindByName(nullptr, &type), -1);
}

TEST_F(AssetLookupTest, BackgroundsAreTileSetsInTheNewerLayout) {
    int32_t type = 0;
    EXPECT_EQ(Asset_FindByName("bg", &type), 2);
    EXPECT_EQ(type, ASSET_BACKGROUND);
    g_LoadedGame.newerLayout = true;
    EXPECT_EQ(Asset_FindByName("bg", &type), 2);
    EXPECT_EQ(type, ASSET_TILESET);
    EXPECT_STREQ(Asset_GetName(2, ASSET_TILESET), "bg");
    EXPECT_STREQ(Asset_GetName(2, ASSET_BACKGROUND), "bg");
}

TEST_F(AssetLookupTest, NamesOnlyExistingAssetsOfTypesUpTo12) {
    EXPECT_STREQ(Asset_GetName(4, ASSET_SPRITE), "spr_ram");
    EXPECT_EQ(Asset_GetName(5, ASSET_SPRITE), nullptr);
    EXPECT_EQ(Asset_GetName(0, ASSET_SOUND), nullptr);
    EXPECT_EQ(Asset_GetName(0, ASSET_PARTICLE_SYSTEM), nullptr);
    EXPECT_EQ(Asset_GetName(0, ASSET_OBJECT), nullptr);
    EXPECT_EQ(Asset_GetName(0, -1), nullptr);
    // The tile set type takes no callbacks of its own; it is answered through the background ones.
    EXPECT_FALSE(Asset_RegisterType(ASSET_TILESET, AssetLookupFindBackground, AssetLookupBackgroundName));
    EXPECT_FALSE(Asset_RegisterType(14, AssetLookupFindBackground, AssetLookupBackgroundName));
}

// Script ids start at 100000 in table order, so "second" at position 1 is 100001 and 100002 is
// past the end. The stored name kvl_Script_first is given back as "first".
TEST(AssetLookup, ScriptsAreFoundThroughTheScriptTable) {
    DataWin_ResetLoader();
    CDataWinWriter w;
    DataWin_WriteScripts(w, {{"kvl_Script_first", 0}, {"second", 1}});
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size()));
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("second", &type), 100001);
    EXPECT_EQ(type, ASSET_SCRIPT);
    EXPECT_STREQ(Asset_GetName(100000, ASSET_SCRIPT), "first");
    EXPECT_EQ(Asset_GetName(100002, ASSET_SCRIPT), nullptr);
    // Resetting the loader takes the script table with it, so the name found before now misses.
    DataWin_ResetLoader();
    EXPECT_EQ(Asset_FindByName("second", &type), -1);
}
