// Recording over a scripted capture back end: the recorder list and its info maps, starting and
// stopping recordings with their indexes and refusals, and the hand-over of captured samples as
// audio-recording events with a buffer that is freed after the event.
#include "audio/audio_tick.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/builtins/audio_maps.h"
#include "audio/device/alc_capture.h"
#include "audio/recording/recording.h"
#include "builtins/ds/ds_tables.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "support/audio_sound_world.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/fake_capture.h"
#include "support/heap_countdown.h"
#include "support/posted_maps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using postedmaps::Numbers;

// Tests recording from the list of devices to the event that carries the samples, with FakeCapture
// standing in for real microphones. A test first calls Audio_GetRecorderCount, which rebuilds the
// list that Audio_StartRecording then uses; a start opens a stream in the fake, Deliver fills it,
// and Audio_Tick posts what waits as an event with a buffer. Draining the posted events frees that
// buffer. TearDown shuts audio down before it looks for open streams, and drains events before it
// frees the buffer and map tables.
class Recording : public audiotest::SoundWorld {
  protected:
    void SetUp() override {
        SoundWorld::SetUp();
        // The registered functions outlast a single test, so they are registered only if an
        // earlier test has not done it.
        if (Function_FindBuiltin("audio_start_recording") < 0) Audio_RegisterFunctions();
        Start();
    }
    void TearDown() override {
        Audio_Quit();
        EXPECT_TRUE(fake.streams.empty()) << "shut-down closes every recording";
        postedmaps::Drain();
        Buffer_FreeAll();
        DS_FreeAll();
        SoundWorld::TearDown();
    }

    // Prints and answers of one call.
    template <typename F> std::string Printed(F&& f) { return DebugConsoleOutput(f); }

    // Tests change fake.names to attach or remove a device. The audio code sees the change in its
    // list only at the next Audio_GetRecorderCount.
    FakeCapture fake{{"Mic A", "Mic B"}};
};

TEST_F(Recording, RecordersAreListedAndDescribed) {
    EXPECT_EQ(CallBuiltinNumber("audio_get_recorder_count"), 2);
    const double map = CallBuiltinNumber("audio_get_recorder_info", Reals({1}));
    ASSERT_GE(map, 0);
    const std::vector<Numbers> info =
        postedmaps::WithKey("data_format", {"index", "data_format", "sample_rate", "channels"});
    EXPECT_EQ(info, (std::vector<Numbers>{
                        {{"index", 1}, {"data_format", 4}, {"sample_rate", 16000}, {"channels", 0}}}));
    // The comparison above covers numeric entries only, so the text under "name" is read from the
    // map itself.
    const CDS_Map* record = DS_MapTable.Get(static_cast<int32_t>(map));
    testvalues::Held key = testvalues::Held::Text("name");
    EXPECT_EQ(testvalues::TextOf(record->Find(key.get())->value), "Mic B");

    int32_t answer = 0;
    // With two devices, index 2 equals the count and gets a message of its own; 3 and -1 lie
    // further out and share the other one.
    EXPECT_EQ(Printed([&] { answer = Audio_GetRecorderInfo(2); }),
              "audio_get_recorder_info: device 2 no longer attached\n");
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(Printed([&] { answer = Audio_GetRecorderInfo(3); }),
              "audio_get_recorder_info: device 3 not available\n");
    EXPECT_EQ(Printed([&] { answer = Audio_GetRecorderInfo(-1); }),
              "audio_get_recorder_info: device -1 not available\n");
    EXPECT_EQ(answer, -1);
}

