// Mixer goldens, rendered offline: resampling positions, a start inside a block, loops and queues
// across their seams, the 16-bit conversion, stereo on each device width, the gain ramp, and sources
// that are not mixed but still advance.
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/device/mixer.h"
#include "support/audio_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using audiotest::AudioWorld;

// Distinct 16-bit samples that stay exact through float: 100 x (i + 1), alternating in sign.
std::vector<int16_t> Ramp(int count) {
    // The magnitude starts again after 300 samples, because 300 x 100 = 30000 still fits 16 bits.
    // The sequence begins 100, -200, 300.
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>((i % 2 == 0 ? 1 : -1) * 100 * (i % 300 + 1));
    return samples;
}

// Channel 0 of an interleaved block.
std::vector<int16_t> Left(const std::vector<int16_t>& block, int channels) {
    // Steps one whole frame at a time, so channels has to match the device that rendered the
    // block.
    std::vector<int16_t> left;
    for (size_t i = 0; i < block.size(); i += static_cast<size_t>(channels))
        left.push_back(block[i]);
    return left;
}

// The sum is formed in int, so two samples near 30000 can't overflow it. Midpoint(100, -200) is
// -50.
int16_t Midpoint(int16_t a, int16_t b) {
    return static_cast<int16_t>((a + b) / 2); // toward zero, as the conversion truncates
}

class Mixer : public AudioWorld {};

TEST_F(Mixer, HalfRateMonoUsesEachFrameTwiceThenHalfway) {
    const std::vector<int16_t> samples = Ramp(100);
    const uint32_t source = PlayUnpanned(NewBuffer(samples, AL_FORMAT_MONO16, 24000));
    const std::vector<int16_t> block = Render16(64);
    // A 24000 Hz buffer on a 48000 Hz device moves half a frame per output frame. Output frame 2i
    // lands on source frame i and frame 2i + 1 halfway to the next; with two channels these begin
    // at block[4i] and block[4i + 2].
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(block[4 * i], samples[i]) << i;
        EXPECT_EQ(block[4 * i + 1], samples[i]) << "both positions get the unpanned gain";
        EXPECT_EQ(block[4 * i + 2], Midpoint(samples[i], samples[i + 1])) << i;
    }
    // A whole source frame is 16384 steps, so 64 x 8192 / 16384 = 32 frames with no fraction left.
    EXPECT_EQ(Source(source)->sampleOffset, 32u) << "64 steps of 8192";
    EXPECT_EQ(Source(source)->fraction, 0u);
}

TEST_F(Mixer, ASourcePlayedBetweenBlocksStartsInsideTheNext) {
    const std::vector<int16_t> samples = Ramp(4000);
    // The clocks count microseconds: from 1'000'000 to 1'010'000 is 10 ms, or 480 frames at 48000
    // Hz. The tick is set before the play, so the source starts 480 frames into the next block and
    // is mixed for the other 1120.
    audiotest::g_Now = 1'000'000;
    Render16(1600);              // stamps the last-mix time
    g_AudioTickTime = 1'010'000; // 10 ms later
    const uint32_t source = PlayUnpanned(NewBuffer(samples, AL_FORMAT_MONO16, 48000));
    const std::vector<int16_t> left = Left(Render16(1600), 2);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ(left[i], 0) << i;
    for (int i = 480; i < 1600; ++i)
        ASSERT_EQ(left[i], samples[i - 480]) << i;
    EXPECT_EQ(Source(source)->sampleOffset, 1120u) << "advanced by the frames it was mixed for";

    // A block no longer than the delay starts the source at its top.
    g_AudioTickTime = 1'010'000;
    const uint32_t late = NewSource();
    // Attaching through AL_BUFFER lets two sources share one buffer, unlike queueing.
    alSourcei(late, AL_BUFFER, Source(source)->current->id);
    alSourcei(late, AL_SOURCE_UNPANNED, 1);
    // Stopped so that only the late source is heard in the block.
    alSourceStop(source);
    alSourcePlay(late);
    const std::vector<int16_t> top = Left(Render16(480), 2);
    EXPECT_EQ(top[0], samples[0]);
}

