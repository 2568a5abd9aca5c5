/*
 * Checks how emitter and system definitions travel from a data file into live particle types,
 * emitters and systems. Most tests fill info structs, have the fixture write and load them as
 * chunks, and then look at the template types or at a system created from the asset. The malformed
 * cases write raw chunk words instead and expect the load to report a fault. One test repeats the
 * creation under refused allocations to show that no half-made system stays behind.
 */
#include "gfx/particle/particle_asset_world.h"
#include "support/heap_countdown.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using ParticleAssetTest = ParticleAssetWorld;

TEST_F(ParticleAssetTest, AnEmitterDefinitionBecomesATypeAndATemplate) {
    ParticleEmitterInfo info;
    // The top byte of a file colour becomes the alpha and the low three bytes the colour:
    // 0x80FF0000 gives alpha 128/255 and colour 0xFF0000.
    info.colour1 = 0x80FF0000;
    info.colour2 = 0xFF00FF00;
    info.colour3 = 0x00000000;
    // The file holds floats where the type holds integers. The fraction is dropped, not rounded:
    // 2.7 becomes frame 2 and 10.9 a life of 10.
    info.frame = 2.7f;
    info.lifeMin = 10.9f;
    info.lifeMax = 20;
    info.speedMin = 1.5f;
    info.gravityDir = 180;
    info.angRelative = true;
    info.additive = true;
    info.deathType = 4;
    info.deathNumber = 5;
    ASSERT_EQ(Write({info}, {}), "");
    const int32_t t = ParticleAsset_TemplateType(0);
    const ParticleType* type = ParticleType_Get(t);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->colourMode, 2);
    EXPECT_EQ(type->colour1 & 0xFFFFFF, 0xFF0000u); // blue, as 0xBBGGRR
    EXPECT_FLOAT_EQ(type->alpha1, 128 / 255.0f);
    EXPECT_FLOAT_EQ(type->alpha2, 1);
    EXPECT_FLOAT_EQ(type->alpha3, 0);
    EXPECT_EQ(type->startFrame, 2);
    EXPECT_EQ(type->lifeMin, 10);
    EXPECT_EQ(type->lifeMax, 20);
    EXPECT_EQ(type->speedMin, 1.5f);
    EXPECT_EQ(type->gravityDir, 180);
    EXPECT_TRUE(type->angRelative);
    EXPECT_TRUE(type->additive);
    EXPECT_FALSE(type->animate);
    EXPECT_EQ(type->deathType, 4);
    EXPECT_EQ(type->deathNumber, 5);

    // A particle of it starts blue and half transparent.
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    EXPECT_EQ(ParticleEmitter_Get(s, 0)->particles[0].colour, 0x80FF0000u);
    EXPECT_FLOAT_EQ(ParticleEmitter_Get(s, 0)->particles[0].alpha, 128 / 255.0f);
}

TEST_F(ParticleAssetTest, AssetsMakeSystemsWithTheLastDefinitionFirst) {
    ParticleEmitterInfo stream;
    // The region is given by centre and size: x 50 with width 20 becomes 40 to 60 in the emitter.
    stream.mode = 0;
    stream.number = 2;
    stream.x = 50;
    stream.width = 20;
    stream.regionShape = 1;
    ParticleEmitterInfo burst;
    burst.mode = 1;
    burst.number = 7;
    burst.distribution = 2;
    ParticleSystemInfo asset;
    asset.name = "ps_fire";
    asset.emitters = {0, 1};
    ASSERT_EQ(Write({stream, burst}, {asset}), "");
    ASSERT_EQ(ParticleAsset_Count(), 1);
    EXPECT_EQ(ParticleAsset_Find("ps_fire"), 0);
    EXPECT_EQ(ParticleAsset_Find("PS_FIRE"), -1);

    const int32_t s = ParticleSystem_CreateFromAsset(0, -1, true, -1);
    ASSERT_NE(s, -1);
    // The asset lists the stream and then the burst, but slot 0 receives the burst. The burst has
    // already made its 7 particles during creation, while the stream has none until the first
    // update adds its 2.
    const ParticleEmitter* first = ParticleEmitter_Get(s, 0);
    const ParticleEmitter* second = ParticleEmitter_Get(s, 1);
    EXPECT_EQ(first->mode, 1);
    EXPECT_EQ(first->distribution, 2);
    EXPECT_EQ(first->count, 7);
    EXPECT_EQ(second->mode, 0);
    EXPECT_EQ(second->shape, 1);
    EXPECT_EQ(second->xMin, 40);
    EXPECT_EQ(second->xMax, 60);
    EXPECT_EQ(second->count, 0);
    ParticleSystem_Update(s); // the burst does not repeat; the stream starts
    EXPECT_EQ(ParticleEmitter_Get(s, 0)->count, 7);
    EXPECT_EQ(ParticleEmitter_Get(s, 1)->count, 2);

    // Two systems of one asset share its types.
    const int32_t other = ParticleSystem_CreateFromAsset(0, -1, true, -1);
    EXPECT_EQ(ParticleEmitter_Get(other, 0)->type, first->type);
    // Asset 0 is the only one loaded, so index 1 is answered with -1 and no system.
    EXPECT_EQ(ParticleSystem_CreateFromAsset(1, -1, true, -1), -1);
}