TEST_F(Recording, StartingAndStoppingUseTheFirstFreeIndex) {
    // The name is added before the count is asked for, so the rebuilt list has three devices, 0 to
    // 2.
    fake.names.push_back("Mic C");
    ASSERT_EQ(Audio_GetRecorderCount(), 3);
    EXPECT_EQ(Audio_StartRecording(0), 0);
    int32_t answer = 0;
    EXPECT_EQ(Printed([&] { answer = Audio_StartRecording(0); }),
              "audio_start_recording: device 0 already recording\n");
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(Audio_StartRecording(1), 1);
    EXPECT_EQ(fake.streams.size(), 2u);
    EXPECT_EQ(CallBuiltinNumber("audio_stop_recording", Reals({0})), 0);
    EXPECT_EQ(fake.streams.size(), 1u) << "stopping closes the device";
    // From here recording and device indexes differ: device 2 records at index 0, while device 1
    // keeps index 1. Code that mixes up the two kinds of index fails in the next checks.
    EXPECT_EQ(Audio_StartRecording(2), 0) << "the emptied index is reused";
    EXPECT_STREQ(Audio_GetRecording(0)->deviceName, "Mic C");
    EXPECT_EQ(Audio_FindRecordingForDevice(1), Audio_GetRecording(1));

    EXPECT_EQ(Printed([&] { answer = Audio_StopRecording(5); }),
              "audio_stop_recording : recorder 5 is not currently recording\n");
    EXPECT_EQ(answer, -1);
    // The list holds three devices, so 3 equals the count and 4 is beyond it; each has its own
    // refusal.
    EXPECT_EQ(Printed([&] { answer = Audio_StartRecording(4); }),
              "audio_start_recording: device 4 out of range\n");
    EXPECT_EQ(Printed([&] { answer = Audio_StartRecording(3); }),
              "audio_start_recording: device 3 not available\n");
    // Listed, but gone before it is opened.
    fake.names.push_back("Mic D");
    // This call puts "Mic D" in the list as device 3. Taking the name away afterwards, without
    // another count, leaves the list out of date, so the start passes the index check and fails at
    // the open.
    EXPECT_GE(Audio_GetRecorderCount(), 0);
    fake.names.pop_back();
    const std::string printed = Printed([&] { answer = Audio_StartRecording(3); });
    EXPECT_NE(printed.find("audio_start_recording : Unable to open recording device 'Mic D'\n"),
              std::string::npos);
    EXPECT_EQ(answer, -1);
    // Indexes 0 and 1 are in use, so 2 is the one the failed start would have taken; it must be
    // left empty.
    EXPECT_EQ(Audio_GetRecording(2), nullptr);
}

// Shut-down stops every index of the table: one already emptied says it is not recording, the
// running one is closed without a word.
TEST_F(Recording, ShutDownStopsEveryIndexAndNamesTheIdleOnes) {
    EXPECT_GE(Audio_GetRecorderCount(), 0);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    ASSERT_EQ(Audio_StartRecording(1), 1);
    ASSERT_EQ(Audio_StopRecording(0), 0);
    // The whole output is compared, so a line about index 1, which is still running, would fail
    // the test as well.
    EXPECT_EQ(Printed([] { Audio_Quit(); }),
              "audio_stop_recording : recorder 0 is not currently recording\n");
    EXPECT_TRUE(fake.streams.empty());
    EXPECT_EQ(Audio_GetRecording(1), nullptr);
}

// Memory refused at each step: the recorder list is rebuilt whole or kept as it was (a refusal answers
// -1), and a start either gives a recording that a second start finds and that keeps what it
// captures, or opens nothing.
TEST_F(Recording, RefusedMemoryKeepsTheRecorderListAndOpensNothing) {
    ASSERT_EQ(Audio_GetRecorderCount(), 2);
    ASSERT_EQ(Audio_StartRecording(0), 0); // the tables have their storage
    ASSERT_EQ(Audio_StopRecording(0), 0);
    int32_t started = -1;
    // Checks either outcome of a start and leaves no recording behind for the next run. A failed
    // start is accepted only if memory was refused; a successful one is accepted in both cases,
    // since a refusal may be survived.
    const auto checkStart = [&](bool refused) {
        if (started < 0) {
            EXPECT_TRUE(refused);
            EXPECT_TRUE(fake.streams.empty());
            EXPECT_EQ(Audio_FindRecordingForDevice(0), nullptr);
            return;
        }
        EXPECT_EQ(Audio_FindRecordingForDevice(0), Audio_GetRecording(started));
        // The 64 samples are far below the 1600 that a tick needs to exceed, and no tick runs
        // here, so they must all still be waiting in the capture device.
        const std::vector<int16_t> samples(64, 1000);
        fake.Deliver(FakeCapture::Packet(samples, 1, kCaptureRate));
        int32_t waiting = 0;
        alcGetIntegerv(Audio_GetRecording(started)->captureDevice, ALC_CAPTURE_SAMPLES, 1, &waiting);
        EXPECT_EQ(waiting, 64) << "what it captured is kept";
        DebugConsoleOutput([] { EXPECT_EQ(Audio_StartRecording(0), -1); });
        EXPECT_EQ(fake.streams.size(), 1u);
        EXPECT_EQ(Audio_StopRecording(started), 0);
        // A start that ends in a script error never assigns its result. Without this reset the
        // index from an earlier run would remain and pass for a success.
        started = -1;
    };
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t count = 0;
        heapcountdown::EachRefusal([&] { count = Audio_GetRecorderCount(); },
                                   [&](const heapcountdown::Run& run) {
                                       ASSERT_EQ(Audio_GetRecorderListLength(), 2) << run.allowed;
                                       for (int32_t i = 0; i < 2; ++i)
                                           EXPECT_NE(Audio_GetRecorder(i)->name, nullptr) << run.allowed;
                                       // When the call ends in a script error, count keeps its
                                       // former value, so it is compared only after a completed
                                       // run. The list itself is checked above for each ending.
                                       if (run.ending == heapcountdown::Ending::Completed) {
                                           EXPECT_EQ(count, run.refused ? -1 : 2) << run.allowed;
                                       }
                                   },
                                   answer);
        heapcountdown::EachRefusal([&] { started = Audio_StartRecording(0); },
                                   [&](const heapcountdown::Run& run) { checkStart(run.refused); }, answer);
    }
    // One request refused at a time (the ring's block among them), every later one served.
    heapcountdown::EachSingleRefusal([&] { started = Audio_StartRecording(0); },
                                     [&](bool) { checkStart(true); });
}

