// Buffer sounds and play queues on the offline device: making them from script buffers (lengths,
// rates, slices and every refusal), playing the buffer's bytes in place, the buffers' in-use count,
// and the playback events of queues as their buffers finish, are given back or the queue is freed.
#include "audio/audio_tick.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/builtins/audio_link.h"
#include "audio/device/al_records.h"
#include "audio/queue/buffer_sound.h"
#include "audio/queue/play_queue.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "builtins/ds/ds_tables.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "support/audio_sound_world.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/posted_maps.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using postedmaps::Numbers;

// Runs buffer sounds and queues on a device that moves only when a test renders, so a buffer's end
// can be placed on an exact frame. Finished buffers become posted maps, which the helpers below
// turn into lists of numbers that can be compared.
class BufferSounds : public audiotest::SoundWorld {
  protected:
    void SetUp() override {
        SoundWorld::SetUp();
        // The builtins are registered only when a lookup fails, so a second test in the same
        // process does not register them again.
        if (Function_FindBuiltin("buffer_delete") < 0) Buffer_InitFunctions();
        if (Function_FindBuiltin("audio_queue_sound") < 0) Audio_RegisterFunctions();
        Start();
    }
    void TearDown() override {
        // Quitting audio first lets go of the buffers before Buffer_FreeAll frees them.
        Audio_Quit();
        postedmaps::Drain();
        Buffer_FreeAll();
        DS_FreeAll();
        SoundWorld::TearDown();
    }

    // A buffer of the kind holding bytes bytes, all used, each sample the value.
    static int32_t S16Buffer(int32_t bytes, int16_t value = 0, int32_t kind = buffer_fixed) {
        const int32_t id = Buffer_Create(bytes, kind, 1);
        IBuffer* buffer = Buffer_GetFromIndex(id);
        // The bound keeps a two-byte copy inside the buffer: with an odd size, the last byte is
        // left unwritten.
        for (int32_t i = 0; i + 1 < bytes; i += 2)
            std::memcpy(buffer->data + i, &value, 2);
        // Writing through data does not move the used size, and lengths are worked out from the
        // used size, not from the allocated one.
        buffer->usedSize = bytes;
        return id;
    }

    static int32_t BufferInfo(int32_t soundId, int32_t param) {
        // The value stays -1 if the device writes nothing. The sound must exist, since the lookup
        // is not checked for null.
        int32_t value = -1;
        alGetBufferi(static_cast<uint32_t>(Audio_GetSound(soundId)->deviceBuffer), param, &value);
        return value;
    }

    // Picks the posted maps that have a queue_id and keeps three of their values. Reading does not
    // remove them, so they are seen again until Drain is called.
    static std::vector<Numbers> PlaybackEvents() {
        return postedmaps::WithKey("queue_id", {"queue_id", "buffer_id", "queue_shutdown"});
    }
    // The buffer here is the script buffer's id, not the id of the buffer sound made from it.
    static Numbers Event(int32_t queue, int32_t buffer, int32_t shutdown) {
        return {{"queue_id", queue}, {"buffer_id", buffer}, {"queue_shutdown", shutdown}};
    }

    // Renders frames and runs one tick: the events that tick posted (then delivered).
    std::vector<Numbers> RenderAndTick(int32_t frames) {
        // With 0 frames only the tick runs. Events posted earlier and not yet drained are returned
        // along with the new ones.
        if (frames > 0) Render(frames);
        Audio_Tick();
        std::vector<Numbers> events = PlaybackEvents();
        postedmaps::Drain();
        return events;
    }
};

