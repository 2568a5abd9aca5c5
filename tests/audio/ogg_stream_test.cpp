// Ogg sounds played through the streaming channels on the offline device at the file's rate, in
// lock-step with the channel polls: the output is compared frame for frame with a plain decode.
#include "audio/device/al_records.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_channel.h"
#include "audio/sound/audio_streams.h"
#include "audio/sound/sound_position.h"
#include "audio/sound/sound_table.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/ogg_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using oggtest::AsStereo;
using oggtest::Decode;
using oggtest::MakeOgg;
using OggStreams = oggtest::OggWorld;

constexpr int32_t kOggStreamRate = 44100;
// About 0.45 s at 44100 Hz, so a start at 0.25 s falls inside the sound and one at 5 s lies past
// its end.
constexpr int32_t kFrames = 20000;

// The first count samples of a, or all of it.
std::vector<int16_t> Head(const std::vector<int16_t>& a, size_t count) {
    // The count is in samples, two for each stereo frame. Holding it to the size means that a run
    // that came out short gives a short vector, which fails its comparison instead of being read
    // past its end.
    return std::vector<int16_t>(a.begin(),
                                a.begin() + static_cast<std::ptrdiff_t>(std::min(count, a.size())));
}

// An empty block counts as silent, so a caller has to make sure that it really rendered something.
bool Silent(const std::vector<int16_t>& block) {
    return std::all_of(block.begin(), block.end(), [](int16_t s) { return s == 0; });
}