TEST_F(Mixer, ALoopWrapsToItsStartAndInterpolatesAcrossTheSeam) {
    // Both rates are powers of two, so the step is exactly half a frame and the loop points, given
    // as frames / 32768, convert without rounding.
    OpenDevice(AL_FORMAT_STEREO16, 65536);
    const std::vector<int16_t> samples = Ramp(300);
    const uint32_t buffer = NewBuffer(samples, AL_FORMAT_MONO16, 32768);
    const uint32_t source = PlayUnpanned(buffer, true);
    alSourceSetLoopPoint(source, AL_LOOP_END_SECONDS, 200.0 / 32768);
    alSourceSetLoopPoint(source, AL_LOOP_START_SECONDS, 100.0 / 32768);
    const std::vector<int16_t> left = Left(Render16(600), 2);
    EXPECT_EQ(left[2 * 199], samples[199]);
    // The last frame of the loop blends with the loop's start, not with sample 200, which lies
    // past the end: (-20000 + 10100) / 2 = -4950.
    EXPECT_EQ(left[2 * 199 + 1], Midpoint(samples[199], samples[100])) << "frame 199's partner is 100";
    EXPECT_EQ(left[2 * 200], samples[100]);
    EXPECT_EQ(left[2 * 299 + 1], Midpoint(samples[199], samples[100]));
    // 300 source frames played: 0..199, then 100..199 once more; the offset wrapped by the loop.
    EXPECT_EQ(Source(source)->sampleOffset, 100u);
    EXPECT_EQ(Source(source)->state, AL_PLAYING);
    // A long block wraps several times by the loop's length.
    Render16(65536);
    // 65536 output frames are 32768 source frames. From offset 100, whole loops of 100 cancel out
    // and 68 remain, giving 168.
    EXPECT_EQ(Source(source)->sampleOffset, 100u + (32768u % 100u));
}

TEST_F(Mixer, TwoQueuedBuffersPlayAcrossTheSeam) {
    const std::vector<int16_t> first = Ramp(100);
    // Positive multiples of 7, so a sample from the wrong buffer is easy to tell from the
    // alternating hundreds of the first.
    std::vector<int16_t> second(100);
    for (int i = 0; i < 100; ++i)
        second[i] = static_cast<int16_t>(7 * (i + 1));
    const uint32_t ids[2] = {NewBuffer(first, AL_FORMAT_MONO16, 48000),
                             NewBuffer(second, AL_FORMAT_MONO16, 48000)};
    const uint32_t source = NewSource();
    alSourceQueueBuffers(source, 2, ids);
    alSourcei(source, AL_SOURCE_UNPANNED, 1);
    alSourcePlay(source);
    int32_t processed = -1;
    std::vector<int16_t> left;
    for (int block = 0; block < 5; ++block) {
        const std::vector<int16_t> part = Left(Render16(50), 2);
        left.insert(left.end(), part.begin(), part.end());
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        // Each buffer lasts two blocks. The count goes to 1 as soon as the second block uses up
        // the first buffer, without waiting for the next render, and to 2 after the fourth. The
        // fifth block runs with the queue finished.
        EXPECT_EQ(processed, block < 1 ? 0 : block < 3 ? 1 : 2) << block;
    }
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(left[i], i < 100 ? first[i] : second[i - 100]) << i;
    // When the queue runs out the source stops by itself and its offset returns to the top.
    EXPECT_EQ(Source(source)->state, AL_STOPPED);
    EXPECT_EQ(Source(source)->sampleOffset, 0u);
}

TEST_F(Mixer, SixteenBitConversionClampsAndTruncates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Samples are scaled by 32768 and cut toward zero: 0.99999 gives 32767.67 and so 32767, and 1
    // / 65536 gives 0.5 and so 0. Full scale 1.0 would be 32768, which doesn't fit, hence the
    // clamp. NaN has to be turned into 0 explicitly, as converting it to an integer is undefined.
    const std::vector<float> samples = {0.99999f,      1.0f, -1.0f, -2.0f, 1.0f / 65536,
                                        -1.0f / 65536, nan,  0.25f, 0.0f};
    const std::vector<int16_t> expected = {32767, 32767, -32768, -32768, 0, 0, 0, 8192, 0};
    PlayUnpanned(NewBuffer(samples, AL_FORMAT_MONO_FLOAT32, 48000));
    const std::vector<int16_t> left = Left(Render16(8), 2);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(left[i], expected[i]) << i;
}

