// The null device's thread mixes while the main thread plays, stops, pauses, fades and ticks voices
// and changes the number of sources; the collector's thread frees buses whose emitters play, and
// effect structs while audio quits. Also built alone under ThreadSanitizer (scripts/test).
#include "audio/audio_bus.h"
#include "audio/audio_system.h"
#include "audio/audio_tick.h"
#include "audio/device/al.h"
#include "audio/effects/effect_struct.h"
#include "audio/emitter_table.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "support/audio_driver.h"
#include "support/gc_test_world.h"
#include "support/sound_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class VoiceStress : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        Code_Variable_InitTables(0, 0);
        g_LoadedGame.audio = true;
        g_RunnerSettings.noAudio = false;
    }
    void TearDown() override {
        Audio_Quit();
        g_LoadedGame.audio = false;
        Code_Variable_FreeTables();
        World::TearDown();
    }
};

// Buses no script holds, collected with the collector's thread on while voices are played on their
// emitters: the thread frees them while the main thread grows and clears the emitters' voice lists.
TEST_F(VoiceStress, BusesAreCollectedWhileTheirEmittersPlay) {
    AudioDriver driver("no-such-driver");
    std::unique_ptr<CDataImage> image = soundtest::ReadSounds(soundtest::File(
        {{false, "s", 101, "s.wav", 1.0f, 0, 0}}, {DataWin_MakeWav(1, 48000, 16, soundtest::Samples(1600))}));
    testing::internal::CaptureStdout();
    Audio_Init();
    testing::internal::GetCapturedStdout();
    Audio_Prepare();
    GC_StartThread();
    GC_SetThreadSetting(true);
    std::vector<int32_t> emitters;
    for (int i = 0; i < 4; ++i)
        emitters.push_back(Audio_CreateEmitter());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int played = 0;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        const int32_t emitter = emitters[static_cast<size_t>(round % 4)];
        if (round % 3 == 0) Audio_SetEmitterBus(emitter, Audio_CreateBus());
        AudioPlayParams params;
        params.InitForEmitter(emitter, 0, round % 9 == 0, static_cast<float>(round % 5));
        played += Audio_PlaySound(params) > 0 ? 1 : 0;
        if (round % 7 == 0) Audio_StopAll(round % 2 == 0);
        if (round % 50 == 0) {
            Audio_EmitterFree(emitter);
            emitters[static_cast<size_t>(round % 4)] = Audio_CreateEmitter();
        }
        Audio_Tick();
        if (round % 5 == 0) GC_Collect(-1);
        if (round % 40 == 0) GC_FullCollect();
    }
    GC_FullCollect();
    Audio_Quit();
    EXPECT_GT(played, 0);
}

// Buses and their effect structs that no script holds, handed to the collector's thread by a pass
// that the main thread follows at once with Audio_Quit: the thread frees the structs, which leave the
// bus registry, while the main thread deletes that registry. Until then a voice plays through the bus,
// so the device thread runs the effects while the main thread changes their parameters.
TEST_F(VoiceStress, EffectStructsAreFreedOnTheCollectorsThreadWhileAudioQuits) {
    AudioDriver driver("no-such-driver");
    const std::vector<uint8_t> file = soundtest::File({{false, "s", 101, "s.wav", 1.0f, 0, 0}},
                                                      {DataWin_MakeWav(1, 48000, 16, soundtest::Samples(9600))});
    GC_StartThread();
    GC_SetThreadSetting(true);
    testing::internal::CaptureStdout();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int rounds = 0, swept = 0, played = 0;
    for (; std::chrono::steady_clock::now() < end; ++rounds) {
        // Audio_Quit frees the sounds: each pass reads them again.
        const std::unique_ptr<CDataImage> image = soundtest::ReadSounds(file);
        Audio_Init();
        Audio_Prepare();
        AudioBus* bus = Audio_CreateBus();
        std::vector<AudioEffectStruct*> effects;
        CWeakRef* watch = nullptr;
        for (int32_t slot = 0; slot < 4; ++slot) {
            effects.push_back(
                AudioEffectStruct_Create(slot % 2 == 0 ? AUDIO_EFFECT_GAIN : AUDIO_EFFECT_DELAY, nullptr));
            bus->SetEffect(slot, effects.back());
            watch = gctest::Watch(effects.back());
        }
        const int32_t emitter = Audio_CreateEmitter();
        Audio_SetEmitterBus(emitter, bus);
        AudioPlayParams params;
        params.InitForEmitter(emitter, 0, true, 0.0f);
        played += Audio_PlaySound(params) > 0 ? 1 : 0;
        for (int step = 0; step < 20; ++step) {
            for (AudioEffectStruct* effect : effects)
                effect->SetMember(1, static_cast<float>(step % 5) * 0.1f); // gain, or delay time
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        Audio_EmitterFree(emitter);
        GC_Collect(0);
        swept += gctest::Alive(watch) ? 0 : 1;
        Audio_Quit();
    }
    GC_FullCollect();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(played, 0);
    EXPECT_EQ(swept, rounds) << "each pass hands its structs to the thread before audio quits";
}

TEST_F(VoiceStress, MainThreadPlaysWhileTheNullDeviceMixes) {
    AudioDriver driver("no-such-driver");
    // Short sounds (800 frames at 48000 Hz), so that voices also end on the device thread.
    std::vector<SoundInfo> sounds;
    for (int i = 0; i < 4; ++i)
        sounds.push_back({false, "s", 101, "s.wav", 1.0f, 0, i % 2});
    std::unique_ptr<CDataImage> image = soundtest::ReadSounds(
        soundtest::File(sounds, {DataWin_MakeWav(1, 48000, 16, soundtest::Samples(1600)),
                                 DataWin_MakeWav(2, 22050, 8, soundtest::Samples(1600))}));
    testing::internal::CaptureStdout();
    Audio_Init();
    testing::internal::GetCapturedStdout();
    Audio_Prepare();

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int played = 0;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        AudioPlayParams params;
        params.InitPlain(round % 4, static_cast<float>(round % 7), round % 5 == 0);
        const int32_t id = Audio_PlaySound(params);
        played += id > 0 ? 1 : 0;
        if (CNoise* voice = Audio_FindVoice(id)) {
            voice->gain.Set(0.25f, 50.0, 0);
            if (round % 3 == 0) Audio_StopSound(id);
            if (round % 11 == 0) Audio_PauseSound(id);
        }
        if (round % 13 == 0) Audio_ResumeAll();
        if (round % 17 == 0) Audio_StopAll(round % 2 == 0);
        if (round % 400 == 0) Audio_SetChannelCount(round % 800 == 0 ? 16 : 128);
        Audio_Tick();
        if (round % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The device thread mixes straight from the image's sound bytes: it stops before they go.
    Audio_Quit();
    EXPECT_GT(played, 0);
}

} // namespace