TEST_F(OggStreams, PlaysAsThePlainDecodeThenEndsAndTheTickFreesTheVoice) {
    struct Case {
        int32_t kind;
        int channels;
    };
    for (const Case c :
         {Case{oggtest::kInMemory, 2}, Case{oggtest::kInMemory, 1}, Case{oggtest::kStreamed, 2}}) {
        // Kind and channel count in one number: the last digit is the channels, the rest the kind.
        SCOPED_TRACE(c.kind * 10 + c.channels);
        const std::vector<uint8_t> ogg = MakeOgg(c.channels, kOggStreamRate, kFrames);
        // The same bytes are given both as a game file and in the data, so one loop can cover the
        // streamed kind and the kind held in memory.
        WriteGameFile("music.ogg", ogg);
        Start({{false, "m", c.kind, "music.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
        const int32_t id = Play(0);
        ASSERT_GT(id, 0);
        // The device's output is stereo, so a mono decode is widened to two samples a frame before
        // the comparison. Both channel counts then expect 40000 samples.
        const std::vector<int16_t> expected = AsStereo(Decode(ogg), c.channels);
        ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames) * 2);
        // The 4096 frames beyond the sound's end give the tail that must be silent.
        const std::vector<int16_t> played = Run(kFrames + 4096);
        EXPECT_EQ(Head(played, expected.size()), expected);
        EXPECT_TRUE(Silent(std::vector<int16_t>(played.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                                                played.end())));
        Poll();
        // The end takes two steps: the poll closes the channel, and the next tick gives the voice
        // back. Between them the voice can still be found.
        EXPECT_FALSE(ChannelOf(0)->active);
        EXPECT_TRUE(Audio_FindVoice(id) != nullptr); // until the tick
        Audio_Tick();
        EXPECT_EQ(Audio_FindVoice(id), nullptr);
        // The audio system is shut down while its device still exists, and the next case then
        // starts anew.
        Audio_Quit();
        device.reset();
    }
}

TEST_F(OggStreams, StartsAtTheOffsetAndAnOffsetPastTheEndIsSilent) {
    const std::vector<uint8_t> ogg = MakeOgg(2, kOggStreamRate, kFrames);
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    Play(0, false, 0.25f);
    // 0.25 s are 250 ms, and 250 * 44100 / 1000 gives frame 11025, which leaves 8975 frames to
    // hear.
    const std::vector<int16_t> expected = Decode(ogg, 250 * kOggStreamRate / 1000);
    EXPECT_EQ(Head(Run(static_cast<int32_t>(expected.size() / 2)), expected.size()), expected);
    // The stop, the poll and the tick together free the first voice, so that the plays below get
    // slot 0 again, the one the checks look at.
    Audio_StopAll(true);
    Poll();
    Audio_Tick();

    for (const float offset : {5.0f, 1e10f}) { // the latter past the milliseconds' int32 range
        const int32_t late = Play(0, false, offset);
        Poll();
        // 5 s would be frame 220500 of a sound of 20000, so the channel has ended by its first
        // poll and the tick finds a voice to free.
        EXPECT_FALSE(ChannelOf(0)->active) << offset;
        EXPECT_TRUE(Silent(Render(1024))) << offset;
        Audio_Tick();
        EXPECT_EQ(Audio_FindVoice(late), nullptr);
    }
}

TEST_F(OggStreams, AHardStopAfterItsStreamWasDestroyedClosesTheChannelFirst) {
    const std::vector<uint8_t> ogg = MakeOgg(2, kOggStreamRate, kFrames);
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    WriteGameFile("s.ogg", ogg);
    const int32_t stream = Audio_CreateStream("s.ogg");
    const int32_t id = Play(stream);
    // Runs the stream for a while, so that its channel is open and reading when the stream is
    // destroyed.
    Run(1024);
    // The pointer is taken before the stop, because the checks below follow the voice itself and
    // not its lookup by id.
    CNoise* voice = Audio_FindVoice(id);
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    Audio_StopAll(true);
    EXPECT_TRUE(voice->active); // until the channel closed on its source
    // The order matters: the poll closes the channel, and only then may the tick let go of the
    // voice and of the destroyed stream's record, which the channel was reading.
    Poll();
    EXPECT_FALSE(ChannelOf(0)->active);
    Audio_Tick();
    EXPECT_FALSE(voice->active);
    EXPECT_FALSE(Audio_Exists(stream));
}

TEST_F(OggStreams, ALoopWrapsInsideOneHalfAtItsEndWithAMarker) {
    const std::vector<uint8_t> ogg = MakeOgg(2, kOggStreamRate, kFrames);
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    cAudio_Sound* sound = Audio_GetSound(0);
    // The half frame keeps the conversion from seconds back to frames away from a rounding edge:
    // about 1000.5 floors to 1000, while an exact 1000 could come out as 999. The loop end is set
    // in the same way.
    sound->loopStart = 1000.5 / kOggStreamRate;
    sound->loopEnd = 4000.5 / kOggStreamRate;
    Play(0, true);
    const std::vector<int16_t> whole = Decode(ogg);
    // The sound plays frames 0 to 3999 once and then repeats 1000 to 3999. Nine repeats of 3000
    // frames bring the expected output to 31000 frames, which are then cut to 30000.
    std::vector<int16_t> expected(whole.begin(), whole.begin() + 4000 * 2);
    while (expected.size() < 30000 * 2)
        expected.insert(expected.end(), whole.begin() + 1000 * 2, whole.begin() + 4000 * 2);
    expected.resize(30000 * 2);
    Poll();
    // The first buffer wraps at its frame 4000 back to stream frame 1000.
    const std::vector<OggBufferMarker>& first = ChannelOf(0)->markers.front();
    // Two markers mean a single wrap in this buffer. The next wrap would come 3000 frames later,
    // at frame 7000.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].frameOffset, 4000);
    EXPECT_EQ(first[1].position, 1000);
    EXPECT_EQ(Run(30000), expected);
}

// A voice is heard by the listeners of its own mask, also when the streaming thread starts another
// voice's channel (of another mask) between this voice's set-up and its start (the hook polls the
// channels there, as that thread may).
TEST_F(OggStreams, AStreamStartedBeforeAVoicesStartLeavesTheVoiceItsOwnMask) {
    const std::vector<uint8_t> ogg = MakeOgg(1, kOggStreamRate, kFrames);
    // The samples are constant and not zero, so the WAV voice can't be taken for silence. Its 4000
    // bytes are 2000 frames, well over the 256 rendered below.
    const std::vector<uint8_t> wav = DataWin_MakeWav(1, kOggStreamRate, 16, std::vector<uint8_t>(4000, 0x40));
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}, {false, "w", 101, "w.wav", 1.0f, 0, 1}},
          {ogg, wav}, kOggStreamRate);
    AudioPlayParams stream;
    stream.InitPlain(0, 0.0f, false);
    stream.listenerMask = 2;
    // The stream is started but not polled, so its channel is still waiting to open when the hook
    // runs.
    ASSERT_GT(Audio_PlaySound(stream), 0);
    // Static because the hook captures nothing. It is cleared again on the next line since a
    // static is initialised once, and the test may be repeated in one process.
    static bool polled = false;
    polled = false;
    g_SourcePlayPoint.Set([] {
        if (polled) return;
        // Set before the poll, so that a source started inside the poll can't send the hook into a
        // second one.
        polled = true;
        Poll();
    });
    const int32_t id = Play(1);
    g_SourcePlayPoint.Set(nullptr);
    // Without this check the test would pass even if the hook had not run and the two starts had
    // never crossed.
    ASSERT_TRUE(polled);
    ASSERT_NE(Audio_FindVoice(id), nullptr);
    // Source 0 belongs to the stream's slot, so the two voices must differ in their source, and a
    // mask set for one must not reach the other.
    EXPECT_NE(Audio_FindVoice(id)->sourceIndex, 0);
    EXPECT_FALSE(Silent(Render(256))) << "the voice of mask 1 is heard";
}

