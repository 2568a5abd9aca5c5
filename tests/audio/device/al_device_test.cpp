// The device layer's contract: what each call refuses (error left, state unchanged), the clamps it
// applies, and the buffer and source bookkeeping around them.
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "support/audio_world.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using audiotest::AudioWorld;

// The fixture's source holds one mono 16-bit buffer of 200 frames at 1000 Hz, so a frame lasts
// 0.001 s and seconds convert to frames by eye: 0.05 s is frame 50. The source has never been
// played when a test starts.
class DeviceLayer : public AudioWorld {
  protected:
    // The base set-up has to run first, because NewBuffer and NewSource work in the context it
    // provides.
    void SetUp() override {
        AudioWorld::SetUp();
        samples.assign(200, 0);
        buffer = NewBuffer(samples, AL_FORMAT_MONO16, 1000);
        source = NewSource();
        alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
    }

    // A refused query leaves its output untouched, so the odd starting value makes a refusal fail
    // the comparison instead of passing as a plausible 0. Any error it raises stays pending for
    // the test to read.
    float GetF(int32_t param) {
        float value = -12345.0f;
        alGetSourcef(source, param, &value);
        return value;
    }
    int32_t GetI(int32_t param) {
        int32_t value = -12345;
        alGetSourcei(source, param, &value);
        return value;
    }

    // Kept as a member so that the upload cases can pass the same 400 bytes again; each asks for 8
    // bytes or fewer.
    std::vector<int16_t> samples;
    uint32_t buffer = 0;
    uint32_t source = 0;
};

// One row of the refusal table. The ids arrive as arguments, so a row captures only the odd values
// or sample data it needs, and error is what alGetError must return straight after the call.
struct Refusal {
    std::string name;
    std::function<void(uint32_t source, uint32_t buffer)> call;
    int32_t error;
};