TEST_F(Recording, MoreThanATenthOfASecondIsHandedOverOncePerTick) {
    EXPECT_GE(Audio_GetRecorderCount(), 0);
    ASSERT_EQ(Audio_StartRecording(1), 0);
    // One sample more than a tenth of a second at 16000 Hz, which is 1600. The values differ from
    // one another and stay within 16 bits (the last is 1600 * 11 - 3000 = 14600), so lost or
    // reordered samples show up in the memcmp.
    std::vector<int16_t> samples(1601);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 11 - 3000);
    const auto events = [] {
        return postedmaps::WithKey("channel_index", {"buffer_id", "channel_index", "data_len"});
    };

    fake.Deliver(
        FakeCapture::Packet(std::vector<int16_t>(samples.begin(), samples.begin() + 1000), 1, 16000));
    Audio_Tick();
    EXPECT_TRUE(events().empty()) << "1000 samples wait";
    // Adds the other 601 samples, making 1601 in all, so this tick hands over both packets as a
    // single event.
    fake.Deliver(FakeCapture::Packet(std::vector<int16_t>(samples.begin() + 1000, samples.end()), 1, 16000));
    Audio_Tick();
    const std::vector<Numbers> posted = events();
    ASSERT_EQ(posted.size(), 1u);
    // This is the index of the recording, 0, and not that of the device, which is 1.
    EXPECT_EQ(posted[0].at("channel_index"), 0);
    // The length is in bytes: 1601 samples of 2 bytes each.
    EXPECT_EQ(posted[0].at("data_len"), 3202);
    const int32_t id = static_cast<int32_t>(posted[0].at("buffer_id"));
    const IBuffer* buffer = Buffer_GetFromIndex(id);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->kind, buffer_fast);
    EXPECT_EQ(buffer->usedSize, 3202);
    EXPECT_EQ(std::memcmp(buffer->data, samples.data(), 3202), 0);
    Audio_Tick();
    // The first event has not been drained, so it is still counted; a second hand-over would make
    // this 2.
    EXPECT_EQ(events().size(), 1u) << "nothing more waits";
    postedmaps::Drain();
    EXPECT_EQ(Buffer_GetFromIndex(id), nullptr) << "the buffer is freed after the event";
}

// The hand-over with each of its requests refused alone (answered with null): the samples go out whole
// with their event, or stay in the ring for the next tick; none is lost to an event without its map.
TEST_F(Recording, AHandOverRefusedMemoryKeepsTheSamplesForTheNextTick) {
    EXPECT_GE(Audio_GetRecorderCount(), 0);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    std::vector<int16_t> samples(1601);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7 + 1);
    // True if exactly one event is waiting, whose contents are then checked; with no event the
    // samples should still be in the ring.
    const auto handedOver = [&] {
        const std::vector<Numbers> posted =
            postedmaps::WithKey("channel_index", {"buffer_id", "channel_index", "data_len"});
        if (posted.size() != 1) return false;
        EXPECT_EQ(posted[0].at("data_len"), 3202);
        const IBuffer* buffer = Buffer_GetFromIndex(static_cast<int32_t>(posted[0].at("buffer_id")));
        EXPECT_TRUE(buffer != nullptr && std::memcmp(buffer->data, samples.data(), 3202) == 0);
        return true;
    };
    const auto deliver = [&] { fake.Deliver(FakeCapture::Packet(samples, 1, 16000)); };
    // Each run needs a full 1601 samples waiting before its tick. This supplies the first run, and
    // the end of the callback supplies the next.
    deliver();
    int32_t kept = 0;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([] { Audio_Tick(); }, [&](bool threw) {
        EXPECT_FALSE(threw);
        if (!handedOver()) {
            ++kept;
            // Nothing is refused in this second tick, so it must deliver the samples that the
            // first one kept.
            Audio_Tick();
            EXPECT_TRUE(handedOver()) << "the samples wait for the next tick";
        }
        postedmaps::Drain();
        deliver();
    }));
    // Shows that at least one refusal did reach the hand-over; otherwise the branch for kept
    // samples would never have been tried.
    EXPECT_GT(kept, 0);
}

} // namespace
