// Sound assets: the SOND and AUDO chunks written by the data file writer and read back, the id
// resolver, the device buffers made from the WAV images, their lengths, and the source count.
#include "audio/audio_bus_manager.h"
#include "audio/audio_listener.h"
#include "audio/audio_system.h"
#include "audio/builtins/audio_link.h"
#include "audio/device/al.h"
#include "audio/device/alc_device_output.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "base/console/console.h"
#include "base/data/data_chunks.h"
#include "builtins/assets/asset_lookup.h"
#include "datawin/audio_chunks.h"
#include "datawin/image.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "support/audio_driver.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/script_error.h"
#include "support/sound_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using soundtest::File;
using soundtest::Samples;

// A WAV image with its "data" chunk before "fmt ".
std::vector<uint8_t> DataBeforeFormat() {
    std::vector<uint8_t> wav = DataWin_MakeWav(1, 22050, 16, Samples(64));
    // RIFF header (12) + fmt chunk (24) + data chunk (8 + 64): swap the two chunks.
    std::vector<uint8_t> swapped(wav.begin(), wav.begin() + 12);
    swapped.insert(swapped.end(), wav.begin() + 36, wav.end());
    swapped.insert(swapped.end(), wav.begin() + 12, wav.begin() + 36);
    return swapped;
}

class SoundAssets : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        g_RunnerSettings.noAudio = false;
        g_LoadedGame.audio = true;
        DebugConsole().SetAvailable(true);
    }
    void TearDown() override {
        Audio_Quit();
        DebugConsole().SetAvailable(false);
        g_LoadedGame.audio = false;
        g_RunnerSettings.noAudio = false;
        World::TearDown();
    }

    // Reads the file's audio chunks as the chunk walk does; false on a fault of the image.
    bool Read(const std::vector<uint8_t>& bytes) {
        image = soundtest::ReadSounds(bytes);
        return !image->Failed();
    }

    std::unique_ptr<CDataImage> image;
};

// The three WAVs of the data file: 16-bit mono 44.1 kHz (1 s), 8-bit stereo 22.05 kHz, 16-bit
// stereo 48 kHz at volume 0.5; slot 1 is empty.
std::vector<uint8_t> ThreeWavFile() {
    std::vector<SoundInfo> sounds(4);
    sounds[0] = {false, "snd_kick", 101, "kick.wav", 1.0f, 0, 0};
    sounds[1].empty = true;
    sounds[2] = {false, "snd_hit", 0, "hit.wav", 1.0f, 0, 1};
    sounds[3] = {false, "snd_music", 105, "music.wav", 0.5f, 0, 2};
    CDataWinWriter w;
    DataWin_WriteSounds(w, sounds);
    DataWin_WriteAudioData(w, {DataWin_MakeWav(1, 44100, 16, Samples(88200)),
                               DataWin_MakeWav(2, 22050, 8, Samples(4410)),
                               DataWin_MakeWav(2, 48000, 16, Samples(9600))});
    return w.Finish();
}

TEST_F(SoundAssets, ReadsTheTablesAndResolvesIds) {
    ASSERT_TRUE(Read(ThreeWavFile()));
    EXPECT_EQ(Audio_GetSoundCount(), 4);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_EQ(Audio_GetSoundName(1), nullptr);
    EXPECT_FALSE(Audio_Exists(1));
    EXPECT_EQ(Audio_GetSound(4), nullptr); // the asset count itself
    EXPECT_EQ(Audio_GetSound(-1), nullptr);
    EXPECT_EQ(Audio_GetSound(100000), nullptr);
    EXPECT_EQ(Audio_GetSound(400001), nullptr);
    EXPECT_EQ(Audio_FindSoundByName("snd_hit"), 2);
    EXPECT_EQ(Audio_FindSoundByName("nothing"), -1);

    const cAudio_Sound* music = Audio_GetSound(3);
    ASSERT_NE(music, nullptr);
    EXPECT_STREQ(music->fileName, "music.wav");
    EXPECT_FLOAT_EQ(music->gain.Get(), 0.5f);
    EXPECT_EQ(music->audioIndex, 2);
    EXPECT_FALSE(music->IsCompressed());
    ASSERT_NE(music->data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(music->data) + 4, 4), "RIFF");
    EXPECT_TRUE(Audio_Exists(0));
    EXPECT_TRUE(Audio_IsQueueId(200000) && !Audio_IsQueueId(300000));
    EXPECT_TRUE(Audio_IsStreamId(399999) && !Audio_IsStreamId(400000));
}