TEST_F(BufferSounds, LengthRateAndSliceFollowTheArguments) {
    // 88200 bytes are 44100 mono 16-bit samples, which is one second at 44100 Hz.
    const int32_t data = S16Buffer(88200);
    struct Row {
        int32_t rate, offset, length, channels;
        float seconds;
        int32_t frequency, size;
    };
    // The length follows the rate after it is held, not the one asked for: 88000 bytes are 44000
    // samples, and at 8000 Hz they last 5.5 s. Likewise 44100 samples at 48000 Hz last 0.91875 s.
    const Row rows[] = {
        {44100, 0, 0, 0, 1.0f, 44100, 88200},                   // mono: the whole used size
        {44100, 0, 0, 1, 0.5f, 44100, 88200},                   // stereo: half as long
        {44100, 0, 0, 2, 1.0f, 44100, 88200},                   // audio_3d is mono
        {4000, 0, 88000, 0, 5.5f, 8000, 88000},                 // held to 8000 Hz
        {96000, 0, 0, 0, 0.91875f, 48000, 88200},               // held to 48000 Hz
        {44100, 100, 0, 0, 88100.0f / 2 / 44100, 44100, 88100}, // offset, the rest
    };
    int32_t expectedId = kBufferSoundBase;
    for (const Row& row : rows) {
        const int32_t id =
            Audio_CreateBufferSound(data, buffer_s16, row.rate, row.offset, row.length, row.channels);
        // Nothing is freed between rows, so the ids run on without gaps from kBufferSoundBase.
        ASSERT_EQ(id, expectedId++) << row.rate;
        EXPECT_FLOAT_EQ(Audio_GetSound(id)->length, row.seconds);
        EXPECT_EQ(BufferInfo(id, AL_FREQUENCY), row.frequency);
        EXPECT_EQ(BufferInfo(id, AL_SIZE), row.size);
        EXPECT_EQ(BufferInfo(id, AL_CHANNELS), row.channels == 1 ? 2 : 1);
    }
    // The format is the caller's choice, whatever was written. Read as one byte per sample, 48000
    // bytes are 48000 frames, one second at the held rate.
    const int32_t high = Audio_CreateBufferSound(data, buffer_u8, 96000, 0, 48000, 0);
    EXPECT_EQ(BufferInfo(high, AL_FREQUENCY), 48000);
    EXPECT_EQ(BufferInfo(high, AL_BITS), 8);
    EXPECT_FLOAT_EQ(Audio_GetSound(high)->length, 1.0f);
    EXPECT_EQ(Buffer_GetFromIndex(data)->users, 7) << "one count per buffer sound";
}

