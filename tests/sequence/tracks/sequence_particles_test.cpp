// The particle systems that sequences' particle tracks make, step and release through the particle
// subsystem.
#include "gfx/particle/particle_asset_world.h"
#include "sequence/playback/sequence_resources.h"

namespace {

using SequenceParticlesTest = ParticleAssetWorld;

// A track's system is made from its asset with automatic update and drawing off; a loop fires its burst
// emitters again, streams are left to the update, and the track's update and destroy reach the system.
TEST_F(SequenceParticlesTest, TrackSystemsBurstAgainOnALoopAndStepOnlyWithTheirTrack) {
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

    const SequenceParticles& tracks = Sequence_Particles();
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
