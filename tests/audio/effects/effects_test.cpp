// DSP goldens of the effect kinds, run on their instances at 48 kHz (no device): the smoothing and
// ramp laws, the bitcrusher's steps, the delay's lag, the filters at DC, the reverb's first echo and
// the tremolo's square edges.
#include "audio/effects/bitcrusher_effect.h"
#include "audio/effects/delay_effect.h"
#include "audio/effects/filter_effects.h"
#include "audio/effects/gain_effect.h"
#include "audio/effects/reverb1_effect.h"
#include "audio/effects/tremolo_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Runs the effect over a mono signal, one frame per call, so that parameters can be read between.
std::vector<float> RunMono(AudioEffect& effect, std::vector<float> signal) {
    // The signal is a copy of the caller's, processed in place in a single call and returned. The
    // effect keeps its state, so a second run on the same instance continues where the first one
    // ended.
    effect.Process(signal.data(), 1, static_cast<int64_t>(signal.size()));
    return signal;
}

TEST(Effects, GainGlidesByItsSmoothingFactor) {
    // Index 0 is the bypass in each of these arrays; the effect's own parameters follow from index
    // 1.
    const float parameters[] = {0, 1};
    GainEffect gain(parameters);
    gain.SetParameter(1, 0.5f);
    EXPECT_EQ(gain.GetGain(), 0.5f) << "the target reads back at once";
    const std::vector<float> out = RunMono(gain, std::vector<float>(400, 1.0f));
    // The distance left to the target shrinks by the same factor on each frame, starting with the
    // first: after one frame the gain is 0.5 + 0.5 * 0.9741598, about 0.987.
    for (int n = 1; n <= 400; ++n)
        EXPECT_NEAR(out[n - 1], 0.5 + 0.5 * std::pow(0.9741598, n), 2e-6) << n;
    // Index 174 is the 175th frame. 0.9741598 to the power 175 is about 0.01024, so the gain is
    // still about 0.5051.
    EXPECT_GE(out[174], 0.5f + 0.005f);
    EXPECT_LT(out[175] - 0.5f, 0.01f) << "below 0.01 of the way from the 176th frame";
}

TEST(Effects, ARampMovesInEqualStepsAndLandsExactlyOnFrame721) {
    const float parameters[] = {0, 0, 0, 0};
    DelayEffect delay(parameters);
    delay.SetParameter(3, 1.0f);
    std::vector<float> frame(1, 0.0f);
    for (int n = 1; n <= 721; ++n) {
        // One frame per call, so that the ramp can be read after each step.
        delay.Process(frame.data(), 1, 1);
        if (n <= 720) {
            EXPECT_NEAR(delay.mix.current, n / 720.0, 1e-5) << n;
        }
    }
    // The 720 added steps may be off by rounding, hence the tolerance above. One frame later the
    // ramp is set to its target, and the comparison can be exact.
    EXPECT_EQ(delay.mix.current, 1.0f);
}

TEST(Effects, BitcrusherQuantisesTo16BitSteps) {
    const float parameters[] = {0, 1, 1, 16, 1};
    BitcrusherEffect crusher(parameters);
    // Some inputs lie between two steps: 2.4 steps up rounds to 2 and 2.6 steps down rounds to 3.
    // The last one, 3.0, is over full scale.
    const std::vector<float> in = {0.0f, 1.0f, 0.3f, 1.0f / 32767 * 2.4f, -1.0f, -0.3f, -1.0f / 32768 * 2.6f,
                                   3.0f};
    const std::vector<float> out = RunMono(crusher, in);
    for (size_t i = 0; i < in.size(); ++i) {
        const float x = std::fmin(in[i], 1.0f);
        // The positive side has 32767 steps and the negative side 32768, as in 16-bit samples, so
        // that both 1 and -1 come out unchanged.
        const float step = x > 0.0f ? 32767.0f : 32768.0f;
        EXPECT_EQ(out[i], std::round(x * step) / step) << in[i];
    }
}

