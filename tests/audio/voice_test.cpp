// Voices on the offline device: ids, the first mixed block, hard and soft stops, stealing, pausing,
// the validation messages and the gain and pitch bounds.
#include "audio/audio_system.h"
#include "audio/audio_tick.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device_offline.h"
#include "audio/device/mixer.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/runner_settings.h"
#include "support/audio_sound_world.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Voices = audiotest::SoundWorld;

TEST_F(Voices, IdsCountOnAcrossAReusedSlot) {
    Start();
    // Ids count on for the whole program: the first play of the program is 400001.
    const int32_t first = Play(0);
    EXPECT_GE(first, 400001);
    CNoise* voice = Audio_FindVoice(first);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sourceIndex, 0);
    EXPECT_TRUE(Audio_IsPlaying(first));
    EXPECT_TRUE(Audio_Exists(first));
    EXPECT_STREQ(Audio_GetName(first), "a");
    Audio_StopVoice(voice, true);
    EXPECT_FALSE(Audio_IsPlaying(first));
    EXPECT_EQ(Audio_FindVoice(first), nullptr);

    const int32_t second = Play(1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Audio_FindVoice(second), voice); // the same slot
    EXPECT_EQ(g_Voices.Length(), 1);
}

TEST_F(Voices, IdsPastTheLargestStartAgainAtTheBasePassingOverPlayingVoices) {
    Start();
    Audio_VoiceIds().SetNext(400001);
    const int32_t playing = Play(0);
    ASSERT_EQ(playing, 400001);
    Audio_VoiceIds().SetNext(INT32_MAX);
    EXPECT_EQ(Play(1), INT32_MAX);
    EXPECT_EQ(Play(0), 400002);
    EXPECT_TRUE(Audio_IsPlaying(playing));
}

TEST_F(Voices, FirstBlockIsTheCentredSource) {
    Start();
    Play(0);
    const std::vector<float> block = Render(256);
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_FLOAT_EQ(block[i], 0.70710677f * 0.5f) << i;
}

TEST_F(Voices, SoftStopSilencesAtOnceAndIsNotPlaying) {
    Start();
    const int32_t id = Play(0, 3.0f, true);
    Render(256);
    CNoise* voice = Audio_FindVoice(id);
    Audio_StopSound(id);
    EXPECT_EQ(voice->stopCountdown, 1);
    EXPECT_EQ(voice->priority, kSoftStopPriority);
    EXPECT_TRUE(voice->active);
    EXPECT_FALSE(Audio_IsPlaying(id)); // stopping, though its source still runs
    EXPECT_FALSE(Audio_IsPlaying(0));
    // The gain ramps down across the next block, and the block after it is silent.
    const std::vector<float> fading = Render(256);
    EXPECT_FLOAT_EQ(fading[0], 0.70710677f * 0.5f);
    EXPECT_LT(fading[fading.size() - 1], 0.70710677f * 0.5f / 200.0f);
    for (size_t i = 2; i < fading.size(); ++i)
        ASSERT_LE(fading[i], fading[i - 2]) << i;
    for (float sample : Render(256))
        ASSERT_EQ(sample, 0.0f);
}

TEST_F(Voices, StealsTheFirstLowerPriorityVoice) {
    Start();
    const int32_t base = Play(0, 5.0f, true);
    for (int i = 1; i < 128; ++i)
        ASSERT_EQ(Play(i % 2, 5.0f, true), base + i);
    EXPECT_EQ(Play(0, 5.0f), -1);
    EXPECT_EQ(g_Voices.Get(0)->voiceId, base);

    // An Ogg voice is never taken for a WAV sound, even at the lowest priority.
    g_Voices.Get(1)->compressed = true;
    g_Voices.Get(1)->priority = 0.0f;
    EXPECT_EQ(Play(0, 6.0f), base + 128);
    EXPECT_EQ(g_Voices.Get(0)->voiceId, base + 128);

    // A soft-stopped voice goes first.
    Audio_StopVoice(g_Voices.Get(7), false);
    EXPECT_EQ(Play(1, 6.0f), base + 129);
    EXPECT_EQ(g_Voices.Get(7)->voiceId, base + 129);
    EXPECT_EQ(g_Voices.Get(7)->stopCountdown, 0);
    g_Voices.Get(1)->compressed = false;
}

