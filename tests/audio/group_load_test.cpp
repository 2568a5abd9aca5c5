// Audio groups with group files made by the data file writer: loading (with and without its thread),
// the load event, refusals and format errors, unloading while a voice plays, and gains.
#include "audio/audio_system.h"
#include "audio/ogg/audio_sync_groups.h"
#include "audio/sound/audio_group_queries.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "support/console_capture.h"
#include "support/ogg_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr int32_t kRate = 44100;

// Group 1 ("music") holds a WAV and an Ogg sound; group 2 ("sfx") one WAV; sound 0 is group 0's.
class AudioGroups : public oggtest::OggWorld {
  protected:
    void SetUp() override { OggWorld::SetUp(); }
    void TearDown() override {
        // The flag sits in the global table, which outlives this fixture, so a test that sets it
        // would otherwise leave the following tests loading without a thread.
        g_AudioGroupTable.withoutThreads = false;
        HTTP_ProcessAsync(); // delivers the events, whose maps go with them
        OggWorld::TearDown();
    }

    // The last two values of a row are the sound's group and its entry in that group's data: "o"
    // is entry 1 of group 1, the second item written to audiogroup1.dat. Group 2 gets no file
    // here, and the test of refusals relies on that.
    void StartGroups() {
        // 4410 frames of 16-bit mono at 44100 Hz last 0.1 s, the length the test of lengths
        // expects of sound 1.
        wav = DataWin_MakeWav(1, kRate, 16, std::vector<uint8_t>(4410 * 2, 0x10));
        ogg = oggtest::MakeOgg(2, kRate, 8000);
        Start({{false, "a", 101, "a.wav", 1.0f, 0, 0},
               {false, "w", 101, "w.wav", 1.0f, 1, 0},
               {false, "o", oggtest::kInMemory, "o.ogg", 1.0f, 1, 1},
               {false, "x", 101, "x.wav", 1.0f, 2, 0}},
              {wav}, kRate, {"audiogroup_default", "music", "sfx"});
        WriteGameFile("audiogroup1.dat", DataWin_MakeAudioGroupFile({wav, ogg}));
    }

    // The load events queued so far, as "type:group_id", oldest first.
    static std::vector<std::string> LoadEvents() {
        std::vector<std::string> events;
        int32_t highest = -1, length = 0;
        DS_CountMaps(&highest, &length);
        // A posted event waits as a ds_map, so the events are found by walking the map ids
        // upwards. Ids without a map are skipped, and so are maps that lack either key.
        for (int32_t id = 0; id <= highest; ++id) {
            CDS_Map* map = DS_GetMap(id);
            if (map == nullptr) continue;
            const testvalues::Held type = testvalues::Held::Text("type");
            const testvalues::Held group = testvalues::Held::Text("group_id");
            const DsPair* t = map->Find(type.get());
            const DsPair* g = map->Find(group.get());
            if (t != nullptr && g != nullptr)
                events.push_back(testvalues::TextOf(t->value) + ":" + testvalues::TextOf(g->value));
        }
        return events;
    }

    std::vector<uint8_t> wav, ogg;
};

TEST_F(AudioGroups, GroupZeroIsLoadedAndALoadPostsItsEventOnceAtTheTickAfterItsThread) {
    StartGroups();
    EXPECT_TRUE(g_AudioGroupTable.IsLoaded(0));
    EXPECT_EQ(g_AudioGroupTable.GetProgress(0), 100.0);
    EXPECT_FALSE(g_AudioGroupTable.StartLoad(0));
    EXPECT_FALSE(g_AudioGroupTable.IsLoaded(1));
    EXPECT_EQ(Play(1), -1); // not loaded

    const std::string printed = DebugConsoleOutput([&] {
        ASSERT_TRUE(g_AudioGroupTable.StartLoad(1));
        EXPECT_FALSE(g_AudioGroupTable.StartLoad(1)); // loading
        AudioGroup* group = g_AudioGroupTable.Get(1);
        // Waits for the thread to finish, so that the checks below don't depend on how far it got.
        // Finished work alone posts nothing: the event has to come from the tick.
        while (group->loadThread->running.load())
            std::this_thread::yield();
        EXPECT_EQ(g_AudioGroupTable.GetProgress(1), 100.0);
        EXPECT_TRUE(LoadEvents().empty());
        Audio_Tick();
        // The second tick finds the group already loaded. If it posted again, the event list below
        // would hold two entries and the comparison would fail.
        Audio_Tick();
    });
    EXPECT_EQ(printed, "Audio group 1 -> Loading...\nAudio group 1 -> Loaded\n");
    EXPECT_EQ(LoadEvents(), std::vector<std::string>{"audiogroup_load:1"});
    EXPECT_TRUE(g_AudioGroupTable.IsLoaded(1));
    EXPECT_FALSE(g_AudioGroupTable.StartLoad(1)); // loaded
    EXPECT_GT(Audio_GetSound(1)->deviceBuffer, 0);
    EXPECT_GT(Play(1), 0);
    EXPECT_GT(Play(2), 0);
}

