// asset_get_index and asset_get_type over a game that holds an asset of every kind, with the lookups that
// the running game installs: each kind is found by its name and named by its index.
#include "audio/sound/sound_table.h"
#include "builtins/assets/asset_builtins.h"
#include "builtins/assets/asset_lookup.h"
#include "datawin/audio_chunks.h"
#include "datawin/font_chunk.h"
#include "datawin/particle_chunks.h"
#include "datawin/sequence_chunks.h"
#include "datawin/shader_chunk.h"
#include "datawin/sprite_chunk.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/shader/shader_table.h"
#include "room/background.h"
#include "room/room_world.h"
#include "runner/run/install_order.h"
#include "sequence/curves/anim_curve.h"
#include "sprite/font/font_table.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

namespace {

// A record named name, and a record for an empty slot (the flag that marks one set to value).
template <typename T> T Named(const char* name) {
    T info;
    info.name = name;
    return info;
}
template <typename T> T Empty(bool T::*flag, bool value) {
    T info;
    info.*flag = value;
    return info;
}

class AssetQueriesTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Runner_InstallHooks();
    }
    void TearDown() override {
        Audio_FreeSounds();
        Font_Free();
        Shader_FreeAll();
        Particle_FreeAll();
        AnimCurve_FreeAll();
        Background_Clear();
        RoomWorld::TearDown();
    }

    // Every kind's asset sits at index 1 behind an empty slot where its table keeps empty slots (scripts:
    // the script of index 1), else at index 0.
    static bool LoadEveryKind() {
        GameInfo game;
        game.header.roomOrder = {1};
        game.objects = {Empty(&ObjectInfo::present, false), Named<ObjectInfo>("obj_ram")};
        game.rooms = {Empty(&RoomInfo::present, false), Named<RoomInfo>("rm_level")};
        game.backgrounds = {Empty(&BackgroundInfo::present, false), Named<BackgroundInfo>("bg_field")};
        game.paths = {Empty(&PathInfo::present, false), Named<PathInfo>("pth_patrol")};
        game.timeLines = {Empty(&TimeLineInfo::present, false), Named<TimeLineInfo>("tl_waves")};

        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, game.header);
        SpriteRecordInfo sprite = Named<SpriteRecordInfo>("spr_ram");
        sprite.versioned = true;
        DataWin_WriteSprites(w, {Empty(&SpriteRecordInfo::absent, true), sprite}, true);
        DataWin_WriteSounds(w, {Empty(&SoundInfo::empty, true), Named<SoundInfo>("snd_kick")});
        DataWin_WriteFonts(w, {Empty(&FontRecordInfo::absent, true), Named<FontRecordInfo>("fnt_score")}, true);
        DataWin_WriteScripts(w, {{"kvl_Script_first", 0}, {"scr_spawn", 1}});
        DataWin_WriteShaders(w, {Named<ShaderInfo>("sh_flash")});
        DataWin_WriteSequences(w, {Empty(&SequenceInfo::present, false), Named<SequenceInfo>("seq_intro")});
        DataWin_WriteAnimCurves(w, {Empty(&AnimCurveInfo::present, false), Named<AnimCurveInfo>("ac_fade")});
        DataWin_WriteParticleEmitters(w, {ParticleEmitterInfo{}});
        DataWin_WriteParticleSystems(w, {Named<ParticleSystemInfo>("ps_sparks")});
        DataWin_WriteBackgrounds(w, game.backgrounds);
        DataWin_WriteObjects(w, game.objects, game.header.bytecodeVersion);
        DataWin_WriteRooms(w, game.rooms, game.header.bytecodeVersion);
        DataWin_WriteTimeLines(w, game.timeLines);
        DataWin_WritePaths(w, game.paths);
        const std::vector<uint8_t> bytes = w.Finish();
        world::UseCodeTable();
        const bool loaded = DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData);
        const char* fault = g_GameData.image != nullptr ? g_GameData.image->Fault() : nullptr;
        EXPECT_EQ(fault, nullptr) << fault;
        return loaded;
    }

    static double Call(void (*builtin)(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*),
                       const char* name) {
        testvalues::Held argument = testvalues::Held::Text(name);
        testvalues::Held result;
        builtin(result.get(), nullptr, nullptr, 1, argument.get());
        return result.get()->val;
    }
};

} // namespace

TEST_F(AssetQueriesTest, EveryKindIsFoundByNameAndNamedByIndex) {
    ASSERT_TRUE(LoadEveryKind());
    // Each asset, and an index of its kind that holds none (an empty slot where the table has them).
    struct Case {
        const char* name;
        int32_t index, type, missing;
    };
    const Case cases[] = {
        {"obj_ram", 1, ASSET_OBJECT, 0},
        {"spr_ram", 1, ASSET_SPRITE, 0},
        {"snd_kick", 1, ASSET_SOUND, 0},
        {"rm_level", 1, ASSET_ROOM, 0},
        {"bg_field", 1, ASSET_TILESET, 0},
        {"pth_patrol", 1, ASSET_PATH, 0},
        {"scr_spawn", 100001, ASSET_SCRIPT, 100002},
        {"fnt_score", 1, ASSET_FONT, 0},
        {"tl_waves", 1, ASSET_TIMELINE, 0},
        {"sh_flash", 0, ASSET_SHADER, 1},
        {"seq_intro", 1, ASSET_SEQUENCE, 0},
        {"ac_fade", 1, ASSET_ANIMATION_CURVE, 0},
        {"ps_sparks", 0, ASSET_PARTICLE_SYSTEM, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(F_AssetGetIndex, c.name), c.index) << c.name;
        EXPECT_EQ(Call(F_AssetGetType, c.name), c.type) << c.name;
        if (c.type == ASSET_PARTICLE_SYSTEM) continue; // types above 12 have no names
        EXPECT_STREQ(Asset_GetName(c.index, c.type), c.name) << c.name;
        // A tagged asset that is gone must not be listed under a placeholder name.
        EXPECT_EQ(Asset_GetName(c.missing, c.type), nullptr) << c.name;
    }
    EXPECT_EQ(Call(F_AssetGetIndex, "no_such_asset"), -1);
}