TEST_F(BufferSounds, EachRefusalInOrderWithItsText) {
    const int32_t data = S16Buffer(1000);
    const int32_t empty = Buffer_Create(100, buffer_fixed, 1);
    const int32_t grow = S16Buffer(100, 0, buffer_grow);
    struct Row {
        int32_t buffer, type, offset, length, channels;
        std::string error;   // the script error, or ""
        std::string printed; // the console line, or ""
    };
    // Early rows are wrong in several ways at once, which pins the order of the checks: format,
    // id, kind, emptiness, channels, then range. Channels 7, for instance, is not complained of
    // until the buffer itself is accepted. In the range rows 900 + 101 passes the end at 1000,
    // while offset 999 is in range but leaves one byte, half a 16-bit sample, which the device
    // refuses.
    const Row rows[] = {
        {99, 2, 0, 0, 7, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", ""},
        {99, 4, 0, 0, 7, "", "audio_create_buffer_sound: Invalid buffer id: 99\n"},
        {grow, 4, 0, 0, 7, "", "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, 4, 0, 0, 7, "",
         "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) + " is empty\n"},
        {data, 4, 0, 0, 7,
         "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", ""},
        {data, 4, 900, 101, 0, "",
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 101\n"},
        {data, 4, 1001, 0, 0, "", "offset 1001 length 0"},
        {data, 4, 999, 0, 0, "", "can't create buffer from this data - please check the parameters\n"},
    };
    for (const Row& row : rows) {
        // Starts at 0 so that a -1 below can only have come from the call.
        int32_t id = 0;
        std::string error;
        const std::string printed = DebugConsoleOutput([&] {
            error = testvalues::ErrorOf([&] {
                id = Audio_CreateBufferSound(row.buffer, row.type, 44100, row.offset, row.length,
                                             row.channels);
            });
        });
        EXPECT_EQ(error, row.error) << row.buffer << " " << row.offset;
        // A raised script error leaves the call before id is assigned, so the result is checked
        // only for refusals that print.
        if (error.empty()) {
            EXPECT_EQ(id, -1);
        }
        // An empty phrase is found in any text, so rows that expect a script error do not check
        // the console.
        EXPECT_NE(printed.find(row.printed), std::string::npos) << printed;
    }
    EXPECT_EQ(Buffer_GetFromIndex(data)->users, 0);
    EXPECT_EQ(Audio_GetSound(kBufferSoundBase), nullptr) << "a refused device buffer empties the entry";
}

TEST_F(BufferSounds, TheBufferIsPlayedInPlaceAndHeldWhileInUse) {
    const int32_t data = S16Buffer(9600, 0);
    const int32_t id = Audio_CreateBufferSound(data, buffer_s16, 48000, 0, 0, 0);
    IBuffer* buffer = Buffer_GetFromIndex(data);
    // The samples are written after the sound was made from silence. A sound that had copied the
    // bytes would still play zeros.
    for (int32_t i = 0; i < 9600; i += 2) {
        const int16_t loud = 16384;
        std::memcpy(buffer->data + i, &loud, 2);
    }
    Play(id);
    const std::vector<float> block = Render(64);
    // 16384 / 32768 is 0.5, heard at the 0.7071 this mono sound is played with.
    EXPECT_FLOAT_EQ(block[10], 0.70710677f * 0.5f) << "bytes written after creation are heard";

    // The buffer sound holds one count, and while it does, delete and resize raise a script error
    // instead of pulling the bytes from under the voice.
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("buffer_delete", Reals({double(data)})); }),
              "Cannot delete buffer, it's in use by 1 others");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("buffer_resize", Reals({double(data), 100000}));
              }),
              "Cannot resize buffer, it's in use by 1 others");
    // The same guard sits below the builtins, where it answers false without raising and leaves
    // the size alone.
    EXPECT_FALSE(buffer->Reallocate(100000));
    EXPECT_EQ(buffer->size, 9600);

    // Freeing stops the voice and gives the count back. The second call finds no sound and answers
    // 0.
    EXPECT_EQ(CallBuiltinNumber("audio_free_buffer_sound", Reals({double(id)})), 1);
    EXPECT_EQ(CallBuiltinNumber("audio_free_buffer_sound", Reals({double(id)})), 0);
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_EQ(buffer->users, 0);
    // One release too many prints a line and leaves the count at 0, so the buffer does not look in
    // use or go negative.
    const std::string printed = DebugConsoleOutput([&] { Audio_ReleaseBufferRef(buffer); });
    EXPECT_EQ(printed, "Decrementing buffer ref count to less than zero\n");
    EXPECT_EQ(buffer->users, 0) << "the count stops at 0";
    // With the count at 0 the delete goes through, and the buffer pointer held above must not be
    // used from here on.
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("buffer_delete", Reals({double(data)})); }), "");
    EXPECT_EQ(Buffer_GetFromIndex(data), nullptr);
}

TEST_F(BufferSounds, ASliceStartingAtAnOddByteIsReadAsItLies) {
    // Samples 0x4000 read from byte 1 on are 0x0040 each.
    const int32_t data = S16Buffer(4802, 0x4000);
    // 1 + 4800 ends at byte 4801, inside the 4802 used. The bytes lie as 00 40 00 40, so pairs
    // taken from byte 1 read 40 00, which is 64. Had the offset been rounded to an even byte,
    // 16384 would be heard instead.
    const int32_t id = Audio_CreateBufferSound(data, buffer_s16, 48000, 1, 4800, 0);
    ASSERT_GE(id, 0);
    Play(id);
    const std::vector<float> block = Render(64);
    EXPECT_FLOAT_EQ(block[10], 0.70710677f * 64.0f / 32768.0f);
}

