// The integrity rules of animation curves: curves in and out of the table with built polylines keep
// them, and each kind of broken count or link is reported.
#include "base/integrity/integrity_check.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/curves/anim_curve_integrity.h"
#include "support/sequence_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects the rule text of each fault into a list, starting from a fresh report on every call, so
// an empty list means the check found nothing broken.
std::vector<std::string> BrokenCurveRules() {
    IntegrityReport report;
    AnimCurve_CheckIntegrity(report);
    std::vector<std::string> rules;
    for (const IntegrityFault& fault : report.Faults())
        rules.push_back(fault.rule);
    return rules;
}

class CurveIntegrity : public seqtest::SequenceWorld {
  protected:
    // A channel of the type over three points, evaluated (its polyline built).
    CAnimCurveChannel* Built(int32_t type) {
        // The channel is not passed to Keep; each test attaches it to a curve made by
        // AnimCurve_Create.
        auto* channel = new CAnimCurveChannel();
        channel->type = type;
        CCurvePoint* points[3] = {new CCurvePoint(), new CCurvePoint(), new CCurvePoint()};
        for (int i = 0; i < 3; ++i)
            points[i]->posx = points[i]->value = 0.5f * static_cast<float>(i);
        EXPECT_TRUE(channel->SetPoints(points, 3));
        channel->Evaluate(0.3f);
        return channel;
    }
};

TEST_F(CurveIntegrity, CurvesInAndOutOfTheTableKeepEveryRule) {
    EXPECT_EQ(BrokenCurveRules(), std::vector<std::string>{});
    CAnimCurve* listed = AnimCurve_Create();
    // The fourth channel has no points and was never evaluated, so the rules must also hold for an
    // empty polyline.
    CAnimCurveChannel* channels[] = {Built(0), Built(1), Built(2), new CAnimCurveChannel()};
    ASSERT_TRUE(listed->SetChannels(channels, 4));
    CAnimCurve* outside = Keep(new CAnimCurve());
    // Two channels are now shared between a curve in the table and one outside it, which must not
    // count as a fault.
    ASSERT_TRUE(outside->SetChannels(channels, 2));
    AnimCurve_Remove(AnimCurve_Create());
    EXPECT_EQ(BrokenCurveRules(), std::vector<std::string>{});
}

TEST_F(CurveIntegrity, EachBrokenCountOrLinkIsReported) {
    CAnimCurve* curve = AnimCurve_Create();
    CAnimCurve* other = AnimCurve_Create();
    CAnimCurveChannel* linear = Built(0);
    CAnimCurveChannel* bezier = Built(2);
    CAnimCurveChannel* channels[] = {linear, bezier};
    ASSERT_TRUE(curve->SetChannels(channels, 2));
    // The rows below write 66, 16 and 65 as literals, which only make sense if two bezier segments
    // gave 2 * 32 + 1 samples.
    ASSERT_EQ(bezier->sampleCount, 65);
    const struct {
        const char* rule;
        // Calling breakLink does the damage and returns the function that undoes it, so nothing is
        // broken while the table is being built.
        std::function<std::function<void()>()> breakLink;
    } rows[] = {
        {"the curve in this slot of the curve table has the index 0",
         [&] {
             other->index = 0;
             return [&] { other->index = 1; };
         }},
        {"2 channels without an array for them",
         [&] {
             // channelCount stays 2, which is the number in the message. The old pointer is
             // captured by value because this local is gone when the mend runs.
             CAnimCurveChannel** kept = std::exchange(curve->channels, nullptr);
             return [&, kept] { curve->channels = kept; };
         }},
        {"entry 1 of the points is an object of kind 12",
         [&] {
             CCurvePoint* kept = std::exchange(linear->points[1], reinterpret_cast<CCurvePoint*>(bezier));
             return [&, kept] { linear->points[1] = kept; };
         }},
        {"the channel's polyline holds 66 samples in room for 65",
         [&] {
             bezier->sampleCount = 66;
             return [&] { bezier->sampleCount = 65; };
         }},
        {"the channel's polyline holds 16 samples where its points make 65",
         [&] {
             // 16 samples fit the capacity, so only a comparison with the points can find this
             // one.
             bezier->sampleCount = 16;
             return [&] { bezier->sampleCount = 65; };
         }},
        {"the channel's polyline holds 3 samples where its points make 2",
         [&] {
             // An empty entry makes no sample, so two points remain against the three samples
             // built earlier.
             CCurvePoint* kept = std::exchange(linear->points[2], nullptr);
             return [&, kept] { linear->points[2] = kept; };
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        const std::function<void()> mend = row.breakLink();
        const std::vector<std::string> rules = BrokenCurveRules();
        // One break may upset several rules, so it is enough that some report contains the row's
        // text.
        EXPECT_TRUE(std::any_of(rules.begin(), rules.end(),
                                [&](const std::string& rule) { return rule.find(row.rule) != std::string::npos; }))
            << testing::PrintToString(rules);
        // Mending comes before the next row, which must start with every rule kept.
        mend();
        EXPECT_EQ(BrokenCurveRules(), std::vector<std::string>{});
    }
}

} // namespace