TEST_F(Mixer, StereoFeedsEachDeviceWidthByItsTable) {
    std::vector<int16_t> stereo;
    // Every frame is the same, so any difference between positions comes from the channel table
    // and not from resampling.
    for (int i = 0; i < 64; ++i) {
        stereo.push_back(1000);
        stereo.push_back(-3000);
    }
    struct Width {
        int32_t format;
        std::vector<int16_t> frame;
    };
    // The unequal inputs show which channels feed a position. In 5.1, -1000 is half of each, (1000
    // - 3000) / 2; in 7.1, -1414 is 0.707 x (1000 - 3000), and 500 and -1500 are the left and
    // right at half. The 6.1 device has no stereo table and stays silent.
    const Width widths[] = {
        {AL_FORMAT_STEREO16, {1000, -3000}},
        {AL_FORMAT_QUAD16, {1000, -3000, 1000, -3000}},
        {AL_FORMAT_51CHN16, {1000, -3000, -1000, -1000, 1000, -3000}},
        {AL_FORMAT_71CHN16, {1000, -3000, -1414, 0, 500, -1500, 1000, -3000}},
        {AL_FORMAT_61CHN16, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Width& width : widths) {
        OpenDevice(width.format, 48000);
        PlayUnpanned(NewBuffer(stereo, AL_FORMAT_STEREO16, 48000));
        const std::vector<int16_t> block = Render16(4);
        const size_t channels = width.frame.size();
        // Compares the second frame of the block; the tolerance of 1 covers truncation of the
        // weighted sums.
        for (size_t k = 0; k < channels; ++k)
            EXPECT_NEAR(block[channels + k], width.frame[k], 1)
                << "format " << width.format << " position " << k;
    }
    // The arguments are source channels, device channels, source channel and device position.
    // Widths of 3, 5 and 7 give 0 for every pair, which explains the silent 6.1 row above.
    for (int32_t outputs : {3, 5, 7})
        for (int32_t k = 0; k < outputs; ++k)
            for (int32_t j = 0; j < 2; ++j)
                EXPECT_EQ(ChannelMixCoefficient(2, outputs, j, k), 0.0f);
    EXPECT_EQ(ChannelMixCoefficient(2, 8, 0, 2), 0.707f);
    EXPECT_EQ(ChannelMixCoefficient(2, 1, 1, 0), 0.5f);
}

TEST_F(Mixer, AGainDropFadesAcrossTheNextBlockAndASteadyGainDoesNot) {
    const std::vector<int16_t> samples(4000, 16384);
    const uint32_t source = PlayUnpanned(NewBuffer(samples, AL_FORMAT_MONO16, 48000));
    const std::vector<int16_t> steady = Left(Render16(100), 2);
    // The first block plays at full level from its first sample, with no fade in from zero.
    for (int16_t sample : steady)
        EXPECT_EQ(sample, 16384);
    alSourcef(source, AL_GAIN, 0.0f);
    const std::vector<int16_t> fade = Left(Render16(100), 2);
    // The gain moves in a straight line from the old value at the first frame towards the new one:
    // 16384 at t = 0, 12288 at t = 25. Jumping to zero at once would click.
    for (int t = 0; t < 100; ++t)
        EXPECT_NEAR(fade[t], 16384.0 * (1.0 - t / 100.0), 1.0) << t;
    // The fade is over after one block.
    for (int16_t sample : Left(Render16(100), 2))
        EXPECT_EQ(sample, 0);
}

TEST_F(Mixer, AMaskedSourceAdvancesWithItsLastPitchFactor) {
    const std::vector<int16_t> samples(48000, 1000);
    const uint32_t buffer = NewBuffer(samples, AL_FORMAT_MONO16, 48000);
    const uint32_t mixed = PlayUnpanned(buffer);
    const uint32_t never = PlayUnpanned(buffer);
    // Masked before its first block, so this source never gets a pitch factor from the mixer.
    alSourceSetListenerMask(never, 2);
    Render16(100);
    alSourceSetListenerMask(mixed, 2);
    const std::vector<int16_t> silent = Render16(100);
    for (int16_t sample : silent)
        EXPECT_EQ(sample, 0);
    // 100 frames mixed and 100 more while masked: a source left out of the mix keeps its place in
    // time.
    EXPECT_EQ(Source(mixed)->sampleOffset, 200u);
    EXPECT_EQ(Source(never)->sampleOffset, 0u) << "never mixed: pitch factor 0";
}

TEST_F(Mixer, AnExtremePitchIsClampedBeforeItBecomesAStep) {
    const std::vector<int16_t> samples = Ramp(100000);
    const uint32_t source = PlayUnpanned(NewBuffer(samples, AL_FORMAT_MONO16, 192000));
    // Finite, so it is accepted, but times the rate ratio 192000 / 48000 = 4 it overflows a float
    // to infinity. The clamp must come before the conversion to an integer step.
    alSourcef(source, AL_PITCH, 3e38f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    Render16(2);
    // The second output frame would already read frame 65536 and the next 131072, past the 100000
    // samples, so the source stops and rewinds within the block.
    EXPECT_EQ(Source(source)->sampleOffset, 0u) << "65536 frames a step run past the end at once";
    EXPECT_EQ(Source(source)->state, AL_STOPPED);
}

TEST_F(Mixer, NoRegistryOrContextLeavesTheBlockAlone) {
    std::vector<int16_t> block(8, 77);
    alcMakeContextCurrent(nullptr);
    // Calls the mixer directly, without the render helper. The block is not even cleared to
    // silence, so the caller's 77s have to survive.
    MixUpdate(device.get(), block.data(), 4, true);
    alcMakeContextCurrent(context);
    for (int16_t sample : block)
        EXPECT_EQ(sample, 77);
}

} // namespace