TEST_F(BufferSounds, QueuedBuffersReportOneEventEachAtTheTickAfterTheyEnd) {
    std::string printed;
    int32_t queue = -1;
    printed = DebugConsoleOutput([&] { queue = Audio_CreatePlayQueue(buffer_s16, 48000, 0); });
    ASSERT_EQ(queue, kPlayQueueBase);
    EXPECT_EQ(printed, "create queue 200000\n");
    // Three buffers of 2400 frames each.
    const int32_t a = S16Buffer(4800, 100), b = S16Buffer(4800, 200), c = S16Buffer(4800, 300);
    // The first queueing takes a voice for the queue, and later ones must come back with the same
    // one.
    const int32_t voice = Audio_QueueBufferSound(queue, a, 0, 0);
    EXPECT_GT(voice, kVoiceIdBase);
    EXPECT_EQ(Audio_QueueBufferSound(queue, b, 0, 0), voice);
    EXPECT_FALSE(Audio_IsPlaying(queue)) << "queueing does not start the voice";
    // The voice has not started, so 4800 rendered frames use up nothing and no event is due.
    EXPECT_TRUE(RenderAndTick(4800).empty());
    const int32_t playing = Play(queue);
    // The voice records are compared, not the ids, as Play may give the voice a new id. Later
    // queueing answers with that id.
    EXPECT_EQ(Audio_FindVoice(playing), Audio_FindVoiceBySound(queue)) << "the queue's own voice starts";
    EXPECT_TRUE(Audio_IsPlaying(queue));
    // One frame short of a's 2400 nothing is reported. The next frame completes it, and the tick
    // after that posts the event.
    EXPECT_TRUE(RenderAndTick(2399).empty());
    EXPECT_EQ(RenderAndTick(1), (std::vector<Numbers>{Event(queue, a, 0)}));
    EXPECT_EQ(Buffer_GetFromIndex(a)->users, 0) << "a finished buffer is given back";
    // a took the first buffer sound id, so this one is b's. Freeing is refused with 0 while it is
    // queued, and its buffer keeps its count.
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase + 1), 0) << "b is still queued";
    EXPECT_EQ(Buffer_GetFromIndex(b)->users, 1);
    // b is playing by now, and c joins behind it without a gap: b ends 2400 frames after a, and c
    // 2400 after b.
    EXPECT_EQ(Audio_QueueBufferSound(queue, c, 0, 0), playing) << "queued while playing";
    EXPECT_EQ(RenderAndTick(2400), (std::vector<Numbers>{Event(queue, b, 0)}));
    EXPECT_EQ(RenderAndTick(2400), (std::vector<Numbers>{Event(queue, c, 0)}));
    EXPECT_FALSE(Audio_IsPlaying(queue));
    // A queue that has run dry reports nothing more, however long it is rendered.
    EXPECT_TRUE(RenderAndTick(2400).empty());

    // Two at once between ticks: oldest first.
    Audio_QueueBufferSound(queue, a, 0, 0);
    Audio_QueueBufferSound(queue, b, 0, 0);
    Play(queue);
    // Both buffers end within one render, so a single tick has to post both events and keep the
    // order of queueing.
    EXPECT_EQ(RenderAndTick(4800), (std::vector<Numbers>{Event(queue, a, 0), Event(queue, b, 0)}));
}

