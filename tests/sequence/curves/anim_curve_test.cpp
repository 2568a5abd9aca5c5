// Animation curves: evaluation of the sampled polyline, the samplers, lazy rebuilding and the
// script properties of curves, channels and points.
#include "base/memory/memory_manager.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_values.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/sequence_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testvalues::ErrorOf;
using testvalues::Real;

class AnimCurves : public seqtest::SequenceWorld {
  protected:
    // Gives the channel one point per pair, in the order passed, and does not evaluate it, so each
    // test decides when the polyline is built.
    CAnimCurveChannel* Channel(int32_t type, const std::vector<std::pair<float, float>>& xy,
                               int32_t iterations = 16) {
        auto* channel = Keep(new CAnimCurveChannel());
        channel->type = type;
        channel->iterations = iterations;
        std::vector<CCurvePoint*> points;
        for (const auto& [x, y] : xy) {
            points.push_back(new CCurvePoint());
            points.back()->posx = x;
            points.back()->value = y;
        }
        // An empty list arrives here as a count of 0, and SetPoints must accept that too.
        EXPECT_TRUE(channel->SetPoints(points.data(), static_cast<int32_t>(points.size())));
        return channel;
    }
};

TEST_F(AnimCurves, LinearChannelsInterpolateBetweenTheirPoints) {
    // At -3 the first channel gives 0, not the -30 its slope would lead to, and at 7 it stays at
    // 10. The channel starting at 0.5 does extrapolate at 0: its slope is 4, so 2 - 0.5 * 4 = 0.
    // Where two points share x 0.5, the earlier value wins if they end the curve and the later one
    // if another point follows. No points give 0, and a single point gives its value everywhere.
    const struct {
        std::vector<std::pair<float, float>> points;
        float x;
        float expected;
    } rows[] = {
        {{{0, 0}, {1, 10}}, 0.5f, 5},
        {{{0, 0}, {1, 10}}, -3, 0},
        {{{0, 0}, {1, 10}}, 7, 10},
        {{{0, 0}, {0.5f, 1}, {0.5f, 3}}, 0.5f, 1},
        {{{0, 0}, {0.5f, 1}, {0.5f, 3}, {1, 3}}, 0.5f, 3},
        {{{0.5f, 2}, {1, 4}}, 0, 0}, // before the first sample: extrapolated
        {{}, 0.5f, 0},
        {{{0.3f, 7}}, 0.9f, 7},
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(Channel(0, row.points)->Evaluate(row.x), row.expected)
            << row.points.size() << " points at " << row.x;
}

TEST_F(AnimCurves, SamplersProduceTheirSampleCounts) {
    // Type 2 makes 2 * iterations samples per segment and type 1 makes iterations, each plus one
    // for the last point: three points at 16 give 2 * 32 + 1 = 65 and 2 * 16 + 1 = 33. With 0
    // iterations only that last sample remains. Type 5 gets one sample per point, as type 0 does.
    const struct {
        int32_t type, iterations;
        std::vector<std::pair<float, float>> points;
        int32_t samples;
    } rows[] = {
        {2, 16, {{0, 0}, {1, 1}}, 33}, {2, 16, {{0, 0}, {0.5f, 1}, {1, 0}}, 65},
        {1, 16, {{0, 0}, {1, 5}}, 17}, {1, 16, {{0, 0}, {0.5f, 3}, {1, 1}}, 33},
        {2, 0, {{0, 0}, {1, 1}}, 1},   {1, 0, {{0, 0}, {1, 1}}, 1},
        {5, 16, {{0, 0}, {1, 1}}, 2},
    };
    for (const auto& row : rows) {
        CAnimCurveChannel* channel = Channel(row.type, row.points, row.iterations);
        // The value is ignored; the call is there because evaluating builds the samples counted
        // next.
        channel->Evaluate(0);
        EXPECT_EQ(channel->sampleCount, row.samples)
            << "type " << row.type << ", " << row.points.size() << " points";
    }
    CAnimCurveChannel* spline = Channel(1, {{0, 0}, {1, 5}});
    spline->Evaluate(0);
    EXPECT_EQ(spline->samples[0].x, 0);
    EXPECT_EQ(spline->samples[0].y, 0);
    // Index 16 is the last of the 17 samples, and both ends must match their points exactly,
    // without rounding.
    EXPECT_EQ(spline->samples[16].x, 1);
    EXPECT_EQ(spline->samples[16].y, 5);
    CAnimCurveChannel* bezier = Channel(2, {{0, 0}, {1, 1}}, 0);
    bezier->Evaluate(0);
    EXPECT_EQ(bezier->samples[0].x, 1); // only the last point
}

TEST_F(AnimCurves, HugeIterationsSampleWithinTheLimit) {
    // The expected counts are the largest that fit 1048576 samples in whole iterations. Two bezier
    // points get 2 * 524287 + 1 = 1048575, three get 4 * 262143 + 1 = 1048573, and the type 1
    // channel gets 1048575 + 1. With INT32_MAX iterations the unreduced count would not fit 32
    // bits.
    const struct {
        int32_t type, iterations;
        std::vector<std::pair<float, float>> points;
        int32_t samples;
    } rows[] = {
        {2, 500000000, {{0, 0}, {1, 1}}, 1048575},
        {2, INT32_MAX, {{0, 0}, {0.5f, 2}, {1, 1}}, 1048573},
        {1, 1 << 30, {{0, 0}, {1, 5}}, 1048576},
    };
    for (const auto& row : rows) {
        CAnimCurveChannel* channel = Channel(row.type, row.points, row.iterations);
        const std::string printed = DebugConsoleOutput([&] { channel->Evaluate(0.5f); });
        EXPECT_NE(printed.find("give too many samples"), std::string::npos) << printed;
        EXPECT_EQ(channel->sampleCount, row.samples) << "type " << row.type;
        // Iterations are cut, not the tail of the curve, so the polyline still reaches x 1.
        EXPECT_EQ(channel->samples[channel->sampleCount - 1].x, 1) << "ends at the last point";
    }
}

TEST_F(AnimCurves, CoincidentAndNegativePointsStayFinite) {
    // The first two points are zero apart, so dividing by their distance would give an infinity or
    // NaN.
    CAnimCurveChannel* coincident = Channel(1, {{0.5f, 2}, {0.5f, 2}, {1, -3}});
    EXPECT_TRUE(std::isfinite(coincident->Evaluate(0.75f)));
    // One evaluation only reads the samples around its x, so the whole polyline is looked at as
    // well.
    for (int32_t i = 0; i < coincident->sampleCount; ++i)
        EXPECT_TRUE(std::isfinite(coincident->samples[i].x) && std::isfinite(coincident->samples[i].y)) << i;
    CAnimCurveChannel* negative = Channel(1, {{0, -4}, {0.5f, -2}, {1, -3}});
    const float middle = negative->Evaluate(0.5f);
    // The curve passes through its middle point, also with negative values; the tolerance leaves
    // room for float rounding.
    EXPECT_NEAR(middle, -2, 1e-4);
}

TEST_F(AnimCurves, ShortSplinesReportAndSampleNothing) {
    CAnimCurveChannel* bezier = Channel(2, {{0, 1}});
    // The result is 0 and not the point's own value 1, unlike a linear channel, which answers with
    // its single point.
    const std::string printed = DebugConsoleOutput([&] { EXPECT_EQ(bezier->Evaluate(0.5f), 0); });
    EXPECT_EQ(printed, "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
}

TEST_F(AnimCurves, APointChangeRebuildsThePolylineOnTheNextEvaluation) {
    CAnimCurveChannel* channel = Channel(0, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(channel->Evaluate(1), 10);
    // The write goes to the point, not the channel, yet the channel must notice that its polyline
    // is out of date.
    Write(channel->points[1], "value", Real(20));
    EXPECT_FLOAT_EQ(channel->Evaluate(1), 20);
    Write(channel, "type", Real(5));
    // Changing the type empties the polyline at once; the samples come back only with the next
    // evaluation.
    EXPECT_EQ(channel->sampleCount, 0);
    // Type 5 is sampled like type 0, so halfway between 0 and the new 20 lies 10.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10);
}

TEST_F(AnimCurves, PropertiesReadAndReplaceChannelsAndPoints) {
    CAnimCurve* curve = AnimCurve_Create();
    CAnimCurveChannel* channel = Channel(0, {{0, 1}, {1, 2}});
    // The temporary text lasts only until the end of this statement, while the lookups below still
    // need the name.
    Write(curve, "name", testvalues::Held::Text("bounce").get()[0]);
    EXPECT_EQ(AnimCurve_FindByName("bounce"), curve->index);
    // Names are compared with case, and -1 means that no curve was found.
    EXPECT_EQ(AnimCurve_FindByName("Bounce"), -1);

    // The value starts as a plain real and is then turned into a one-entry array holding the
    // channel.
    testvalues::Held channels(Real(0));
    Sequence_SetArrayObject(Sequence_NewArrayResult(channels.get(), 1), 0, channel);
    Write(curve, "channels", *channels.get());
    ASSERT_EQ(curve->channelCount, 1);
    testvalues::Held first(ReadElement(curve, "channels", 0));
    EXPECT_EQ(first.get()->obj, channel);
    testvalues::Held points(Read(channel, "points"));
    EXPECT_EQ(points.get()->arr->length, 2);
    EXPECT_EQ(Read(channel, "iterations").val, 16);

    // Reads may use an index, but writes must replace the whole array, so even the valid index 0
    // is refused. The channels array serves as wrong input for points, since its entry is a
    // channel and not a point.
    const struct {
        std::function<void()> misuse;
        const char* error;
    } rows[] = {
        {[&] { testvalues::Held(ReadElement(curve, "channels", 1)); },
         "Trying to access entry 1 in an array with 1 elements"},
        {[&] { Write(curve, "channels", *channels.get(), 0); },
         "Can't currently set an individual element of the channels property"},
        {[&] { Write(channel, "points", *channels.get()); },
         "Entry 0 in array passed to points property is not a point"},
        {[&] { Write(channel, "points", *points.get(), 1); },
         "Can't currently set an individual element of the points property"},
        {[&] { testvalues::Held(ReadElement(channel, "type", 0)); },
         "trying to index a property which is not an array"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorOf(row.misuse), row.error);
    // Reuses the script array that was written to the curve earlier, now with a curve in the place
    // of the channel.
    Sequence_SetArrayObject(channels.get()->arr, 0, curve);
    EXPECT_EQ(ErrorOf([&] { Write(curve, "channels", *channels.get()); }),
              "Entry 0 in array passed to channels property is not an animation curve channel");
    // Neither changing the script array nor the refused write may alter the curve's own channel
    // list.
    EXPECT_EQ(curve->channels[0], channel);
}

// Memory refused for a new point or channel array leaves the channel's points and the curve's channels
// as they were.
TEST_F(AnimCurves, RefusedMemoryKeepsThePointsAndChannels) {
    CAnimCurveChannel* channel = Channel(0, {{0, 1}, {1, 2}});
    // Keeps the address of the array, so that the check can tell an untouched array from a new one
    // with equal contents.
    CCurvePoint* const* before = channel->points;
    std::vector<CCurvePoint*> points;
    for (int i = 0; i < 3; ++i)
        points.push_back(Keep(new CCurvePoint()));
    // Carries the result of each run to the check that follows it; the second half of the test
    // uses it again.
    bool set = false;
    heapcountdown::EachRefusal([&] { set = channel->SetPoints(points.data(), 3); },
                               [&](const heapcountdown::Run& run) {
                                   if (!set) {
                                       // SetPoints may fail here only because memory was refused,
                                       // and then both array and count must be the old ones.
                                       EXPECT_TRUE(run.refused);
                                       EXPECT_EQ(channel->points, before);
                                       EXPECT_EQ(channel->pointCount, 2) << run.allowed;
                                       return;
                                   }
                                   ASSERT_EQ(channel->pointCount, 3);
                                   EXPECT_EQ(channel->points[2], points[2]);
                               });

    CAnimCurve* curve = AnimCurve_Create();
    // The curve needs a channel beforehand, so that there is an earlier array for a refusal to
    // preserve.
    ASSERT_TRUE(curve->SetChannels(&channel, 1));
    CAnimCurveChannel* const* kept = curve->channels;
    CAnimCurveChannel* channels[] = {channel, Channel(0, {{0, 5}})};
    heapcountdown::EachRefusal([&] { set = curve->SetChannels(channels, 2); },
                               [&](const heapcountdown::Run& run) {
                                   if (!set) {
                                       // The same promise as for points: array and count change
                                       // together or not at all.
                                       EXPECT_TRUE(run.refused);
                                       EXPECT_EQ(curve->channels, kept);
                                       EXPECT_EQ(curve->channelCount, 1) << run.allowed;
                                       return;
                                   }
                                   ASSERT_EQ(curve->channelCount, 2);
                                   EXPECT_EQ(curve->channels[1], channels[1]);
                               });
}

// A polyline whose memory is refused (the answer null, as with errors muted) is left empty, so that the
// next evaluation builds it whole; it never stays short of its samples.
TEST_F(AnimCurves, APolylineRefusedItsMemoryIsBuiltWholeAtTheNextEvaluation) {
    for (const int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        CAnimCurveChannel* channel = Channel(type, {{0, 0}, {0.25f, 3}, {0.5f, 1}, {0.75f, 4}, {1, 0}});
        // The value and sample count of an undisturbed build are what every later run is measured
        // against.
        const float expected = channel->Evaluate(0.6f);
        const int32_t whole = channel->sampleCount;
        // Pointer, count and capacity are reset together: a pointer left behind would dangle, and
        // a capacity left behind would claim room that is gone.
        const auto forget = [channel] {
            MemoryManager_Free(channel->samples);
            channel->samples = nullptr;
            channel->sampleCount = channel->sampleCapacity = 0;
        };
        // The evaluation above has already built the polyline, and with samples in place there
        // would be no request to refuse.
        forget();
        heapcountdown::EachRefusal([&] { channel->Evaluate(0.6f); },
                                   [&](const heapcountdown::Run& run) {
                                       // Nothing or everything is allowed; a partial count would
                                       // pass for a finished polyline at the next evaluation.
                                       EXPECT_TRUE(channel->sampleCount == 0 || channel->sampleCount == whole)
                                           << channel->sampleCount << " samples at request " << run.allowed;
                                       // This evaluation has to recover by itself, with no point
                                       // or property changed in between.
                                       EXPECT_FLOAT_EQ(channel->Evaluate(0.6f), expected) << run.allowed;
                                       // Throws away the polyline just built, so that the next run
                                       // has to ask for memory again.
                                       forget();
                                   });
    }
}

// Empty entries among the points (a channel whose points were not all read) are passed over by every
// sampler: the polyline is that of the points that are there.
TEST_F(AnimCurves, SamplersPassOverEmptyPointEntries) {
    for (const int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        CAnimCurveChannel* plain = Channel(type, {{0, 0}, {0.5f, 2}, {1, 1}});
        CAnimCurveChannel* gaps = Channel(type, {{0, 0}, {0.5f, 2}, {1, 1}});
        // The gaps sit at the start, between two points and at the end, because a sampler may
        // treat first, inner and last entries differently.
        CCurvePoint* spaced[] = {nullptr, gaps->points[0], gaps->points[1], nullptr, gaps->points[2], nullptr};
        // The channel receives its own points again in a longer array; the count of 6 includes the
        // empty entries.
        ASSERT_TRUE(gaps->SetPoints(spaced, 6));
        EXPECT_FLOAT_EQ(gaps->Evaluate(0.3f), plain->Evaluate(0.3f));
        ASSERT_EQ(gaps->sampleCount, plain->sampleCount);
        // Exact equality is fair here, because both channels should do the same arithmetic on the
        // same three points.
        for (int32_t i = 0; i < plain->sampleCount; ++i)
            EXPECT_TRUE(gaps->samples[i].x == plain->samples[i].x && gaps->samples[i].y == plain->samples[i].y) << i;
    }
}

} // namespace