TEST_F(AudioGroups, ShutDownWaitsForARunningLoad) {
    StartGroups();
    ASSERT_TRUE(g_AudioGroupTable.StartLoad(1));
    // Called without waiting for the thread, so Free may meet it still at work and must let it end
    // before the file's bytes go.
    g_AudioGroupTable.Free(); // the load thread still prepares sounds that point into the group's file
    EXPECT_EQ(g_AudioGroupTable.Count(), 0);
}

TEST_F(AudioGroups, WithoutItsThreadALoadStillEndsAtTheNextTick) {
    StartGroups();
    g_AudioGroupTable.withoutThreads = true;
    ASSERT_TRUE(g_AudioGroupTable.StartLoad(1));
    // Even without a thread the group isn't loaded when StartLoad returns. Callers see the same
    // order in both modes: start, tick, then loaded with its event.
    EXPECT_FALSE(g_AudioGroupTable.IsLoaded(1));
    Audio_Tick();
    EXPECT_TRUE(g_AudioGroupTable.IsLoaded(1));
    EXPECT_EQ(LoadEvents(), std::vector<std::string>{"audiogroup_load:1"});
}

// The load thread fills the sounds of a loading group: until the tick marks the group loaded they
// answer as having no data, even when (as here) the work is already done.
TEST_F(AudioGroups, SoundsOfALoadingGroupHaveNoLengthUntilTheGroupIsLoaded) {
    StartGroups();
    g_AudioGroupTable.withoutThreads = true;
    ASSERT_TRUE(g_AudioGroupTable.StartLoad(1));
    EXPECT_EQ(Audio_GetSoundLength(1), -1.0);
    EXPECT_EQ(Audio_GetSoundLength(2), -1.0);
    Audio_Tick();
    EXPECT_NEAR(Audio_GetSoundLength(1), 0.1, 1e-6);
    // 8000 frames at 44100 Hz are about 0.181 s.
    EXPECT_NEAR(Audio_GetSoundLength(2), 8000.0 / kRate, 1e-6);
}

TEST_F(AudioGroups, MissingAndMalformedFilesAreRefusedAndTheGroupStaysLoadable) {
    StartGroups();
    std::vector<uint8_t> good = DataWin_MakeAudioGroupFile({wav});
    std::vector<uint8_t> notAudo = good;
    notAudo[8] = 'X';
    std::vector<uint8_t> overlong = good;
    overlong[12] = 0xFF; // the chunk runs past the file
    std::vector<uint8_t> entryPast = good;
    entryPast[24] = 0xF0; // the first entry's length runs past the chunk
    // The first case keeps 12 bytes and so stops just where the chunk's length would begin. The
    // other three keep the full size and differ from the good file in a single byte.
    const struct {
        std::vector<uint8_t> bytes;
    } files[] = {{{good.begin(), good.begin() + 12}}, {notAudo}, {overlong}, {entryPast}};
    // This has to run before the loop, while no audiogroup2.dat exists: a missing file is reported
    // differently from a malformed one.
    EXPECT_EQ(DebugConsoleOutput([] { EXPECT_FALSE(g_AudioGroupTable.StartLoad(2)); }),
              "Failed to load audiogroup2.dat\n");
    for (const auto& file : files) {
        WriteGameFile("audiogroup2.dat", file.bytes);
        EXPECT_EQ(DebugConsoleOutput([] { EXPECT_FALSE(g_AudioGroupTable.StartLoad(2)); }),
                  "Format error loading audiogroup2.dat\n");
        // A refused load must leave no pointer into the bytes of the file it rejected.
        EXPECT_EQ(Audio_GetSound(3)->data, nullptr);
    }
    WriteGameFile("audiogroup2.dat", good);
    g_AudioGroupTable.withoutThreads = true;
    // By now the group has been refused five times, once for the missing file and four times for
    // bad ones. The load starts only if none of these left it marked as loading.
    EXPECT_TRUE(g_AudioGroupTable.StartLoad(2));
    Audio_Tick();
    EXPECT_TRUE(g_AudioGroupTable.IsLoaded(2));
}