TEST_F(BufferSounds, GivenBackBuffersCarryTheShutDownMark) {
    const int32_t queue = Audio_CreatePlayQueue(buffer_u8, 48000, 0);
    // In an 8-bit queue 2400 bytes are 2400 frames, so the render below finishes a exactly.
    const int32_t a = S16Buffer(2400), b = S16Buffer(2400), c = S16Buffer(2400);
    Audio_QueueBufferSound(queue, a, 0, 0);
    Audio_QueueBufferSound(queue, b, 0, 0);
    Audio_QueueBufferSound(queue, c, 0, 0);
    Play(queue);
    Render(2400);
    // The tick is called directly because RenderAndTick would drain a's event, which is to be
    // compared together with those of the free.
    Audio_Tick();
    EXPECT_EQ(CallBuiltinNumber("audio_free_play_queue", Reals({double(queue)})), 1);
    EXPECT_EQ(PlaybackEvents(),
              (std::vector<Numbers>{Event(queue, a, 0), Event(queue, b, 1), Event(queue, c, 1)}))
        << "the played buffer was reported by the tick; the two still queued are given back";
    postedmaps::Drain();
    EXPECT_EQ(Audio_GetSound(queue), nullptr);
    // Neither a queue already freed nor an id that is no queue is an error: both answer 0.
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
    EXPECT_EQ(Audio_FreePlayQueue(1), 0);
    for (int32_t id : {a, b, c})
        EXPECT_EQ(Buffer_GetFromIndex(id)->users, 0);

    // A queue voice stopped hard gives its buffers back as it is released.
    const int32_t again = Audio_CreatePlayQueue(buffer_u8, 48000, 0);
    EXPECT_EQ(again, queue) << "the emptied slot is reused";
    const int32_t voice = Audio_QueueBufferSound(again, a, 0, 0);
    Audio_QueueBufferSound(again, b, 0, 0);
    // Neither buffer has played, so both events carry the mark although the queue itself still
    // exists.
    Audio_StopVoice(Audio_FindVoiceBySound(again), true);
    EXPECT_GT(voice, 0);
    EXPECT_EQ(PlaybackEvents(), (std::vector<Numbers>{Event(again, a, 1), Event(again, b, 1)}));
}

// A queue freed with three buffers queued, its memory refused at each request in turn, answered with null
// and raised: every buffer is given back with its event, or none is and the queue stays as it was.
TEST_F(BufferSounds, AFreeRefusedMemoryGivesBackEveryBufferOrNone) {
    const int32_t a = S16Buffer(2400), b = S16Buffer(2400), c = S16Buffer(2400);
    int32_t queue = -1;
    // Each run needs a fresh queue with the same three buffers, so every path of the check has to
    // leave their counts at 0.
    const auto prepare = [&] {
        queue = Audio_CreatePlayQueue(buffer_s16, 48000, 0);
        for (const int32_t id : {a, b, c})
            Audio_QueueBufferSound(queue, id, 0, 0);
    };
    prepare(); // the tables' room, kept
    Audio_FreePlayQueue(queue);
    postedmaps::Drain();
    // Callers meet a refusal either as a null result or as a raised error, and the free has to
    // stay whole under both.
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t answered = 0;
        heapcountdown::EachRefusalFrom(
            prepare, [&] { answered = Audio_FreePlayQueue(queue); },
            [&](const heapcountdown::Run& run) {
                const std::vector<Numbers> events = PlaybackEvents();
                // An answer of 1 allows just one outcome, whether or not a request was refused on
                // the way: three events, in order, and no queue left.
                if (answered == 1) {
                    EXPECT_EQ(events, (std::vector<Numbers>{Event(queue, a, 1), Event(queue, b, 1),
                                                            Event(queue, c, 1)}))
                        << "at request " << run.allowed;
                    EXPECT_EQ(Audio_GetSound(queue), nullptr);
                } else {
                    EXPECT_TRUE(run.refused);
                    // A call that returns must answer -1. One that raised has assigned nothing, so
                    // its answer is not judged.
                    if (run.ending == heapcountdown::Ending::Completed) {
                        EXPECT_EQ(answered, -1) << "at request " << run.allowed;
                    }
                    EXPECT_TRUE(events.empty()) << "at request " << run.allowed;
                    for (const int32_t id : {a, b, c})
                        EXPECT_EQ(Buffer_GetFromIndex(id)->users, 1) << "at request " << run.allowed;
                    // Freeing again with memory at hand shows that the failed try had taken
                    // nothing apart. It also clears the queue away for the next run.
                    EXPECT_EQ(Audio_FreePlayQueue(queue), 1) << "the queue is still there, whole";
                    EXPECT_EQ(PlaybackEvents().size(), 3u);
                }
                for (const int32_t id : {a, b, c})
                    EXPECT_EQ(Buffer_GetFromIndex(id)->users, 0);
                postedmaps::Drain();
                // Reset so that a run that raises is not judged by the answer of the run before
                // it.
                answered = 0;
            },
            answer);
    }
}