TEST(Effects, BitcrusherHoldsForItsFactorAndMixesDry) {
    // With a factor of 4 the first sample is held over frames 0 to 3, and a new one is taken at
    // frame 4.
    const float holding[] = {0, 1, 4, 16, 1};
    BitcrusherEffect crusher(holding);
    const std::vector<float> out = RunMono(crusher, {0.5f, 0.1f, 0.2f, 0.3f, -0.5f, 0.9f});
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[3], out[0]);
    EXPECT_NE(out[4], out[0]);
    const float dry[] = {0, 1, 4, 16, 0};
    BitcrusherEffect passing(dry);
    const std::vector<float> in = {0.5f, 0.123f, -0.77f};
    // With the mix at 0 the input returns exactly, although the factor is still 4.
    EXPECT_EQ(RunMono(passing, in), in);
    const float silent[] = {0, 0, 1, 16, 1};
    BitcrusherEffect muted(silent);
    for (float sample : RunMono(muted, in))
        EXPECT_EQ(sample, 0.0f);
}

TEST(Effects, ADelayedImpulseComesOutTimeTimesRatePlusOneFramesLater) {
    // 0.125 s at 48000 Hz is 6000 frames, and one more makes 6001. A time of zero still costs that
    // one frame.
    for (const auto& [time, lag] : {std::pair{0.0f, 1}, std::pair{0.125f, 6001}}) {
        // No feedback and a full mix leave a single delayed copy, without echoes or the dry
        // impulse.
        const float parameters[] = {0, time, 0, 1};
        auto delay = std::make_unique<DelayEffect>(parameters);
        std::vector<float> signal(7000, 0.0f);
        signal[0] = 1.0f;
        const std::vector<float> out = RunMono(*delay, signal);
        for (int n = 0; n < 7000; ++n)
            ASSERT_EQ(out[n], n == lag ? 1.0f : 0.0f) << "time " << time << " frame " << n;
    }
}

TEST(Effects, ChannelsBeyondTheDelayLinePassThroughDry) {
    const float parameters[] = {0, 0, 0, 1};
    DelayEffect delay(parameters); // made for the 2 channels of "no device"
    ASSERT_EQ(delay.line.channels, 2u);
    std::vector<float> frames = {1, 2, 3, 4, 5, 6, 7, 8};
    delay.Process(frames.data(), 4, 2);
    // The first two channels come out one frame late: zeros first, then 1 and 2. Channels three
    // and four keep 3, 4 and 7, 8 even though the mix is fully wet.
    EXPECT_EQ(frames, (std::vector<float>{0, 0, 3, 4, 1, 2, 7, 8}));
}

TEST(Effects, FiltersAtDC) {
    const float parameters[] = {0, 500, 1.5f};
    LPF2Effect low(parameters);
    HPF2Effect high(parameters);
    // A second of constant input gives the start-up ringing time to die away; only the last sample
    // is judged.
    const std::vector<float> lowOut = RunMono(low, std::vector<float>(48000, 1.0f));
    const std::vector<float> highOut = RunMono(high, std::vector<float>(48000, 1.0f));
    EXPECT_NEAR(lowOut.back(), 1.0f, 1e-4f);
    EXPECT_NEAR(highOut.back(), 0.0f, 1e-4f);
    // The instance clamps for itself, without an effect struct in front of it.
    low.SetParameter(1, 25000.0f);
    EXPECT_EQ(low.cutoff, 20000.0f);
    low.SetParameter(1, 5.0f);
    EXPECT_EQ(low.cutoff, 10.0f);
}

