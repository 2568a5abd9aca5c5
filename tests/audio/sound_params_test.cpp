// Sound and voice parameters: gains at once and faded, pitch bounds, track positions of sounds and of
// plain and compressed voices, and loop points.
#include "audio/device/al_records.h"
#include "audio/sound/sound_loops.h"
#include "audio/sound/sound_params.h"
#include "audio/sound/sound_position.h"
#include "audio/sound/sound_table.h"
#include "support/ogg_world.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Drives the gain, pitch, track position and loop point calls with both sound ids and voice ids,
// then checks the value the getters report and, for several of them, what reached the device's
// source, buffer or channel record. StartSounds must run first in each test; Play then turns a
// sound into a voice id, through which the device records are found. Time stands still unless a
// test moves audiotest::g_Now, and a fade shows up in the source only once Audio_Tick has run.
constexpr int32_t kSoundParamsRate = 44100;

class SoundParams : public oggtest::OggWorld {
  protected:
    // Sound 0: 3 s of silent 16-bit mono WAV at the device rate; sound 1: a short Ogg.
    void StartSounds() {
        // The WAV's data is 3 s * 44100 frames * 2 bytes = 264600 zero bytes, so its length is
        // exactly 3.0 s, the bound that the position and loop tests clamp against.
        Start({{false, "wav", 101, "wav.wav", 1.0f, 0, 0},
               {false, "ogg", oggtest::kInMemory, "o.ogg", 1.0f, 0, 1}},
              {DataWin_MakeWav(1, kSoundParamsRate, 16, std::vector<uint8_t>(3 * kSoundParamsRate * 2)),
               oggtest::MakeOgg(2, kSoundParamsRate, 20000)},
              kSoundParamsRate);
    }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Reads the device's own record, so a check on it proves that a value was passed on and not merely
// stored. The id must name a voice that is still playing or paused, since the lookup's result is
// used directly.
const ALsource_struct* SourceOf(int32_t id) {
    return AL_FindSource(alcGetCurrentContext(), Audio_FindVoice(id)->Source());
}

TEST_F(SoundParams, GainsAndPitches) {
    StartSounds();
    struct Case {
        const char* what;
        bool voice;
        float value;
        int32_t ms;
        float atOnce;    // the stored value right after the call
        float afterTick; // after a tick at 0.5 s and (the source's gain) at 1 s
        float atEnd;
    };
    // A fade is linear from the present gain: the voice row goes from 1.0 to 0.2 in 1000 ms, so it
    // stands at 0.6 after 500 ms. Negative and NaN gains become 0, a negative time acts at once,
    // and infinity is capped at FLT_MAX, which keeps the halfway value finite.
    const Case gains[] = {
        {"sound at once", false, 0.5f, 0, 0.5f, 0.5f, 0.5f},
        {"sound fade", false, 0.0f, 1000, 1.0f, 0.5f, 0.0f},
        {"voice fade", true, 0.2f, 1000, 1.0f, 0.6f, 0.2f},
        {"negative", false, -3.0f, 0, 0.0f, 0.0f, 0.0f},
        {"NaN", true, kNaN, 0, 0.0f, 0.0f, 0.0f},
        {"negative time", true, 0.25f, -5, 0.25f, 0.25f, 0.25f},
        {"infinite fade", false, kInfinity, 1000, 1.0f, FLT_MAX / 2, FLT_MAX},
    };
    for (const Case& c : gains) {
        SCOPED_TRACE(c.what);
        audiotest::g_Now = 0;
        // The rows share sound 0, and its gain multiplies into every voice's. Without this reset
        // the zero left by the "sound fade" row would silence the "voice fade" row after it.
        Audio_SetSoundGain(0, 1.0f, 0);
        const int32_t id = Play(0);
        const int32_t target = c.voice ? id : 0;
        Audio_SetSoundGain(target, c.value, c.ms);
        EXPECT_FLOAT_EQ(Audio_GetSoundGain(target), c.atOnce);
        audiotest::g_Now = 500000;
        Audio_Tick();
        EXPECT_FLOAT_EQ(Audio_GetSoundGain(target), c.afterTick);
        EXPECT_FLOAT_EQ(SourceOf(id)->gain, c.afterTick);
        audiotest::g_Now = 1000000;
        Audio_Tick();
        // Compared exactly: once the fade's time is up the gain must be the target itself, with no
        // rounding left over from the interpolation.
        EXPECT_EQ(SourceOf(id)->gain, c.atEnd);
        Audio_StopVoice(Audio_FindVoice(id), true);
    }

    const int32_t id = Play(0);
    const struct {
        float pitch;
        float stored;
    } pitches[] = {{0.0f, 0.0039f}, {1000.0f, 256.0f}, {2.0f, 2.0f}, {kNaN, 2.0f}};
    // The order matters: NaN leaves the stored pitch alone, so the last row expects the 2.0 set by
    // the row before it.
    for (const auto& p : pitches) {
        Audio_SetSoundPitch(id, p.pitch);
        Audio_SetSoundPitch(0, p.pitch);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(id), p.stored);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), p.stored);
    }
    EXPECT_FLOAT_EQ(SourceOf(id)->pitch, 4.0f); // the sound's pitch times the voice's
}

