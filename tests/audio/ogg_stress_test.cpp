// The four streaming threads, sync groups' threads, group load threads and the null device's mixing
// thread run while the main thread plays, stops, seeks, loops and pauses Ogg voices, adds sync-group
// members while their groups play, destroys streams, loads and unloads an audio group (asking its
// sounds' lengths and its progress meanwhile) and ticks. Also built alone under ThreadSanitizer
// (scripts/test).
#include "audio/audio_system.h"
#include "audio/audio_tick.h"
#include "audio/ogg/audio_sync_groups.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/audio_streams.h"
#include "audio/sound/sound_loops.h"
#include "audio/sound/sound_position.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "io/async_queue.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "support/audio_driver.h"
#include "support/gc_test_world.h"
#include "support/ogg_files.h"
#include "support/save_area_world.h"
#include "support/sound_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Runs the Ogg playback code from the main thread while worker threads decode, load and mix beside
// it. The fixture switches audio on over a temporary world, and TearDown undoes its steps in
// reverse, with audio shut down first. The test writes its sound files, starts audio, then loops
// for a fixed time, the round number deciding which calls are made. Almost no result is checked: a
// crash, a hang or a race reported by ThreadSanitizer is what fails it.
class OggStress : public gctest::World, public SaveArea {
  protected:
    void SetUp() override {
        World::SetUp();
        SetUpSaveArea();
        Code_Variable_InitTables(0, 0);
        g_LoadedGame.audio = true;
        g_RunnerSettings.noAudio = false;
    }
    void TearDown() override {
        // The test body calls Audio_Quit itself, so on the normal path this is a second call in a
        // row, which Audio_Quit has to tolerate.
        Audio_Quit();
        HTTP_ProcessAsync();
        g_LoadedGame.audio = false;
        Code_Variable_FreeTables();
        TearDownSaveArea();
        World::TearDown();
    }
};