TEST(Effects, ReverbIsSilentUntilItsShortestCombReturns) {
    const float parameters[] = {0, 0.7f, 0.1f, 1};
    Reverb1Effect reverb(parameters);
    // Long enough to reach past frame 1116, where the first echo arrives.
    std::vector<float> signal(1200, 0.0f);
    signal[0] = 1.0f;
    const std::vector<float> out = RunMono(reverb, signal);
    for (int n = 0; n < 1116; ++n)
        ASSERT_EQ(out[n], 0.0f) << n;
    EXPECT_EQ(out[1116], 0.015f);
    reverb.SetParameter(1, 1.0f);
    EXPECT_FLOAT_EQ(reverb.combs[0]->feedback, 0.98f);
    reverb.SetParameter(1, 0.0f);
    // Checked on another comb than before, so a change that reached only the first one would show.
    EXPECT_FLOAT_EQ(reverb.combs[63]->feedback, 0.7f);
    reverb.SetParameter(2, 1.0f);
    // The two damping factors are kept as a pair that adds up to 1.
    EXPECT_FLOAT_EQ(reverb.combs[5]->damp1, 0.4f);
    EXPECT_FLOAT_EQ(reverb.combs[5]->damp2, 0.6f);
    const float dry[] = {0, 0.7f, 0.1f, 0};
    Reverb1Effect passing(dry);
    EXPECT_EQ(RunMono(passing, signal), signal);
}

TEST(Effects, SquareTremoloMutesThenPassesWithOneEntryRamps) {
    const float parameters[] = {0, 1, 1, 0, 3};
    TremoloEffect tremolo(parameters);
    // The oscillator is given only a sample rate, so its rate at construction has to equal the 1
    // passed to the tremolo.
    WavetableLFO shadow; // the same phase arithmetic, read before each sample
    shadow.SetSampleRate(48000);
    const std::vector<float> out = RunMono(tremolo, std::vector<float>(48000, 1.0f));
    EXPECT_EQ(out[0], 0.0f) << "the first frame is muted";
    for (int n = 0; n < 48000; ++n) {
        // The phase is read first because Sample moves it on to the next frame.
        const float p = shadow.phase;
        shadow.Sample();
        // The table has 512 entries, the first half 0 and the second half 1, and values between
        // entries are interpolated. Entry 255 to 256 therefore ramps up and entry 511 back to 0
        // ramps down: a phase of 0.499 is position 255.488 and gives 0.488.
        if (p < 255.0f / 512)
            ASSERT_EQ(out[n], 0.0f) << n;
        else if (p >= 0.5f && p < 511.0f / 512)
            ASSERT_EQ(out[n], 1.0f) << n;
        else if (p < 0.5f)
            ASSERT_NEAR(out[n], p * 512 - 255, 1e-3f) << n;
        else
            ASSERT_NEAR(out[n], 512 - p * 512, 1e-3f) << n;
    }
}

TEST(Effects, TremoloOffsetShiftsTheOddChannelsOnce) {
    const float parameters[] = {0, 5, 1, 0, 0};
    TremoloEffect tremolo(parameters);
    tremolo.SetParameter(3, 0.5f);
    // The same offset again must leave the phase at 0.5; adding it a second time would bring the
    // odd channels back in step with the even ones.
    tremolo.SetParameter(3, 0.5f);
    EXPECT_EQ(tremolo.lfos[0].phase, 0.0f);
    EXPECT_EQ(tremolo.lfos[1].phase, 0.5f);
    EXPECT_EQ(tremolo.lfos[7].phase, 0.5f);
    tremolo.SetParameter(1, 25.0f);
    EXPECT_EQ(tremolo.lfos[2].rate, 20.0f);
    tremolo.SetParameter(4, 4.7f);
    EXPECT_EQ(tremolo.lfos[3].shape, 4);
    WavetableLFO saw;
    saw.SetShape(1);
    saw.phase = 0.999f;
    // 0.999 of 512 entries is position 511.488, so 0.488 of the way from 511/512 to 0, about
    // 0.511.
    EXPECT_NEAR(saw.Sample(), 511.0f / 512 * (1 - 0.488f), 1e-3f) << "between entry 511 and entry 0";
}

TEST(Effects, BypassedInstancesPassTheSignalWhileTheirRampsRun) {
    const float parameters[] = {1, 0.1f, 0.5f, 0.5f};
    DelayEffect delay(parameters);
    delay.SetParameter(3, 1.0f);
    const std::vector<float> in = {0.5f, -0.25f, 0.125f};
    EXPECT_EQ(RunMono(delay, in), in);
    // Three of the 720 frames are used up, so the ramp has moved on although none of it was heard.
    EXPECT_EQ(delay.mix.framesRemaining, 717u);
}

} // namespace