TEST_F(SoundAssets, AssetLookupFindsAndNamesSounds) {
    ASSERT_TRUE(Read(ThreeWavFile()));
    AudioBuiltins_Install();
    int32_t type = ASSET_NONE;
    EXPECT_EQ(Asset_FindByName("snd_music", &type), 3);
    EXPECT_EQ(type, ASSET_SOUND);
    EXPECT_STREQ(Asset_GetName(0, ASSET_SOUND), "snd_kick");
    EXPECT_EQ(Asset_GetName(1, ASSET_SOUND), nullptr) << "an empty slot";
    EXPECT_EQ(Asset_GetName(4, ASSET_SOUND), nullptr);
}

TEST_F(SoundAssets, KindCodesSetTheFlags) {
    struct Case {
        int32_t kind;
        bool streamed, compressed, decompressOnLoad;
    };
    const Case cases[] = {{-3, false, false, false}, {0, false, false, false},  {1, true, true, false},
                          {99, true, true, false},   {100, true, true, false},  {101, false, false, false},
                          {102, false, true, false}, {103, false, false, true}, {104, false, false, false}};
    std::vector<SoundInfo> sounds;
    for (const Case& c : cases)
        sounds.push_back({false, "s" + std::to_string(c.kind), c.kind, "f", 1.0f, 0, 0});
    ASSERT_TRUE(Read(File(sounds, {})));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        const cAudio_Sound* sound = Audio_GetSound(static_cast<int32_t>(i));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->streamed, cases[i].streamed);
        EXPECT_EQ(sound->compressed, cases[i].compressed);
        EXPECT_EQ(sound->decompressOnLoad, cases[i].decompressOnLoad);
        EXPECT_FLOAT_EQ(sound->length, -1.0f);
    }
}

TEST_F(SoundAssets, EntryPastTheChunkIsAFault) {
    CDataWinWriter w;
    DataWin_WriteSounds(w, {{false, "a", 101, "a.wav", 1.0f, 0, 0}});
    w.BeginChunk("AUDO");
    w.U32(1);
    w.U32(w.Pos() + 4);
    w.U32(1000); // an entry of 1000 bytes in a chunk of 12
    w.EndChunk();
    EXPECT_FALSE(Read(w.Finish()));
    EXPECT_NE(std::string(image->Fault()).find("does not lie inside the chunk"), std::string::npos);
}

// Tables that cannot grow to the chunk's count fault the image before any sound is read.
TEST_F(SoundAssets, TablesThatCannotGrowAreAFault) {
    image = DataWin_ToImage(ThreeWavFile());
    {
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        Chunk_Walk(*image, [](uint32_t tag, uint32_t, CDataReader& body) {
            if (tag == ChunkTag("SOND")) Audio_Load(body);
        });
    }
    ASSERT_TRUE(image->Failed());
    EXPECT_NE(std::string(image->Fault()).find("no memory for a table of 4 sounds"), std::string::npos);
    EXPECT_EQ(Audio_GetSoundName(0), nullptr);
    EXPECT_EQ(Audio_GetSound(0), nullptr);
}

TEST_F(SoundAssets, GroupsKeepTheirSoundsOnlyWhenDeclared) {
    std::vector<SoundInfo> sounds = {{false, "a", 101, "a.wav", 1.0f, 1, 0}};
    ASSERT_TRUE(Read(File(sounds, {DataWin_MakeWav(1, 8000, 8, Samples(8))})));
    EXPECT_EQ(Audio_GetSound(0)->group, 0);
    EXPECT_NE(Audio_GetSound(0)->data, nullptr);

    CDataWinWriter w;
    DataWin_WriteSounds(w, sounds);
    DataWin_WriteAudioGroups(w, {"audiogroup_default", "music"});
    DataWin_WriteAudioData(w, {DataWin_MakeWav(1, 8000, 8, Samples(8))});
    ASSERT_TRUE(Read(w.Finish()));
    EXPECT_EQ(g_AudioGroupTable.Count(), 2);
    EXPECT_STREQ(g_AudioGroupTable.GetName(1), "music");
    EXPECT_EQ(Audio_GetSound(0)->group, 1);
    EXPECT_EQ(Audio_GetSound(0)->data, nullptr); // group 1 comes from its own file
}