// The mixer moves into the next buffer while a voice's position is read: the position is the one
// before the move or the one after, never the new buffer's start plus the old offset.
TEST_F(OggStreams, APositionReadAsTheMixerMovesOnIsOneOfTheTwo) {
    const std::vector<uint8_t> ogg = MakeOgg(1, kOggStreamRate, kFrames);
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    const int32_t id = Play(0);
    Poll();
    // After 8000 frames, 192 are left in the buffer. The 400 rendered by the hook carry the mixer
    // 208 frames into the next one. Mixing new start and old offset would give 8192 + 8000 =
    // 16192, whereas the two right answers are 8000 and 8400.
    Render(8000); // near the end of the first 8192-frame buffer
    // The hook captures nothing, so it reaches the device through a static pointer. The fixture
    // still owns the device.
    static ALCdevice_offline* mixer = nullptr;
    mixer = device.get();
    g_TrackPositionPoint.Set([] {
        std::vector<int16_t> block(400 * 2);
        mixer->Render(block.data(), 400);
    });
    const double position = Audio_GetTrackPosition(id);
    // The hook is global and would otherwise render again at later position reads.
    g_TrackPositionPoint.Set(nullptr);
    EXPECT_TRUE(position == 8000.0 / kOggStreamRate || position == 8400.0 / kOggStreamRate) << position;
}