TEST_F(SoundParams, TrackPositions) {
    StartSounds();
    Audio_SetTrackPosition(0, 3.0); // at the length: nothing
    EXPECT_EQ(Audio_GetTrackPosition(0), 0.0);
    Audio_SetTrackPosition(0, 1.5);
    EXPECT_FLOAT_EQ(Audio_GetTrackPosition(0), 1.5f);
    const int32_t id = Play(0);
    // A new voice starts from the position stored on its sound, here 1.5 s.
    EXPECT_NEAR(Audio_GetTrackPosition(id), 1.5, 1e-4);
    Audio_PauseSound(id);
    // Moving a paused voice must neither resume it nor lose the new position.
    Audio_SetTrackPosition(id, 0.7);
    EXPECT_NEAR(Audio_GetTrackPosition(id), 0.7, 1e-4);
    EXPECT_TRUE(Audio_IsPaused(id));
    // A voice clamps a position past the end to the length, whereas the sound above ignored one
    // and kept its old position.
    Audio_SetTrackPosition(id, 1e300); // beyond any float: the end of the sound
    EXPECT_NEAR(Audio_GetTrackPosition(id), 3.0, 1e-4);
    // The sound still held 1.5 from above, so reading 0 shows that NaN resets the position instead
    // of being ignored.
    Audio_SetTrackPosition(0, kNaN);
    EXPECT_EQ(Audio_GetTrackPosition(0), 0.0);
    EXPECT_EQ(Audio_GetTrackPosition(-4), 0.0);

    // A compressed voice across a loop wrap: 4000 frames, then 1120 more from frame 1000.
    cAudio_Sound* ogg = Audio_GetSound(1);
    // The extra half frame keeps the points on frames 1000 and 4000 when the seconds are turned
    // back into whole frames, whichever way the division rounded.
    ogg->loopStart = 1000.5 / kSoundParamsRate;
    ogg->loopEnd = 4000.5 / kSoundParamsRate;
    const int32_t looping = Play(1, true);
    const int32_t slot = Audio_FindVoice(looping)->sourceIndex;
    Run(5120, slot);
    // 5120 rendered frames are 4000 up to the wrap and 1120 after it, so the position is 1000 +
    // 1120 = 2120 and not 5120.
    EXPECT_DOUBLE_EQ(Audio_GetTrackPosition(looping), 2120.0 / kSoundParamsRate);
    Audio_StopVoice(Audio_FindVoice(looping), true);
    EXPECT_EQ(Audio_GetTrackPosition(looping), 0.0);
}

TEST_F(SoundParams, LoopPointsAreClamped) {
    StartSounds();
    struct Case {
        bool end;
        double seconds;
        double start, stop; // the sound's points afterwards
    };
    // The rows build on each other. With the start at 2.0, an end of 1.0 is raised to 2.0, but an
    // end of 0 is stored as 0 even though it lies before the start. NaN counts as 0 for either
    // point.
    const Case cases[] = {{false, -1.0, 0.0, 0.0}, {true, 10.0, 0.0, 3.0}, {false, 5.0, 3.0, 3.0},
                          {false, 2.0, 2.0, 3.0},  {true, 1.0, 2.0, 2.0},  {true, 0.0, 2.0, 0.0},
                          {true, kNaN, 2.0, 0.0},  {false, kNaN, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        (c.end ? Audio_SetLoopEnd : Audio_SetLoopStart)(0, c.seconds);
        EXPECT_DOUBLE_EQ(Audio_GetLoopStart(0), c.start);
        EXPECT_DOUBLE_EQ(Audio_GetLoopEnd(0), c.stop);
    }
    const int32_t id = Play(0, true);
    EXPECT_TRUE(Audio_GetLoop(id));
    Audio_SetLoop(0, false); // a sound's looping is chosen per play
    EXPECT_TRUE(Audio_GetLoop(id));
    Audio_SetLoop(id, false);
    EXPECT_FALSE(Audio_GetLoop(id));
    EXPECT_FALSE(SourceOf(id)->looping);
    // The start goes first so that the end of 1.0 has something to be raised to. In frames both
    // become 2.5 * 44100 = 110250, and the buffer's end is then 110251.
    Audio_SetLoopStart(id, 2.5);
    Audio_SetLoopEnd(id, 1.0);
    EXPECT_DOUBLE_EQ(Audio_GetLoopStart(id), 2.5);
    EXPECT_DOUBLE_EQ(Audio_GetLoopEnd(id), 2.5);
    const ALbuffer_struct* buffer = SourceOf(id)->current;
    EXPECT_EQ(buffer->loopStart, static_cast<uint32_t>(2.5 * kSoundParamsRate));
    EXPECT_EQ(buffer->loopEnd,
              static_cast<uint32_t>(2.5 * kSoundParamsRate) + 1); // the device keeps the end past the start
    Audio_SetLoopStart(id, kNaN);
    Audio_SetLoopEnd(id, kNaN);
    EXPECT_DOUBLE_EQ(Audio_GetLoopStart(id), 0.0);
    EXPECT_DOUBLE_EQ(Audio_GetLoopEnd(id), 0.0);

    // A compressed voice's channel takes them in frames.
    const int32_t ogg = Play(1, true);
    const int32_t slot = Audio_FindVoice(ogg)->sourceIndex;
    Poll(slot);
    Audio_SetLoopStart(ogg, 0.1);
    Audio_SetLoopEnd(ogg, 0.2);
    EXPECT_EQ(ChannelOf(slot)->loopStart, 4410);
    EXPECT_EQ(ChannelOf(slot)->loopEnd, 8820);
}

} // namespace
