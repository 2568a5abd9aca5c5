// The particle systems that sequences' particle tracks reach through the runner's link.
#include "runner/particle_link.h"

#include "gfx/particle/particle_asset_world.h"
#include "sequence/sequence_resources.h"
#include "debug/resource_counts.h"
#include "runner/runner_hooks.h"
#include "runtime/js_object.h"

namespace {

class SequenceParticleLinkTest : public ParticleAssetWorld {
  protected:
    void SetUp() override {
        ParticleAssetWorld::SetUp();
        Runner_InstallParticleLinks();
        Particle_SetLayerLink(particle_world::IdOnlyLink());
    }
    void TearDown() override {
        Sequence_ResetResourceServices();
        ParticleAssetWorld::TearDown();
    }
};

// A track's system is made from its asset with automatic update and drawing off; a loop fires its burst
// emitters again, streams are left to the update, and the track's update and destroy reach the system.
TEST_F(SequenceParticleLinkTest, TrackSystemsBurstAgainOnALoopAndStepOnlyWithTheirTrack) {
    ParticleEmitterInfo stream;
    stream.mode = 0;
    stream.number = 2;
    ParticleEmitterInfo burst;
    burst.mode = 1;
    burst.number = 7;
    ParticleSystemInfo asset;
    asset.name = "ps_track";
    asset.emitters = {0, 1};
    ASSERT_EQ(Write({stream, burst}, {asset}), "");

    SequenceParticles& tracks = Sequence_Particles();
    EXPECT_EQ(tracks.createForTrack(1), -1);
    const int32_t s = tracks.createForTrack(0);
    ASSERT_NE(s, -1);
    EXPECT_FALSE(ParticleSystem_Get(s)->autoUpdate);
    EXPECT_FALSE(ParticleSystem_Get(s)->autoDraw);
    EXPECT_EQ(ParticleEmitter_Get(s, 0)->count, 7); // the burst emitter comes first
    EXPECT_EQ(ParticleEmitter_Get(s, 1)->count, 0);

    tracks.reburst(s);
    EXPECT_EQ(ParticleEmitter_Get(s, 0)->count, 14);
    EXPECT_EQ(ParticleEmitter_Get(s, 1)->count, 0);
    tracks.update(s);
    EXPECT_EQ(ParticleEmitter_Get(s, 1)->count, 2);
    tracks.destroy(s);
    EXPECT_FALSE(ParticleSystem_Exists(s));
}

} // namespace

namespace {

// The debugger's resource counts read the particle tables through the hooks the runner installs.
TEST_F(SequenceParticleLinkTest, ResourceCountsCountParticleSystemsEmittersAndTypes) {
    Runner_InstallHooks();
    Particle_SetLayerLink(particle_world::IdOnlyLink());
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateWithLayer(-1, true);
    ParticleEmitter_Create(s);
    ParticleType_Create();
    RValue fields{};
    JS_NewObject(&fields);
    Debug_ResourceCounts(fields.obj, false);
    EXPECT_EQ(fields.obj->FindVariable("partSystemCount")->val, 2);
    EXPECT_EQ(fields.obj->FindVariable("partSystemMaxIndex")->val, 1);
    EXPECT_EQ(fields.obj->FindVariable("partEmitterCount")->val, 1);
    EXPECT_EQ(fields.obj->FindVariable("partTypeCount")->val, 1);
    RValue_Free(&fields);
}

} // namespace