TEST_F(OggStreams, PauseResumeAndSeekContinueFromTheRightSample) {
    const std::vector<uint8_t> ogg = MakeOgg(2, kOggStreamRate, kFrames);
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    const std::vector<int16_t> whole = Decode(ogg);

    // Paused before its start: it starts paused, then plays from its first frame.
    const int32_t id = Play(0);
    // The pause comes before the first poll, when the channel isn't open yet, so it has to be kept
    // until the channel opens.
    Audio_PauseSound(id);
    Poll();
    EXPECT_TRUE(Audio_IsPaused(id));
    EXPECT_TRUE(Silent(Render(1024)));
    Audio_ResumeSound(id);
    // The run must begin at frame 0, which shows that the 1024 silent frames used up none of the
    // sound.
    EXPECT_EQ(Run(3072), Head(whole, 3072 * 2));

    // Paused while playing: silence, then the next sample.
    Audio_PauseSound(id);
    EXPECT_TRUE(Silent(Run(2048)));
    Audio_ResumeSound(id);
    const std::vector<int16_t> after = Run(1024);
    // 3072 frames were heard before the pause, so the next sample is that of frame 3072, although
    // 2048 frames of silence went by in between.
    EXPECT_EQ(after, std::vector<int16_t>(whole.begin() + 3072 * 2, whole.begin() + 4096 * 2));

    // A seek while paused stays paused and moves the next sample.
    Audio_PauseSound(id);
    // The seek is only a request until the next poll carries it out.
    g_OggAudio.SeekChannel(0, 0.2);
    Poll();
    EXPECT_TRUE(Audio_IsPaused(id));
    EXPECT_TRUE(Silent(Render(1024)));
    Audio_ResumeSound(id);
    // 0.2 s are 200 ms, which is frame 8820, so frames 8820 to 10867 are expected.
    const int64_t at = 200 * kOggStreamRate / 1000;
    EXPECT_EQ(Run(2048), std::vector<int16_t>(whole.begin() + at * 2, whole.begin() + (at + 2048) * 2));
}