// A group record without a name, and a list slot without a record, name no group: "<undefined>", as
// for a group that does not exist; a name that is empty text is the group's name.
TEST_F(SoundAssets, GroupsWithoutANameAreUndefined) {
    CDataWinWriter w;
    DataWin_WriteSounds(w, {{false, "a", 101, "a.wav", 1.0f, 0, 0}});
    w.BeginChunk("AGRP");
    CDataWinWriter::List list = w.BeginList(4);
    w.EntryHere(list);
    w.String("audiogroup_default");
    w.EntryHere(list);
    w.String(nullptr);
    w.EntryHere(list);
    w.String("");
    w.EndChunk(); // slot 3 left empty
    DataWin_WriteAudioData(w, {DataWin_MakeWav(1, 8000, 8, Samples(8))});
    ASSERT_TRUE(Read(w.Finish()));
    ASSERT_EQ(g_AudioGroupTable.Count(), 4);
    EXPECT_STREQ(g_AudioGroupTable.GetName(0), "audiogroup_default");
    EXPECT_STREQ(g_AudioGroupTable.GetName(1), "<undefined>");
    EXPECT_STREQ(g_AudioGroupTable.GetName(2), "");
    EXPECT_STREQ(g_AudioGroupTable.GetName(3), "<undefined>");
    EXPECT_STREQ(g_AudioGroupTable.GetName(4), "<undefined>");
}

TEST_F(SoundAssets, StartUpPreparesBuffersAndWorksOutLengths) {
    AudioDriver driver("dummy");
    ASSERT_TRUE(Read(ThreeWavFile()));
    testing::internal::CaptureStdout();
    Audio_Init();
    Audio_Prepare();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Falling back"), std::string::npos);
    EXPECT_EQ(Audio_IsAudioOn(), 1);
    EXPECT_EQ(Audio_GetSourceCount(), 128);
    EXPECT_NEAR(Audio_GetSoundLength(0), 1.0, 1e-9);
    EXPECT_NEAR(Audio_GetSoundLength(2), 0.1, 1e-6);
    EXPECT_NEAR(Audio_GetSoundLength(3), 0.05, 1e-6);
    EXPECT_EQ(Audio_GetSoundLength(1), -1.0);
    EXPECT_STREQ(Audio_GetName(3), "snd_music");
    EXPECT_STREQ(Audio_GetName(400001), "<undefined>");
    EXPECT_EQ(Audio_GetType(0), 0);
    EXPECT_EQ(Audio_GetType(1), -1);
}

TEST_F(SoundAssets, CorruptWavsStayBufferlessWithOneLine) {
    const std::vector<uint8_t> whole = DataWin_MakeWav(1, 22050, 16, Samples(64));
    const std::vector<uint8_t> truncated(whole.begin(), whole.end() - 40);
    const std::vector<std::vector<uint8_t>> images = {
        DataWin_MakeWav(1, 22050, 32, Samples(64), 3), // float
        DataBeforeFormat(),
        truncated,
        DataWin_MakeWav(1, 22050, 24, Samples(66)),
        DataWin_MakeWav(1, 0, 16, Samples(64)),
        DataWin_MakeWav(1, 22050, 16, Samples(64)), // the one good image
    };
    std::vector<SoundInfo> sounds;
    for (int32_t i = 0; i < static_cast<int32_t>(images.size()); ++i)
        sounds.push_back({false, "s" + std::to_string(i), 101, "f" + std::to_string(i) + ".wav", 1.0f, 0, i});
    ASSERT_TRUE(Read(File(sounds, images)));
    AudioDriver driver("dummy");
    testing::internal::CaptureStdout();
    Audio_Init();
    Audio_Prepare();
    const std::string printed = testing::internal::GetCapturedStdout();
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(Audio_GetSound(i)->deviceBuffer, 0);
        const std::string line = "\"f" + std::to_string(i) + ".wav\" holds no playable WAV data\n";
        const size_t at = printed.find(line);
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(printed.find(line, at + 1), std::string::npos);
        EXPECT_EQ(Audio_GetSoundLength(i), -1.0);
    }
    EXPECT_GT(Audio_GetSound(5)->deviceBuffer, 0);
    EXPECT_EQ(printed.find("f5.wav"), std::string::npos);
}