TEST_F(OggStress, MainThreadPlaysWhileTheOggThreadsDecode) {
    AudioDriver driver("no-such-driver");
    const std::vector<uint8_t> stereo = oggtest::MakeOgg(2, 44100, 30000);
    const std::vector<uint8_t> mono = oggtest::MakeOgg(1, 44100, 9000);
    Write(Game() / "s.ogg", std::string(stereo.begin(), stereo.end()));
    const std::vector<uint8_t> wav = DataWin_MakeWav(1, 44100, 16, soundtest::Samples(2000));
    Write(Game() / "audiogroup1.dat", [&] {
        // The order matters: a sound's last number is its place within its own group's data, so
        // "g" takes the WAV at 0 and "h" the Ogg at 1.
        const std::vector<uint8_t> file = DataWin_MakeAudioGroupFile({wav, mono});
        return std::string(file.begin(), file.end());
    }());
    CDataWinWriter w;
    DataWin_WriteSounds(w, {{false, "a", 102, "a.ogg", 1.0f, 0, 0},
                            {false, "b", 102, "b.ogg", 1.0f, 0, 1},
                            {false, "s", 1, "s.ogg", 1.0f, 0, 0},
                            {false, "g", 101, "g.wav", 1.0f, 1, 0},
                            {false, "h", 102, "h.ogg", 1.0f, 1, 1}});
    DataWin_WriteAudioGroups(w, {"audiogroup_default", "music"});
    DataWin_WriteAudioData(w, {stereo, mono});
    std::unique_ptr<CDataImage> image = soundtest::ReadSounds(w.Finish());
    testing::internal::CaptureStdout();
    Audio_Init();
    Audio_Prepare();

    const int32_t group = Audio_CreateSyncGroup(true);
    (void)Audio_PlayInSyncGroup(group, 1);
    (void)Audio_PlayInSyncGroup(group, 1);
    Audio_StartSyncGroup(group);
    int32_t stream = Audio_CreateStream("s.ogg");
    // Sync groups fed while their threads play: one with the stream (destroyed and made again), one
    // with the Ogg of the audio group that loads and unloads.
    int32_t streamGroup = Audio_CreateSyncGroup(false);
    (void)Audio_PlayInSyncGroup(streamGroup, stream);
    Audio_StartSyncGroup(streamGroup);
    int32_t musicGroup = Audio_CreateSyncGroup(true);
    // The loop is bounded by time, not rounds. With a sleep of 2 ms a round it makes 750 rounds at
    // most, and fewer when a sanitizer slows it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int played = 0;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        AudioPlayParams params;
        // Sound 4 belongs to group 1, so its play depends on whether that group is loaded at the
        // moment; the id test below allows for a refused play.
        const int32_t sounds[] = {0, 1, 2, stream, 4};
        params.InitPlain(sounds[round % 5], static_cast<float>(round % 7), round % 4 == 0);
        const int32_t id = Audio_PlaySound(params);
        played += id > 0 ? 1 : 0;
        if (id > 0) {
            // The position and the sound share round % 5, so each sound has its own: round 9 asks
            // for 0.4 s in sound 4, whose 9000 samples last about 0.2 s, a seek past the end.
            if (round % 3 == 0) Audio_SetTrackPosition(id, 0.1 * (round % 5));
            if (round % 5 == 0) Audio_SetLoopStart(id, 0.05);
            if (round % 6 == 0) Audio_SetLoop(id, round % 12 == 0);
            if (round % 7 == 0) Audio_StopSound(id);
            if (round % 11 == 0) Audio_PauseSound(id);
            Audio_GetTrackPosition(id);
        }
        if (round % 13 == 0) Audio_ResumeAll();
        if (round % 17 == 0) Audio_StopAll(round % 2 == 0);
        // In round 19 only the stream is replaced and the old group stays, having held the
        // destroyed stream; in round 38 the group is rebuilt too. Both cases are wanted.
        if (round % 19 == 0) {
            Audio_DestroyStream(stream);
            stream = Audio_CreateStream("s.ogg");
            if (round % 38 == 0) {
                Audio_DestroySyncGroup(streamGroup);
                streamGroup = Audio_CreateSyncGroup(false);
            }
            (void)Audio_PlayInSyncGroup(streamGroup, stream);
            Audio_StartSyncGroup(streamGroup);
        }
        if (round % 7 == 3) {
            // The group is rebuilt in rounds 3, 73, 143 and so on; the rounds between, such as 10
            // and 17, add another member to a group already started.
            if (round % 70 == 3) {
                Audio_DestroySyncGroup(musicGroup);
                musicGroup = Audio_CreateSyncGroup(true);
            }
            (void)Audio_PlayInSyncGroup(musicGroup, 4);
            Audio_StartSyncGroup(musicGroup);
        }
        if (round % 41 == 0) (void)Audio_PlayInSyncGroup(group, 1);
        if (round % 23 == 0) {
            // A refused StartLoad is taken to mean that the group is loading or loaded, so it is
            // unloaded instead. Repeated every 23 rounds, this moves the group both ways under its
            // playing voices.
            if (!g_AudioGroupTable.StartLoad(1)) g_AudioGroupTable.Unload(1);
        }
        // Asked of the group's sounds while its thread loads them, and after.
        Audio_GetSoundLength(3 + round % 2);
        g_AudioGroupTable.GetProgress(1);
        if (round % 29 == 0) Audio_PauseSyncGroup(group);
        if (round % 31 == 0) Audio_ResumeSyncGroup(group);
        if (round % 37 == 0) Audio_StartSyncGroup(group);
        Audio_GetSyncGroupTrackPos(group);
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Audio_Quit();
    testing::internal::GetCapturedStdout();
    // Guards against an empty run: if every play were refused, the threads would have had no
    // voices to contend over.
    EXPECT_GT(played, 0);
}

} // namespace