TEST_F(OggStreams, AHardStopEndsWithinOnePollAndAStolenSlotReopens) {
    const std::vector<uint8_t> ogg = MakeOgg(2, kOggStreamRate, kFrames);
    const std::vector<uint8_t> other = MakeOgg(1, kOggStreamRate, kFrames);
    Start({{false, "a", oggtest::kInMemory, "a.ogg", 1.0f, 0, 0},
           {false, "b", oggtest::kInMemory, "b.ogg", 1.0f, 0, 1}},
          {ogg, other}, kOggStreamRate);
    const int32_t id = Play(0);
    Run(2048);
    Audio_StopVoice(Audio_FindVoice(id), true);
    Poll();
    EXPECT_FALSE(ChannelOf(0)->active);
    EXPECT_TRUE(Silent(Render(1024)));
    Audio_Tick();
    EXPECT_EQ(Audio_FindVoice(id), nullptr);

    // Four plays fill the four channels, so a fifth sound can get in only by taking over a slot.
    Audio_SetChannelCount(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(Play(0), 0);
    // Each channel is opened first, so the slot taken below is one that is really playing.
    for (int slot = 0; slot < 4; ++slot)
        Poll(slot);
    AudioPlayParams params;
    params.InitPlain(1, 5.0f, false);
    const int32_t taker = Audio_PlaySound(params);
    ASSERT_GT(taker, 0);
    EXPECT_EQ(Audio_FindVoice(taker)->sourceIndex, 0);
    // One poll has to do both: close the channel on the old sound and open it on the new one.
    Poll(0);
    EXPECT_EQ(ChannelOf(0)->sound, Audio_GetSound(1));
    EXPECT_TRUE(ChannelOf(0)->active);
    // The new sound's markers start from its own frame 0.
    EXPECT_EQ(ChannelOf(0)->markers.front().front().position, 0);
}

TEST_F(OggStreams, DecodedWholeSoundsOwnTheirSamples) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<uint8_t> ogg = MakeOgg(channels, kOggStreamRate, kFrames);
        Start({{false, "w", oggtest::kDecodedWhole, "w.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
        const cAudio_Sound* sound = Audio_GetSound(0);
        ASSERT_GT(sound->deviceBuffer, 0);
        int32_t size = 0;
        alGetBufferi(static_cast<uint32_t>(sound->deviceBuffer), AL_SIZE, &size);
        // Size is in bytes, two for each sample: 40000 for mono and 80000 for stereo.
        EXPECT_EQ(size, kFrames * 2 * channels);
        Play(0);
        // Rendered without a poll, since a sound decoded whole plays from its device buffer and
        // needs no streaming channel.
        EXPECT_EQ(Head(Render(kFrames), static_cast<size_t>(kFrames) * 2), AsStereo(Decode(ogg), channels));
        Audio_Quit();
        device.reset();
    }
}

// A whole decode whose growing block memory refuses at each request in turn, the refusal raised as in
// a game: the call ends keeping no block, or gives a device buffer of all the samples.
TEST_F(OggStreams, AWholeDecodeMeetingRefusedMemoryKeepsNoBlock) {
    const std::vector<uint8_t> ogg = MakeOgg(2, kOggStreamRate, 200000);
    Start({{false, "w", oggtest::kDecodedWhole, "w.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    cAudio_Sound* sound = Audio_GetSound(0);
    // The 200000 stereo frames decode to 800000 bytes. The compressed sound has to be under 50000
    // bytes, or the decode could do without growing its block and the refusals would miss that
    // step.
    ASSERT_LT(int64_t{sound->compressedLength} * 16, 200000 * 4); // the block grows on the way
    DebugConsole().SetAvailable(false);
    int32_t buffer = 0;
    heapcountdown::EachRefusal(
        [&] {
            // A raised refusal leaves the call before the assignment is made. Without this reset
            // the check would see the buffer of an earlier run, which has been deleted by then.
            buffer = 0;
            buffer = DecompressOgg(sound);
        },
        [&](const heapcountdown::Run& run) {
            // No buffer is a valid end of a refused run, and then there is nothing to measure or
            // delete.
            if (buffer <= 0) return;
            if (!run.refused) {
                int32_t size = 0;
                alGetBufferi(static_cast<uint32_t>(buffer), AL_SIZE, &size);
                EXPECT_EQ(size, 200000 * 4);
            }
            alBufferOwnData(static_cast<uint32_t>(buffer));
            const uint32_t id = static_cast<uint32_t>(buffer);
            alDeleteBuffers(1, &id);
        },
        heapcountdown::Answer::ScriptError);
}

TEST_F(OggStreams, MoreThanTwoChannelsAreRefusedWholeOrStreamed) {
    const std::vector<uint8_t> ogg = MakeOgg(6, kOggStreamRate, 4000);
    WriteGameFile("six.ogg", ogg);
    const std::string printed = DebugConsoleOutput([&] {
        Start({{false, "w", oggtest::kDecodedWhole, "six.ogg", 1.0f, 0, 0},
               {false, "s", oggtest::kStreamed, "six.ogg", 1.0f, 0, 0}},
              {ogg}, kOggStreamRate);
        // A sound to be decoded whole is refused during Start and is left without a device buffer.
        EXPECT_LE(Audio_GetSound(0)->deviceBuffer, 0);
        // The streamed sound is refused later, when its channel opens at the poll, so the tick
        // after it removes the voice.
        const int32_t id = Play(1);
        Poll();
        Audio_Tick();
        EXPECT_EQ(Audio_FindVoice(id), nullptr);
    });
    EXPECT_NE(printed.find("Ogg sound six.ogg has 6 channels: only mono and stereo sounds play\n"),
              std::string::npos)
        << printed;
    // The channel's report carries the thread index in front, which sets it apart from the message
    // of the whole decode.
    EXPECT_NE(printed.find("Error (thread index 0): Ogg sound six.ogg has 6 channels"), std::string::npos)
        << printed;
}

TEST_F(OggStreams, ABrokenFileEndsOnlyItsOwnVoiceWithTheDecodersMessage) {
    const std::vector<uint8_t> good = MakeOgg(2, kOggStreamRate, kFrames);
    // Keeps the first third of the file: it opens properly and then runs out of data.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 3));
    std::vector<uint8_t> garbage = good;
    // Alters 400 bytes in place from one third on. XOR with a value other than 0 changes each byte
    // it meets, while the file's length and its start stay good.
    for (size_t i = good.size() / 3; i < good.size() / 3 + 400; ++i)
        garbage[i] ^= 0x5A;
    // One repeated byte from start to end, so opening it already fails.
    const std::vector<uint8_t> notVorbis(5000, 0x41);
    Start({{false, "good", oggtest::kInMemory, "good.ogg", 1.0f, 0, 0},
           {false, "bad", oggtest::kInMemory, "bad.ogg", 1.0f, 0, 1},
           {false, "junk", oggtest::kInMemory, "junk.ogg", 1.0f, 0, 2},
           {false, "cut", oggtest::kInMemory, "cut.ogg", 1.0f, 0, 3}},
          {good, notVorbis, garbage, truncated}, kOggStreamRate);
    const int32_t keep = Play(0);
    const int32_t bad = Play(1);
    const int32_t junk = Play(2);
    const int32_t cut = Play(3);
    const std::string printed = DebugConsoleOutput([&] {
        // Twelve rounds of 1024 frames make 12288, fewer than the good sound's 20000. That voice
        // must therefore still be there at the end, while the three others have ended.
        for (int i = 0; i < 12; ++i) {
            for (int slot = 0; slot < 4; ++slot)
                Poll(slot);
            Render(1024);
            Audio_Tick();
        }
    });
    // -132 is vorbisfile's code for data that isn't Vorbis. Index 1 is the slot of the "bad"
    // voice, so the message points at the right channel.
    EXPECT_NE(
        printed.find("Error (thread index 1): ov_open_callbacks returned -132 -> Bitstream/page/packet is "
                     "not Vorbis data.\n"),
        std::string::npos)
        << printed;
    EXPECT_EQ(Audio_FindVoice(bad), nullptr);
    EXPECT_EQ(Audio_FindVoice(cut), nullptr); // played what it had, then ended
    EXPECT_EQ(Audio_FindVoice(junk), nullptr);
    EXPECT_NE(Audio_FindVoice(keep), nullptr);
}

// A loop end in seconds becomes a frame of the stream: 0 (or what floors to 0) stands for its end, an
// end before the stream's start is held just past the loop start, and none reaches past the total.
TEST(OggChannelLoops, OnlyALoopEndOfNoFramesIsTheEndOfTheStream) {
    // A bare channel without a decoder: its state, rate, total and loop start are filled in by
    // hand for the conversion to work on.
    SOggChannel channel;
    channel.state = OGG_OPENED;
    // At rate 1000 a frame is a millisecond, which makes the rows easy to follow: 2 s is frame
    // 2000.
    channel.rate = 1000;
    channel.total = 5000;
    channel.loopStart = 100;
    // 0.0009 s is 0.9 frames, floors to 0 and so means the stream's end, 5000. -0.0005 s floors to
    // -1, and 0.05 s is frame 50, before the loop start at 100: both are held at 101. 9 s would be
    // frame 9000 and is cut to the total. Not a number counts as the end too.
    const struct {
        double seconds;
        int64_t end;
    } rows[] = {{0, 5000}, {0.0009, 5000}, {std::nan(""), 5000}, {-1, 101}, {-0.0005, 101}, {0.05, 101},
                {2, 2000}, {9, 5000}};
    for (const auto& row : rows) {
        channel.SetLoopEndSeconds(row.seconds);
        EXPECT_EQ(channel.loopEnd, row.end) << row.seconds;
    }
    // No decoder was opened, so the channel is marked closed again before it is destroyed.
    channel.state = OGG_CLOSED;
}

TEST_F(OggStreams, MemorySeeksCountFromTheEndAndRefuseOutsideTheData) {
    const std::vector<uint8_t> ogg = MakeOgg(1, kOggStreamRate, 4000);
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    SOggChannel channel;
    channel.sound = Audio_GetSound(0);
    const int64_t length = channel.sound->compressedLength;
    struct Case {
        int64_t offset;
        int whence;
        int answer;
        int64_t at;
    };
    // The rows share one channel and build on each other: 10 from the start, then 5 further on
    // makes 15. The refused seeks come after a seek to the end, so the position must still be the
    // full length after each of them. 7 is none of the three known origins.
    const Case cases[] = {{10, SEEK_SET, 0, 10},
                          {5, SEEK_CUR, 0, 15},
                          {-4, SEEK_END, 0, length - 4},
                          {0, SEEK_END, 0, length},
                          {-1, SEEK_SET, -1, length},
                          {length + 1, SEEK_SET, -1, length},
                          {-length - 1, SEEK_END, -1, length},
                          {3, 7, -1, length}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset * 10 + c.whence);
        // The answers follow fseek: 0 for a seek that was made, -1 for one that was refused.
        EXPECT_EQ(kOggMemoryCallbacks.seek_func(&channel, c.offset, c.whence), c.answer);
        EXPECT_EQ(kOggMemoryCallbacks.tell_func(&channel), c.at);
    }
}

} // namespace

namespace {

TEST_F(OggStreams, StreamsPreferTheSaveAreaAndKeepTheirSlotUntilTheirChannelClosed) {
    const std::vector<uint8_t> stereo = MakeOgg(2, kOggStreamRate, kFrames);
    const std::vector<uint8_t> mono = MakeOgg(1, kOggStreamRate, kFrames);
    Start({{false, "a", oggtest::kInMemory, "a.ogg", 1.0f, 0, 0}}, {mono}, kOggStreamRate);
    WriteGameFile("s.ogg", mono);
    // The save area gets the stereo file and the game's own files the mono one, so the channel
    // count tells which of the two was opened.
    Write(Prefix() / "s.ogg", std::string(stereo.begin(), stereo.end()));
    WriteGameFile("t.ogg", mono);

    const int32_t first = Audio_CreateStream("s.ogg");
    EXPECT_EQ(first, 300000);
    EXPECT_EQ(Audio_GetSoundLength(first), static_cast<float>(kFrames) / kOggStreamRate);
    EXPECT_EQ(Audio_GetSound(first)->channels, 2); // the save area's file
    EXPECT_EQ(Audio_CreateStream("t.ogg"), 300001);
    EXPECT_EQ(DebugConsoleOutput([] { EXPECT_EQ(Audio_CreateStream("none.ogg"), -1); }),
              "audio_create_stream : could not file file 'none.ogg'\n");

    const int32_t id = Play(first);
    EXPECT_EQ(Run(1024), Head(Decode(stereo), 2048));
    EXPECT_EQ(Audio_DestroyStream(first), 1);
    EXPECT_EQ(Audio_GetSound(first), nullptr);
    // The sound can't be reached any more, but its id still counts as existing while the channel
    // reads from it.
    EXPECT_TRUE(Audio_Exists(first));
    Audio_Tick(); // the channel has not closed yet
    // Slot 0 is still held by the destroyed stream and slot 1 by t.ogg, so the new stream gets
    // slot 2. Handing out 300000 here would give a new stream the id of one still being heard.
    EXPECT_EQ(Audio_CreateStream("t.ogg"), 300002);
    Poll();
    EXPECT_TRUE(Silent(Render(1024)));
    Audio_Tick();
    EXPECT_EQ(Audio_FindVoice(id), nullptr);
    EXPECT_FALSE(Audio_Exists(first));
    // Once the poll has closed the channel and the tick has let go of the voice, the lowest slot
    // is free and its id is used again.
    EXPECT_EQ(Audio_CreateStream("t.ogg"), 300000);

    EXPECT_EQ(DebugConsoleOutput([] { EXPECT_EQ(Audio_DestroyStream(12), -1); }),
              "audio_destroy_stream : Invalid stream id: 12\n");
    // 300007 lies among the stream ids but no stream was made there; it is refused as 12 is, which
    // lies outside them.
    EXPECT_EQ(Audio_DestroyStream(300007), -1);
}

// A stream made while memory is refused at each request in turn, answered with null and raised: it is
// listed whole, or the call answers -1 and keeps neither the record nor its texts.
TEST_F(OggStreams, AStreamMeetingRefusedMemoryIsListedWholeOrNotMade) {
    const std::vector<uint8_t> mono = MakeOgg(1, kOggStreamRate, 4000);
    Start({{false, "a", oggtest::kInMemory, "a.ogg", 1.0f, 0, 0}}, {mono}, kOggStreamRate);
    WriteGameFile("t.ogg", mono);
    ASSERT_EQ(Audio_CreateStream("t.ogg"), 300000); // the save area's lookups made once
    // The warm-up stream is dropped, so that the runs start without a table and the first one made
    // gets id 300000.
    g_StreamSounds.Clear();
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t id = 0;
        heapcountdown::EachRefusal(
            [&] {
                // A raised refusal skips the assignment, so -1 has to be in place beforehand to
                // stand for no stream made.
                id = -1;
                id = Audio_CreateStream("t.ogg");
            },
            [&](const heapcountdown::Run& run) {
                if (!run.refused) {
                    EXPECT_EQ(id, 300000);
                    EXPECT_STREQ(Audio_GetSound(id)->path, Audio_GetSound(id)->fileName);
                } else {
                    EXPECT_EQ(id, -1) << "at request " << run.allowed;
                    // Id 300000 is slot 0 of the table, where a half-made record would have been
                    // left.
                    EXPECT_EQ(g_StreamSounds.Get(0), nullptr) << "at request " << run.allowed;
                }
                g_StreamSounds.Clear(); // each run starts without a table
            },
            answer);
    }
}

// Stream ids end below the first voice id: with every one of them taken, no stream is made.
TEST_F(OggStreams, PastTheLastStreamIdNoStreamIsMade) {
    const std::vector<uint8_t> mono = MakeOgg(1, kOggStreamRate, 4000);
    Start({{false, "a", oggtest::kInMemory, "a.ogg", 1.0f, 0, 0}}, {mono}, kOggStreamRate);
    WriteGameFile("t.ogg", mono);
    // Stream ids run from 300000 to 399999, one for each of the 100000 slots.
    ASSERT_TRUE(g_StreamSounds.SetLength(100000));
    for (int64_t slot = 0; slot < 100000; ++slot)
        g_StreamSounds.Set(slot, new cAudio_Sound());
    EXPECT_EQ(DebugConsoleOutput([] { EXPECT_EQ(Audio_CreateStream("t.ogg"), -1); }),
              "audio_create_stream : no stream id is free for 't.ogg'\n");
    // The refused call must not have lengthened the table, as one more slot would give an id past
    // the last stream id.
    EXPECT_EQ(g_StreamSounds.Length(), 100000);
    // With the last slot alone free, the search has to reach the very end of the table: 300000 +
    // 99999 is 399999.
    g_StreamSounds.ClearAt(99999);
    EXPECT_EQ(Audio_CreateStream("t.ogg"), 399999);
    g_StreamSounds.Clear();
}

TEST_F(OggStreams, WithoutItsThreadTheTickPollsEverySixteenMilliseconds) {
    const std::vector<uint8_t> ogg = MakeOgg(2, kOggStreamRate, kFrames);
    Start({{false, "m", oggtest::kInMemory, "m.ogg", 1.0f, 0, 0}}, {ogg}, kOggStreamRate);
    Play(0);
    ThreadOf(0); // made, and polled from the main thread
    EXPECT_TRUE(g_OggAudio.PollsOnMainThread());
    // The clock is in microseconds: at 15 ms the tick must not poll yet, and at 16 ms the poll is
    // due.
    audiotest::g_Now = 15000;
    Audio_Tick();
    EXPECT_EQ(ChannelOf(0)->state, OGG_CLOSED); // not polled yet
    audiotest::g_Now = 16000;
    Audio_PollOggOnMainThread();
    EXPECT_EQ(ChannelOf(0)->state, OGG_PLAYING);
    // That single poll must have queued enough for the first 1024 frames, as nothing polls again
    // before this render.
    EXPECT_EQ(Render(1024), Head(Decode(ogg), 2048));
}

} // namespace