// A group's load thread, the streaming threads and the mixer call the layer beside the main thread:
// each reads back its own refusals only.
TEST_F(DeviceLayer, EachThreadReadsOnlyItsOwnErrors) {
    // Left pending on the main thread while the other thread runs.
    alSourcef(source, AL_GAIN, -1.0f);
    int32_t before = -1, own = -1;
    std::thread([&] {
        // Has to be read before this thread makes a mistake of its own; a shared error slot would
        // show the main thread's AL_INVALID_VALUE here.
        before = alGetError();
        alSourcei(source, AL_PITCH, 1);
        own = alGetError();
        alSourcei(source, AL_PITCH, 1); // left unread when the thread ends
    }).join();
    EXPECT_EQ(before, AL_NO_ERROR);
    EXPECT_EQ(own, AL_INVALID_ENUM);
    // The main thread still finds the error of its negative gain, not the AL_INVALID_ENUM the
    // other thread left unread. Reading clears it, so the second read is empty.
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Every refused call leaves its error, and the source and buffer exactly as they were.
TEST_F(DeviceLayer, RefusedCallsLeaveTheirErrorAndChangeNothing) {
    // NaN compares false with every bound, so a check written only as "below the minimum or above
    // the maximum" would let it through. That is why it has rows apart from the infinities.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows separate two kinds of refusal for source parameters. AL_LOOPING given to the float
    // call is AL_INVALID_ENUM, as that call doesn't take the parameter, while AL_LOOPING set to 2
    // through the integer call is AL_INVALID_VALUE: right parameter, value out of range.
    const std::vector<Refusal> refusals = {
        {"gain -1", [](uint32_t s, uint32_t) { alSourcef(s, AL_GAIN, -1.0f); }, AL_INVALID_VALUE},
        {"gain NaN", [&](uint32_t s, uint32_t) { alSourcef(s, AL_GAIN, nan); }, AL_INVALID_VALUE},
        {"gain infinity", [&](uint32_t s, uint32_t) { alSourcef(s, AL_GAIN, inf); }, AL_INVALID_VALUE},
        {"pitch NaN", [&](uint32_t s, uint32_t) { alSourcef(s, AL_PITCH, nan); }, AL_INVALID_VALUE},
        {"max distance infinity", [&](uint32_t s, uint32_t) { alSourcef(s, AL_MAX_DISTANCE, inf); },
         AL_INVALID_VALUE},
        {"sample offset NaN", [&](uint32_t s, uint32_t) { alSourcef(s, AL_SAMPLE_OFFSET, nan); },
         AL_INVALID_VALUE},
        {"seconds offset -infinity", [&](uint32_t s, uint32_t) { alSourcef(s, AL_SEC_OFFSET, -inf); },
         AL_INVALID_VALUE},
        {"cone angle 361", [](uint32_t s, uint32_t) { alSourcef(s, AL_CONE_INNER_ANGLE, 361.0f); },
         AL_INVALID_VALUE},
        {"max gain 1.5", [](uint32_t s, uint32_t) { alSourcef(s, AL_MAX_GAIN, 1.5f); }, AL_INVALID_VALUE},
        {"doppler 2", [](uint32_t s, uint32_t) { alSourcef(s, AL_DOPPLER_FACTOR, 2.0f); }, AL_INVALID_VALUE},
        {"unknown float", [](uint32_t s, uint32_t) { alSourcef(s, AL_LOOPING, 1.0f); }, AL_INVALID_ENUM},
        {"position NaN", [&](uint32_t s, uint32_t) { alSource3f(s, AL_POSITION, 0.0f, nan, 0.0f); },
         AL_INVALID_VALUE},
        {"velocity infinity", [&](uint32_t s, uint32_t) { alSource3f(s, AL_VELOCITY, inf, 0.0f, 0.0f); },
         AL_INVALID_VALUE},
        {"vector of gain", [](uint32_t s, uint32_t) { alSource3f(s, AL_GAIN, 1.0f, 1.0f, 1.0f); },
         AL_INVALID_ENUM},
        {"looping 2", [](uint32_t s, uint32_t) { alSourcei(s, AL_LOOPING, 2); }, AL_INVALID_VALUE},
        {"unknown integer", [](uint32_t s, uint32_t) { alSourcei(s, AL_PITCH, 1); }, AL_INVALID_ENUM},
        {"unqueue past processed",
         [](uint32_t s, uint32_t) {
             // The source has not played, so no buffer counts as processed and asking for even one
             // is too many.
             uint32_t ids[1];
             alSourceUnqueueBuffers(s, 1, ids);
         },
         AL_INVALID_VALUE},
        {"loop point of another parameter",
         [](uint32_t s, uint32_t) { alSourceSetLoopPoint(s, AL_GAIN, 0.1); }, AL_INVALID_ENUM},
        {"loop point NaN",
         [](uint32_t s, uint32_t) { alSourceSetLoopPoint(s, AL_LOOP_END_SECONDS, std::nan("")); },
         AL_INVALID_VALUE},
        {"3 bytes of mono 16",
         [&](uint32_t, uint32_t b) { alBufferData(b, AL_FORMAT_MONO16, samples.data(), 3, 1000); },
         AL_INVALID_VALUE},
        {"quad upload",
         [&](uint32_t, uint32_t b) { alBufferData(b, AL_FORMAT_QUAD16, samples.data(), 8, 1000); },
         AL_INVALID_ENUM},
        {"frequency 0",
         [&](uint32_t, uint32_t b) { alBufferData(b, AL_FORMAT_MONO16, samples.data(), 8, 0); },
         AL_INVALID_VALUE},
        {"frequency 192001",
         [&](uint32_t, uint32_t b) { alBufferData(b, AL_FORMAT_MONO16, samples.data(), 8, 192001); },
         AL_INVALID_VALUE},
        {"no data", [](uint32_t, uint32_t b) { alBufferData(b, AL_FORMAT_MONO16, nullptr, 8, 1000); },
         AL_INVALID_VALUE},
        {"data of buffer 0",
         [&](uint32_t, uint32_t) { alBufferData(0, AL_FORMAT_MONO16, samples.data(), 8, 1000); },
         AL_INVALID_VALUE},
        {"delete a buffer a source plays", [](uint32_t, uint32_t b) { alDeleteBuffers(1, &b); },
         AL_INVALID_VALUE},
        {"listener gain -1", [](uint32_t, uint32_t) { alListenerf(AL_GAIN, -1.0f); }, AL_INVALID_VALUE},
        {"listener position NaN", [&](uint32_t, uint32_t) { alListener3f(AL_POSITION, nan, 0.0f, 0.0f); },
         AL_INVALID_VALUE},
        {"listener orientation infinity",
         [&](uint32_t, uint32_t) {
             // The first three values are the forward vector and the last three the up vector. The
             // infinity sits in the up vector, so checking the forward half alone would miss it.
             const float values[6] = {0.0f, 0.0f, -1.0f, 0.0f, inf, 0.0f};
             alListenerfv(AL_ORIENTATION, values);
         },
         AL_INVALID_VALUE},
        {"distance model 0xD009", [](uint32_t, uint32_t) { alDistanceModel(0xD009); }, AL_INVALID_VALUE},
    };
    // Moves the offset off zero. With the default of 0, a refused call that reset the offset would
    // go unnoticed.
    alSourcef(source, AL_SAMPLE_OFFSET, 50.0f);
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Copied by value, since the record looked up after the call is the live one; a reference
        // taken here would compare the record with itself.
        const ALsource_struct before = *Source(source);
        const ALbuffer_struct bufferBefore = *AL_FindBuffer(context, buffer);
        // The context is read through a pointer, so the two listener values have to be copied out
        // before the call.
        const ALCcontext_struct* listener = context;
        const float listenerGain = listener->listenerGain;
        const float listenerX = listener->listenerPosition[0];
        refusal.call(source, buffer);
        EXPECT_EQ(alGetError(), refusal.error);
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the error is read once";
        // Stops the test before the buffer record is dereferenced below, which matters for the row
        // that tries to delete the buffer.
        ASSERT_NE(AL_FindBuffer(context, buffer), nullptr);
        const ALsource_struct& after = *Source(source);
        EXPECT_EQ(after.gain, before.gain);
        EXPECT_EQ(after.pitch, before.pitch);
        EXPECT_EQ(after.maxDistance, before.maxDistance);
        EXPECT_EQ(after.sampleOffset, before.sampleOffset);
        // The compared components are the ones the bad rows aim at: the NaN goes into position[1]
        // and the infinity into velocity[0]. The listener's NaN likewise goes into
        // listenerPosition[0].
        EXPECT_EQ(after.position[1], before.position[1]);
        EXPECT_EQ(after.velocity[0], before.velocity[0]);
        EXPECT_EQ(after.looping, before.looping);
        EXPECT_EQ(after.current, before.current);
        EXPECT_EQ(after.buffersQueued, before.buffersQueued);
        const ALbuffer_struct& bufferAfter = *AL_FindBuffer(context, buffer);
        // Comparing the data pointer and the length shows that a refused upload did not replace
        // the old samples before it noticed the bad argument.
        EXPECT_EQ(bufferAfter.data, bufferBefore.data);
        EXPECT_EQ(bufferAfter.length, bufferBefore.length);
        EXPECT_EQ(bufferAfter.loopEnd, bufferBefore.loopEnd);
        EXPECT_EQ(bufferAfter.frequency, bufferBefore.frequency);
        EXPECT_EQ(listener->listenerGain, listenerGain);
        EXPECT_EQ(listener->listenerPosition[0], listenerX);
    }
}