// A system made from an asset while memory refuses at each request in turn, answered with null and
// raised: the caller receives the system it made, or no system is left in the table.
TEST_F(ParticleAssetTest, ASystemFromAnAssetMeetingRefusedMemoryIsReceivedOrGone) {
    ParticleEmitterInfo stream;
    stream.mode = 0;
    stream.number = 2;
    ParticleEmitterInfo burst;
    burst.mode = 1;
    burst.number = 7;
    ParticleSystemInfo asset;
    asset.emitters = {0, 1};
    ASSERT_EQ(Write({stream, burst}, {asset}), "");
    ParticleSystem_Destroy(ParticleSystem_CreateFromAsset(0, -1, true, -1)); // the table's slot, made once
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t s = -2;
        heapcountdown::EachRefusal(
            [&] {
                // Reset on every run, since a call that raises never assigns s. The -2 then
                // remains, and the check below does not destroy a system left over from the run
                // before.
                s = -2;
                s = ParticleSystem_CreateFromAsset(0, -1, true, -1);
            },
            [&](const heapcountdown::Run& run) {
                if (!run.refused) {
                    EXPECT_EQ(s, 0);
                    EXPECT_EQ(ParticleSystem_CountParticles(s), 7);
                }
                // A refused request may still end in a usable system, so whatever was received is
                // destroyed first. After that a live count above 0 can only be a system that the
                // caller was never told about.
                if (s >= 0) ParticleSystem_Destroy(s);
                int32_t live = -1, highest = -1, length = -1;
                ParticleSystem_Count(&live, &highest, &length);
                EXPECT_EQ(live, 0) << "at request " << run.allowed;
            },
            answer);
    }
}

TEST_F(ParticleAssetTest, EmptyChunksLoad) {
    EXPECT_EQ(Write({}, {}), "");
    EXPECT_EQ(ParticleAsset_Count(), 0);
    ParticleSystemInfo unnamed;
    EXPECT_EQ(Write({}, {unnamed}), "");
    // An asset without a name reports null, yet it can still be created by index, even with no
    // emitters.
    EXPECT_EQ(ParticleAsset_GetName(0), nullptr);
    EXPECT_NE(ParticleSystem_CreateFromAsset(0, -1, true, -1), -1);
}

TEST_F(ParticleAssetTest, RecordsOutsideTheChunkAndMissingDefinitionsAreFaults) {
    ParticleSystemInfo asset;
    // Only definition 0 is written, so index 1 points past the end of the definitions.
    asset.emitters = {1};
    EXPECT_NE(Write({ParticleEmitterInfo{}}, {asset}).find("emitter definition 1"), std::string::npos);

    ParticleEmitterInfo absent;
    absent.present = false;
    EXPECT_NE(Write({absent}, {}).find("does not lie inside its chunk"), std::string::npos);

    // A record cut short by the chunk's end; a record offset into another chunk.
    const std::vector<void (*)(CDataWinWriter&)> cases = {
        [](CDataWinWriter& w) {
            w.BeginChunk("PSEM");
            w.U32(1);
            w.U32(1);
            // Pos() is the place of this word itself, so adding 4 points just behind it, inside
            // the chunk. Only the length of the record is wrong: 100 bytes are too few.
            w.U32(w.Pos() + 4);
            w.Zeros(100);
            w.EndChunk();
        },
        [](CDataWinWriter& w) {
            w.BeginChunk("PSEM");
            w.U32(1);
            w.U32(1);
            // Offset 0 is the start of the file, ahead of the chunk's body.
            w.U32(0);
            w.EndChunk();
        },
        [](CDataWinWriter& w) {
            // An empty but valid PSEM chunk lets the load get as far as PSYS, whose record has
            // only 8 bytes before the chunk ends.
            w.BeginChunk("PSEM");
            w.U32(1);
            w.U32(0);
            w.EndChunk();
            w.BeginChunk("PSYS");
            w.U32(1);
            w.U32(1);
            w.U32(w.Pos() + 4);
            w.U32(0);
            w.U32(0);
            w.EndChunk();
        },
    };
    for (const auto& write : cases) {
        CDataWinWriter w;
        write(w);
        EXPECT_NE(Load(w.Finish()), "");
    }
}

} // namespace

namespace {

// Frame and life numbers of the file beyond the integer range are held to its ends (NaN is 0).
TEST_F(ParticleAssetTest, OutOfRangeFramesAndLivesAreHeldToTheIntegerRange) {
    ParticleEmitterInfo info;
    // Converting a float outside the integer range is undefined in C++, so the loader has to limit
    // the value before the cast. Each field takes one case: too large, not a number, too small.
    info.frame = 2.7e20f;
    info.lifeMin = std::numeric_limits<float>::quiet_NaN();
    info.lifeMax = -1e30f;
    ASSERT_EQ(Write({info}, {}), "");
    const ParticleType* type = ParticleType_Get(ParticleAsset_TemplateType(0));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->startFrame, INT32_MAX);
    EXPECT_EQ(type->lifeMin, 0);
    EXPECT_EQ(type->lifeMax, INT32_MIN);
}

} // namespace