TEST_F(BufferSounds, AQueueFindsANewVoiceAfterTheVoiceTableIsRebuilt) {
    const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 48000, 0);
    const int32_t a = S16Buffer(2400), b = S16Buffer(2400);
    Audio_QueueBufferSound(queue, a, 0, 0);
    // Setting the channel count rebuilds the voice table, so the queue's voice stops and a comes
    // back marked as shut down, though it never played.
    Audio_SetChannelCount(8);
    EXPECT_EQ(PlaybackEvents(), (std::vector<Numbers>{Event(queue, a, 1)}))
        << "given back as its voice stopped";
    // The queue outlives its voice, and this queueing has to find it another one.
    EXPECT_GT(Audio_QueueBufferSound(queue, b, 0, 0), 0);
    Play(queue);
    // b is 2400 bytes, 1200 frames, so it ends within this render. a's event was read above but
    // not drained, which makes two.
    EXPECT_EQ(RenderAndTick(1200).size(), 2u) << "a's event, then b's";
}

TEST_F(BufferSounds, QueueRefusals) {
    const int32_t data = S16Buffer(2400);
    std::string printed =
        DebugConsoleOutput([&] { EXPECT_EQ(Audio_QueueBufferSound(100000, data, 0, 0), -1); });
    EXPECT_EQ(printed, "audio_queue_buffer_sound: Invalid queue id: 100000\n");
    // Bad channels or a bad format raise a script error, while an unknown queue or buffer prints a
    // line and answers -1.
    EXPECT_EQ(testvalues::ErrorOf([] { Audio_CreatePlayQueue(buffer_s16, 48000, 3); }),
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(testvalues::ErrorOf([] { Audio_CreatePlayQueue(buffer_f32, 48000, 0); }),
              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 500, 0);
    // A queue's rate is held to at least 1000 Hz, a lower floor than the 8000 Hz of a buffer
    // sound.
    EXPECT_EQ(Audio_GetSound(queue)->sampleRate, 1000);
    // Making the buffer sound fails first and gives -1, and that is the id this message names. The
    // text is searched, not compared, as other lines may be printed too.
    printed = DebugConsoleOutput([&] { EXPECT_EQ(Audio_QueueBufferSound(queue, 77, 0, 0), -1); });
    EXPECT_NE(printed.find("audio_queue_buffer_sound: Invalid buffer sound id: -1\n"), std::string::npos);

    // Every voice busy at a higher priority: the buffer sound just made is freed again.
    for (int32_t i = 0; i < Audio_GetSourceCount(); ++i)
        Play(0, 100.0f, true);
    // The buffer sound is made before a voice is looked for, so a failed search must undo it: the
    // buffer's count returns to 0 and the entry is empty.
    printed = DebugConsoleOutput([&] { EXPECT_EQ(Audio_QueueBufferSound(queue, data, 0, 0), -1); });
    EXPECT_EQ(printed, "audio_queue_buffer_sound: Failed to find free voice\n");
    EXPECT_EQ(Buffer_GetFromIndex(data)->users, 0);
    EXPECT_EQ(Audio_GetSound(kBufferSoundBase), nullptr);
}

// A buffer queued on a queue without a voice, its memory refused at each request in turn, answered with
// null and raised: the buffer sound is queued whole, or not made and its buffer not held.
TEST_F(BufferSounds, AQueueingRefusedMemoryKeepsNoBufferSound) {
    // Making and queueing are one call here, so a refusal can fall before or after the buffer
    // sound exists.
    const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 48000, 0);
    const int32_t data = S16Buffer(2400);
    Audio_FreeBufferSound(Audio_CreateBufferSound(data, buffer_s16, 48000, 0, 0, 0)); // the table's room
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        Audio_SetChannelCount(8); // no voice yet: the queueing makes one
        int64_t held = 0;
        int32_t voice = -1;
        heapcountdown::EachRefusalFrom(
            [&] { held = MemoryManager_ThreadBlocksHeld(); },
            [&] { voice = Audio_QueueBufferSound(queue, data, 0, 0); },
            [&](const heapcountdown::Run& run) -> int64_t {
                // With no request refused the queueing must succeed. The blocks it keeps are
                // handed to the helper so that they do not count as leaked.
                if (!run.refused) {
                    EXPECT_GT(voice, 0);
                    EXPECT_EQ(Buffer_GetFromIndex(data)->users, 1);
                    // What a whole queueing keeps (the buffer sound, the voice) is not counted.
                    return MemoryManager_ThreadBlocksHeld() - held;
                }
                // Whichever request was refused, the entry is empty, the buffer is not held and no
                // block may be kept.
                EXPECT_EQ(Audio_GetSound(kBufferSoundBase), nullptr) << "at request " << run.allowed;
                EXPECT_EQ(Buffer_GetFromIndex(data)->users, 0) << "at request " << run.allowed;
                return 0;
            },
            answer);
        // The run that succeeded left the buffer queued. A hard stop gives it back, so the second
        // kind of answer starts from a count of 0.
        Audio_StopVoice(Audio_FindVoiceBySound(queue), true);
        postedmaps::Drain();
    }
}