TEST_F(Voices, PauseAndResumeOnlyFromTheRightState) {
    Start();
    const int32_t id = Play(0);
    Audio_ResumeSound(id); // not paused: nothing
    EXPECT_FALSE(Audio_IsPaused(id));
    Audio_PauseSound(id);
    Audio_PauseSound(id);
    EXPECT_TRUE(Audio_IsPaused(id));
    EXPECT_TRUE(Audio_IsPaused(0));
    EXPECT_TRUE(Audio_IsPlaying(id)); // a paused voice counts as playing
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(id));
    EXPECT_TRUE(Audio_IsPlaying(id));
}

TEST_F(Voices, RefusedPlaysSayWhy) {
    Start({"audiogroup_default", "music"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(Play(9), -1);
    EXPECT_EQ(Play(2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: No sound found for asset index 9\nError: Audio group for c (1) is not loaded\n");
    EXPECT_EQ(g_Voices.Length(), 0);
}

// A play whose voice record or voice table entry is refused with a null answer plays nothing and keeps
// no half-made voice: the voice table is whole and a later play takes a voice.
TEST_F(Voices, APlayRefusedItsVoiceIsNoVoice) {
    Start();
    int32_t id = -1;
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted([&] { id = Play(0); },
                                                    [&](bool threw) {
                                                        EXPECT_FALSE(threw);
                                                        for (int64_t i = 0; i < g_Voices.Length(); ++i)
                                                            EXPECT_NE(g_Voices.Get(i), nullptr);
                                                        Audio_StopAll(true);
                                                        Audio_FreeVoices();
                                                    }));
    EXPECT_GE(id, 0);
    EXPECT_GE(Play(0), 0);
}

TEST_F(Voices, NoAudioPlaysNothing) {
    g_RunnerSettings.noAudio = true;
    Start();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Play(0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(Audio_IsPlaying(0));
}

TEST_F(Voices, GainsAndPitchesStayInTheSourcesRange) {
    Start();
    const int32_t id = Play(0);
    CNoise* voice = Audio_FindVoice(id);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float gain, pitch, effectiveGain, effectivePitch;
    };
    for (const Case& c : {Case{-1.0f, 1000.0f, 0.0f, 256.0f}, Case{nan, nan, 0.0f, 1.0f},
                          Case{0.25f, 0.0f, 0.25f, 1.0f / 256.0f}, Case{2.0f, 0.5f, 2.0f, 0.5f}}) {
        voice->gain.Init(c.gain);
        voice->pitch = c.pitch;
        EXPECT_EQ(voice->GetEffectiveGain(), c.effectiveGain);
        EXPECT_EQ(voice->GetEffectivePitch(), c.effectivePitch);
        alGetError();
        alSourcef(voice->Source(), AL_GAIN, voice->GetEffectiveGain());
        alSourcef(voice->Source(), AL_PITCH, voice->GetEffectivePitch());
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
}

TEST_F(Voices, TickFreesASoftStopTwoTicksLater) {
    Start();
    const int32_t id = Play(0, 0.0f, true);
    CNoise* voice = Audio_FindVoice(id);
    Audio_Tick();
    Audio_StopSound(id); // frame n
    Audio_Tick();        // n + 1
    EXPECT_TRUE(voice->active);
    EXPECT_EQ(voice->stopCountdown, 2);
    Audio_Tick(); // n + 2
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->stopCountdown, 0);
    int32_t state = 0;
    alGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
}

TEST_F(Voices, FadeIsExactAtTheFirstTickAtOrAfterItsEnd) {
    Start();
    const int32_t id = Play(0, 0.0f, true);
    CNoise* voice = Audio_FindVoice(id);
    voice->gain.Set(0.2f, 500.0, audiotest::g_Now);
    int64_t reached = -1;
    for (int frame = 1; frame <= 40 && reached < 0; ++frame) {
        audiotest::g_Now = frame * int64_t{16667};
        Audio_Tick();
        // The gain set on the source (its query answers the gain of the last mixed block).
        EXPECT_EQ(AL_FindSource(alcGetCurrentContext(), voice->Source())->gain, voice->GetEffectiveGain());
        if (audiotest::g_Now < 500000)
            EXPECT_GT(voice->gain.Get(), 0.2f) << frame;
        else
            reached = audiotest::g_Now;
    }
    EXPECT_EQ(reached, 30 * int64_t{16667});
    EXPECT_EQ(voice->gain.Get(), 0.2f);
}

TEST_F(Voices, TickDoesNothingWhileAudioIsOff) {
    g_RunnerSettings.noAudio = true;
    Start();
    g_AudioTickTime = 5;
    audiotest::g_Now = 1000;
    Audio_Tick();
    EXPECT_EQ(g_AudioTickTime, 5);
}

} // namespace