TEST_F(AudioGroups, UnloadingFadesItsVoicesAndFreesTheDataAtTheFirstSilentTick) {
    StartGroups();
    g_AudioGroupTable.withoutThreads = true;
    ASSERT_TRUE(g_AudioGroupTable.StartLoad(1));
    Audio_Tick();
    // The voice loops, so it can't run out by itself during the ticks below; its end comes from
    // the unload.
    const int32_t id = Play(1, true);
    EXPECT_FALSE(g_AudioGroupTable.Unload(2)); // not loaded
    const std::string printed = DebugConsoleOutput([&] {
        EXPECT_TRUE(g_AudioGroupTable.Unload(1));
        EXPECT_FALSE(g_AudioGroupTable.IsLoaded(1));
        // The lookup stops finding the voice at once, though its source is still sounding. The
        // data therefore can't be freed on the strength of this lookup.
        EXPECT_EQ(Audio_FindVoice(id), nullptr); // stopping
        Audio_Tick();
        EXPECT_GT(Audio_GetSound(1)->deviceBuffer, 0); // its voice still fades out
        Audio_Tick();
        // The buffer was still there after the first tick; by the third the fade is over and the
        // data is released.
        Audio_Tick();
    });
    EXPECT_EQ(printed, "Audio group 1 -> Unloading...\nAudio group 1 -> Unloaded\n");
    EXPECT_EQ(Audio_GetSound(1)->deviceBuffer, -1);
    EXPECT_EQ(Audio_GetSound(1)->data, nullptr);
    EXPECT_TRUE(g_AudioGroupTable.StartLoad(1)); // loadable again
}

TEST_F(AudioGroups, UnloadingStopsTheSyncGroupsThatPlayItsSoundsBeforeTheDataGoes) {
    StartGroups();
    g_AudioGroupTable.withoutThreads = true;
    ASSERT_TRUE(g_AudioGroupTable.StartLoad(1));
    Audio_Tick();
    const int32_t id = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(id, 2), 0);
    SOggSyncGroup* group = g_OggAudio.GetSyncGroup(id);
    Audio_StartSyncGroup(id);
    // Pass is called by hand in place of the group's thread, which lets the test choose the moment
    // the stop is taken.
    group->Pass();
    DebugConsoleOutput([&] {
        EXPECT_TRUE(g_AudioGroupTable.Unload(1));
        Audio_Tick();
        // The tick after the unload must keep the compressed bytes, because the sync group hasn't
        // taken its stop yet and could still read them.
        EXPECT_NE(Audio_GetSound(2)->compressedData, nullptr); // the group's thread still decodes it
        Render(8192);
        group->Pass(); // takes the stop
        // With the stop taken by the Pass above, this tick may free the data.
        Audio_Tick();
    });
    EXPECT_EQ(Audio_GetSound(2)->compressedData, nullptr);
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(id));
}

TEST_F(AudioGroups, AGroupsGainFadesIntoItsVoices) {
    StartGroups();
    g_AudioGroupTable.withoutThreads = true;
    g_AudioGroupTable.StartLoad(1);
    Audio_Tick();
    const int32_t id = Play(1);
    Audio_SetGroupGain(1, 0.5f, 1000);
    // The test clock counts microseconds, so this is 500 ms, half of the 1000 ms fade. The gain
    // has gone half the way from 1 to 0.5, which gives 0.75, and the voice's effective gain
    // follows it.
    audiotest::g_Now = 500000;
    Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetGroupGain(1), 0.75f);
    EXPECT_FLOAT_EQ(Audio_FindVoice(id)->GetEffectiveGain(), 0.75f);
    // A negative gain is held at 0, and a fade time of 0 takes effect without a tick.
    Audio_SetGroupGain(1, -2.0f, 0);
    EXPECT_EQ(Audio_GetGroupGain(1), 0.0f);
    // Groups 7 and 9 don't exist: a query about them answers with full gain or a placeholder name
    // instead of failing.
    EXPECT_EQ(Audio_GetGroupGain(7), 1.0f);
    EXPECT_STREQ(g_AudioGroupTable.GetName(1), "music");
    EXPECT_STREQ(g_AudioGroupTable.GetName(9), "<undefined>");
    EXPECT_EQ(Audio_GetGroupAssets(1), (std::vector<int32_t>{1, 2}));
}

} // namespace