TEST_F(DeviceLayer, PitchZeroIsRaisedAndOffsetsStopAtTheLength) {
    // Zero is accepted and raised to the smallest pitch instead of being refused like NaN.
    alSourcef(source, AL_PITCH, 0.0f);
    EXPECT_EQ(GetF(AL_PITCH), 0.001f);
    // The clamp stops at the length itself, 200, which is one past the last frame, 199.
    alSourcef(source, AL_SAMPLE_OFFSET, 5000.0f);
    EXPECT_EQ(Source(source)->sampleOffset, 200u);
    // 1e30 s at 1000 Hz is 1e33 frames, far beyond uint32_t. Converting such a float to an integer
    // is undefined in C++, so the limit has to be applied before the conversion.
    alSourcef(source, AL_SEC_OFFSET, 1e30f);
    EXPECT_EQ(Source(source)->sampleOffset, 200u);
    // 0.05 s x 1000 Hz = frame 50. The record holds it at once, although the query below still
    // answers 0.
    alSourcef(source, AL_SEC_OFFSET, 0.05f);
    EXPECT_EQ(Source(source)->sampleOffset, 50u);
    EXPECT_EQ(GetI(AL_SAMPLE_OFFSET), 0) << "reads 0 while not playing";
    // Pausing a source that never played is enough to make its stored offset readable, in frames
    // and in seconds (50 / 1000).
    alSourcePause(source);
    EXPECT_EQ(GetI(AL_SAMPLE_OFFSET), 50);
    EXPECT_FLOAT_EQ(GetF(AL_SEC_OFFSET), 0.05f);

    const uint32_t loose = NewSource();
    alSourcef(loose, AL_SAMPLE_OFFSET, 10.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "without a buffer the offset is ignored, not refused";
    EXPECT_EQ(Source(loose)->sampleOffset, 0u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(DeviceLayer, BufferPropertyOnlyWhileStoppedOrInitial) {
    // A playing source refuses any change of its buffer, even to 0. SetUp could attach one because
    // the source was still in its initial state.
    alSourcePlay(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // The fixture's buffer is the first made in its context, so its id is 1, and the refused
    // change left it attached.
    EXPECT_EQ(GetI(AL_BUFFER), 1);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 999);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "an unknown buffer id leaves the source without one";
    EXPECT_EQ(GetI(AL_BUFFER), 0);
    EXPECT_EQ(GetI(AL_BUFFERS_PROCESSED), 0);
}

TEST_F(DeviceLayer, QueriesReportMissingSourcesAndOutputs) {
    float value = 7.0f;
    // Three refusals with three different errors: no such source, no place to write the answer,
    // and a parameter the float query doesn't offer. Each error is read before the next call so
    // that none can stand in for another.
    EXPECT_FALSE(alGetSourcef(999, AL_GAIN, &value));
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    EXPECT_FALSE(alGetSourcef(source, AL_GAIN, nullptr));
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_FALSE(alGetSourcef(source, AL_SOURCE_STATE, &value));
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // None of the three refused queries wrote to the output.
    EXPECT_EQ(value, 7.0f);
    int32_t bits = 0;
    EXPECT_TRUE(alGetBufferi(buffer, AL_BITS, &bits));
    EXPECT_EQ(bits, 16);
    EXPECT_FALSE(alGetBufferi(999, AL_BITS, &bits));
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    // The type reads as undetermined although SetUp attached a buffer through AL_BUFFER.
    EXPECT_EQ(GetI(AL_SOURCE_TYPE), AL_UNDETERMINED);
    // A float can't hold 2147483647 exactly; the nearest value, 2147483648, doesn't fit int32_t.
    // The integer query answers with the largest int32_t for the untouched distance.
    EXPECT_EQ(GetI(AL_MAX_DISTANCE), std::numeric_limits<int32_t>::max());
}

TEST_F(DeviceLayer, AppliedGainFollowsAtTheNextBlock) {
    // Setting the gain stores a request, while the query reports the gain last applied by the
    // mixer. It therefore still reads 1.0 until a block has been rendered with the source playing.
    alSourcef(source, AL_GAIN, 0.25f);
    EXPECT_EQ(GetF(AL_GAIN), 1.0f);
    alSourcePlay(source);
    Render16(16);
    EXPECT_EQ(GetF(AL_GAIN), 0.25f);
}

TEST_F(DeviceLayer, PauseThenPlayContinuesWhereItStopped) {
    alSourcePlay(source);
    // No block is rendered in this test, so the offset can't advance and 30 has to come through
    // stop, pause and play unchanged.
    alSourcef(source, AL_SAMPLE_OFFSET, 30.0f);
    alSourceStop(source);
    // Pausing a stopped source makes it paused, and that is what lets the following play resume at
    // frame 30.
    alSourcePause(source);
    EXPECT_EQ(GetI(AL_SOURCE_STATE), AL_PAUSED);
    alSourcePlay(source);
    EXPECT_EQ(GetI(AL_SAMPLE_OFFSET), 30);
}

TEST_F(DeviceLayer, DeletedSourceIdComesBackWithDefaults) {
    alSourcef(source, AL_GAIN, 0.5f);
    alSourcei(source, AL_LOOPING, 1);
    // The member keeps the old id after the deletion, which the lookup and the comparison below
    // depend on.
    alDeleteSources(1, &source);
    EXPECT_EQ(Source(source), nullptr);
    const uint32_t again = NewSource();
    EXPECT_EQ(again, source);
    // A reused id must not bring back the gain of 0.5, the looping flag or the buffer of the
    // source that had it before.
    EXPECT_EQ(Source(again)->gain, 1.0f);
    EXPECT_FALSE(Source(again)->looping);
    EXPECT_EQ(Source(again)->current, nullptr);
    // The deleted source let go of its buffer, which can now be deleted.
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsBuffer(buffer));
}

TEST_F(DeviceLayer, BufferIdsPastTheLargestStartAgainAtOnePassingOverLiveBuffers) {
    // Gives access to the context's id counter, which the test moves by hand instead of making two
    // billion buffers.
    ALContextLock lock;
    CIdCounter& ids = lock.context()->bufferIds;
    ids.SetNext(INT32_MAX);
    uint32_t largest = 0, wrapped = 0;
    alGenBuffers(1, &largest);
    EXPECT_EQ(largest, static_cast<uint32_t>(INT32_MAX));
    // INT32_MAX now belongs to a live buffer. The search passes it, starts again at 1, finds the
    // fixture's buffer there and settles on 2.
    ids.SetNext(INT32_MAX); // held now: the count starts again at 1
    alGenBuffers(1, &wrapped);
    EXPECT_NE(wrapped, 0u) << "0 is no buffer";
    EXPECT_NE(wrapped, largest);
    EXPECT_NE(wrapped, buffer);
    EXPECT_LE(wrapped, buffer + 1) << "the fixture's buffer is the first of the context";
    alDeleteBuffers(1, &largest);
    alDeleteBuffers(1, &wrapped);
}

TEST_F(DeviceLayer, ABufferSitsInOneQueueAtATime) {
    std::vector<int16_t> more(10, 0);
    const uint32_t second = NewBuffer(more, AL_FORMAT_MONO16, 1000);
    const uint32_t other = NewSource();
    // A list naming the same buffer twice is refused whole. The single queueing that follows
    // succeeds, so the first mention was not left in the queue.
    const uint32_t pair[2] = {second, second};
    alSourceQueueBuffers(other, 2, pair);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "named twice";
    alSourceQueueBuffers(other, 1, &second);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alSourceQueueBuffers(source, 1, &second);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "queued on a second source";
    EXPECT_EQ(Source(source)->buffersQueued, 0);
    // A place in a queue blocks deletion just as attachment through AL_BUFFER does in the refusal
    // table.
    alDeleteBuffers(1, &second);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "held by a queue";
    EXPECT_TRUE(alIsBuffer(second));

    // Stopping makes the queued buffer count as processed, so it can be unqueued although it never
    // played.
    alSourceStop(other);
    uint32_t taken = 0;
    alSourceUnqueueBuffers(other, 1, &taken);
    EXPECT_EQ(taken, second);
    // With its only buffer taken out, the source must not keep pointing at it, since the buffer is
    // deleted next.
    EXPECT_EQ(Source(other)->current, nullptr);
    alDeleteBuffers(1, &second);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsBuffer(second));
}

TEST_F(DeviceLayer, LoopPointsStayInsideTheBuffer) {
    // 200 frames at 1000 Hz: 0.001 s per frame.
    const ALbuffer_struct* data = AL_FindBuffer(context, buffer);
    // start and end are the frames both loop points hold after the call, whichever of the two it
    // set.
    struct Case {
        int32_t param;
        double seconds;
        uint32_t start;
        uint32_t end;
    };
    // The rows build on each other, so their order matters. 0.0625 s is frame 62.5, cut to 62. A
    // start of 0.5 s is frame 500 and stops at 124, one before the end. An end of frame 62 then
    // lies below that start and becomes 125. An end of zero or less means the whole length, 200,
    // and a negative start lands on the last frame before the end, as a huge one does. Start stays
    // below end throughout.
    const Case cases[] = {
        {AL_LOOP_END_SECONDS, 0.125, 0, 125},     {AL_LOOP_START_SECONDS, 0.0625, 62, 125},
        {AL_LOOP_START_SECONDS, 0.5, 124, 125},   {AL_LOOP_END_SECONDS, 0.0625, 124, 125},
        {AL_LOOP_END_SECONDS, 0.0, 124, 200},     {AL_LOOP_START_SECONDS, -1.0, 199, 200},
        {AL_LOOP_START_SECONDS, 1e300, 199, 200}, {AL_LOOP_START_SECONDS, 0.0, 0, 200},
        {AL_LOOP_END_SECONDS, -5.0, 0, 200},
    };
    for (const Case& c : cases) {
        // The call names the source, but the points are stored in its buffer's record, which is
        // where they are read back.
        alSourceSetLoopPoint(source, c.param, c.seconds);
        EXPECT_EQ(data->loopStart, c.start) << c.seconds;
        EXPECT_EQ(data->loopEnd, c.end) << c.seconds;
    }
    // Out-of-range seconds are clamped without an error; only NaN is refused, in the table above.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(DeviceLayer, DoublesUploadButStaySilent) {
    // Twenty doubles are 10 stereo frames, more than the 8 rendered, so the silence doesn't come
    // from running out of samples.
    std::vector<double> doubles(20, 0.5);
    const uint32_t id = NewBuffer(doubles, AL_FORMAT_STEREO_DOUBLE_EXT, 48000);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    PlayUnpanned(id);
    const std::vector<int16_t> block = Render16(8);
    for (int16_t sample : block)
        EXPECT_EQ(sample, 0);
}

TEST_F(DeviceLayer, BufferFromPCMIgnoresAnOlderErrorAndCleansUpAfterItself) {
    alSourcef(source, AL_GAIN, -1.0f); // leaves an error behind
    // The pending error must not be mistaken for a failure of this call. The fractional rate is
    // truncated, 22050.7 to 22050.
    const uint32_t made = alCreateBufferFromPCM(samples.data(), 8, 1, 16, 22050.7f);
    ASSERT_NE(made, 0u);
    int32_t rate = 0;
    alGetBufferi(made, AL_FREQUENCY, &rate);
    EXPECT_EQ(rate, 22050);

    // Walks the context's list, because a returned 0 alone would not reveal a half-made buffer
    // left behind.
    const auto count = [&] {
        int n = 0;
        for (const ALbuffer_struct* b = context->firstBuffer; b != nullptr; b = b->next)
            ++n;
        return n;
    };
    const int before = count();
    EXPECT_EQ(alCreateBufferFromPCM(samples.data(), 3, 1, 16, 22050.0f), 0u) << "3 bytes of 16-bit";
    EXPECT_EQ(alCreateBufferFromPCM(samples.data(), 8, 1, 24, 22050.0f), 0u) << "24-bit";
    EXPECT_EQ(alCreateBufferFromPCM(samples.data(), 8, 1, 16, 0.0f), 0u) << "frequency 0";
    EXPECT_EQ(count(), before) << "a refused buffer is deleted again";
}

// Buffers asked for with memory refused at each request in turn: with a null answer none is made and
// the error is AL_OUT_OF_MEMORY; the raised error passes on with none made either.
TEST_F(DeviceLayer, RefusedBufferGenerationMakesNone) {
    const auto count = [&] {
        int n = 0;
        for (const ALbuffer_struct* b = context->firstBuffer; b != nullptr; b = b->next)
            ++n;
        return n;
    };
    const int before = count();
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // Zeroed so that an id written before a refusal would show.
        uint32_t ids[3] = {};
        heapcountdown::EachRefusal(
            [&] {
                // Clears what an earlier run may have left, so the error read afterwards belongs
                // to this run.
                alGetError();
                alGenBuffers(3, ids);
            },
            [&](const heapcountdown::Run& run) {
                // The run in which no request was refused: all three buffers exist, and deleting
                // them brings the count back to its starting value for the next answer.
                if (!run.refused) {
                    EXPECT_EQ(count(), before + 3);
                    alDeleteBuffers(3, ids);
                    return;
                }
                EXPECT_EQ(run.ending, answer == heapcountdown::Answer::Null
                                          ? heapcountdown::Ending::Completed
                                          : heapcountdown::Ending::ScriptError);
                if (answer == heapcountdown::Answer::Null) {
                    EXPECT_EQ(alGetError(), AL_OUT_OF_MEMORY);
                }
                // All or nothing: buffers already made when a later request is refused have to be
                // gone again.
                EXPECT_EQ(count(), before);
                EXPECT_EQ(ids[0], 0u);
            },
            answer);
    }
}

TEST_F(DeviceLayer, NothingHappensWithoutAContext) {
    alcMakeContextCurrent(nullptr);
    // An arbitrary value that would be overwritten if an id were handed out.
    uint32_t id = 77;
    alGenSources(1, &id);
    EXPECT_EQ(id, 77u);
    float value = 3.0f;
    EXPECT_FALSE(alGetSourcef(source, AL_GAIN, &value));
    EXPECT_EQ(value, 3.0f);
    EXPECT_FALSE(alIsBuffer(buffer));
    // With no context the calls do nothing and report nothing, not even for the failed queries.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Made current again before the fixture is torn down.
    alcMakeContextCurrent(context);
}

} // namespace