TEST_F(SoundAssets, ChannelCountRoundsToFoursWithinACeiling) {
    AudioDriver driver("dummy");
    testing::internal::CaptureStdout();
    Audio_Init();
    struct Case {
        int32_t requested, sources;
        bool printed;
    };
    const Case cases[] = {{1, 4, true},
                          {3, 4, false},
                          {5, 8, true},
                          {128, 128, true},
                          {128, 128, false},
                          {-7, 4, true},
                          {2000000000, 1024, true},
                          {1023, 1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        Audio_SetChannelCount(c.requested);
        const std::string printed = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Audio_GetSourceCount(), c.sources);
        EXPECT_EQ(printed == "Audio setting channel count to " + std::to_string(c.sources) + "\n", c.printed);
        EXPECT_EQ(printed.empty(), !c.printed);
    }
    testing::internal::GetCapturedStdout();
}

// A change of the source count whose memory is refused once, at each request in turn: the count is
// set only with its sources and their Ogg channels, so asking for the same count again makes them all;
// the Ogg layer's own set-up is whole or leaves the layer as it was.
TEST_F(SoundAssets, ASourceCountIsSetOnlyWithItsSourcesAndChannels) {
    AudioDriver driver("dummy");
    DebugConsole().SetAvailable(false);
    Audio_Init();
    g_OggAudio.withoutThreads = true; // channels polled by the caller: no thread is started
    heapcountdown::EachSingleRefusal([] { Audio_SetChannelCount(8); },
                                     [](bool) {
                                         Audio_SetChannelCount(8);
                                         ASSERT_EQ(Audio_GetSourceCount(), 8);
                                         for (int32_t slot = 0; slot < 8; ++slot) {
                                             int32_t channel = -1;
                                             EXPECT_NE(Audio_GetSource(slot), 0u) << slot;
                                             EXPECT_NE(g_OggAudio.GetThreadForSlot(slot, &channel), nullptr)
                                                 << slot;
                                         }
                                         Audio_SetChannelCount(128);
                                     });
    g_OggAudio.Reset();
    heapcountdown::EachSingleRefusal(
        [] { g_OggAudio.Init(4, 8); },
        [](bool threw) {
            for (int32_t slot = 0; slot < 8; ++slot) {
                int32_t channel = -1;
                EXPECT_EQ(g_OggAudio.GetThreadForSlot(slot, &channel) == nullptr, threw) << slot;
            }
            g_OggAudio.Reset();
        });
    g_OggAudio.withoutThreads = false;
}

// A start-up refused memory at each request in turn, with either answer: audio is off as with the
// audio option clear (no context, listener, bus registry or source), and a channel count asked for
// afterwards makes nothing. (A refused script prototype of the main bus is left to the collector.) The
// walk plays on one device of its own, which a start-up refused memory leaves open.
TEST_F(SoundAssets, ARefusedStartUpLeavesAudioOffWithNothingMade) {
    AudioDriver driver("dummy");
    DebugConsole().SetAvailable(false);
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    // The script names' registry outlives a start-up (the game made it when it loaded): made here first.
    ASSERT_GE(Code_Variable_FindOrAdd("AudioBusPrototype"), 0);
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        SCOPED_TRACE(static_cast<int>(answer));
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
            [device] {
                g_LoadedGame.audio = true;
                Audio_Init(device);
            },
            [](bool threw) {
                if (Audio_IsAudioOn() != 0) {
                    EXPECT_FALSE(threw);
                    EXPECT_EQ(Audio_GetSourceCount(), 128);
                    Audio_Quit();
                    return;
                }
                EXPECT_EQ(alcGetCurrentContext(), nullptr);
                EXPECT_EQ(Audio_GetListener(), nullptr);
                EXPECT_EQ(g_pAudioBusManager.load(), nullptr);
                Audio_SetChannelCount(16);
                EXPECT_EQ(Audio_GetSourceCount(), 0);
            },
            answer));
    }
    alcCloseDevice(device);
}

TEST_F(SoundAssets, NoAudioReadsTheTablesButOpensNothing) {
    g_RunnerSettings.noAudio = true;
    ASSERT_TRUE(Read(ThreeWavFile()));
    Audio_Init();
    Audio_Prepare();
    EXPECT_EQ(Audio_IsAudioOn(), 0);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(Audio_GetSourceCount(), 0);
    EXPECT_EQ(Audio_GetSoundCount(), 4);
    EXPECT_EQ(Audio_GetSound(0)->deviceBuffer, 0);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    EXPECT_EQ(Audio_GetSoundLength(0), -1.0);
    EXPECT_EQ(Audio_GetType(0), -1);
    EXPECT_FALSE(Audio_Exists(0));
    Audio_SetChannelCount(8);
    EXPECT_EQ(Audio_GetSourceCount(), 0);
}

} // namespace