// A play whose gain is a struct that frees the buffer sound it names as it converts: the play reads
// every argument before it finds the sound, so it finds none and plays nothing.
TEST_F(BufferSounds, APlayWhoseGainFreesItsBufferSoundFindsNoSound) {
    // audio_play_sound_on names this emitter, id 0, as its first argument.
    ASSERT_EQ(Audio_CreateEmitter(), 0);
    const int32_t data = S16Buffer(4800);
    // sound and gain are places in the argument list. The sound comes before the gain in each row,
    // so inserting the gain does not shift it.
    struct Row {
        const char* name;
        std::vector<double> numbers; // the sound's place holds -1 until the sound is made
        size_t sound, gain;
    };
    const Row rows[] = {{"audio_play_sound", {-1, 0, 0}, 0, 3},
                        {"audio_play_sound_on", {0, -1, 0, 0}, 1, 4},
                        {"audio_play_sound_at", {-1, 0, 0, 0, 1, 100, 1, 0, 0}, 0, 9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t id = Audio_CreateBufferSound(data, buffer_s16, 48000, 0, 0, 0);
        ASSERT_GE(id, kBufferSoundBase);
        std::vector<RValue> args = Reals(row.numbers);
        args[row.sound] = testvalues::Real(id);
        // The struct frees the sound when it is converted to a number. If the play had looked the
        // sound up before converting its gain, it would go on with a record that is gone.
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(row.gain),
                    testvalues::ConvertingStruct([id] { Audio_FreeBufferSound(id); }));
        const std::string printed =
            DebugConsoleOutput([&] { EXPECT_EQ(CallBuiltinNumber(row.name, args), -1.0); });
        // The message names the id that was valid when the call began, which shows the lookup came
        // after the conversion.
        EXPECT_EQ(printed, "Error: No sound found for asset index " + std::to_string(id) + "\n");
        EXPECT_EQ(Audio_GetSound(id), nullptr);
        // The struct belongs to the test and has to be freed here; the other arguments are plain
        // numbers.
        RValue_Free(&args[row.gain]);
    }
    // No voice may be left behind that still plays a freed sound.
    EXPECT_EQ(Audio_FindVoiceBySound(kBufferSoundBase), nullptr);
}

} // namespace
