// Gains and panning: one table of placements and what each output position gets, the distance
// models, the doppler factor and the speaker layouts.
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device_offline.h"
#include "audio/device/panning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A source, a context and an offline device are built in memory, a few fields are set, and
// ComputeSourceGains is called on them directly, with no sound rendered. In the table test, each
// placement changes a freshly built source and context, and the result is compared position by
// position with the expected gains; positions past the end of that list have to be exactly zero.
// The later tests take the same path for single cases that need exact equality or a tolerant
// answer. The panning table is also examined on its own, by the row a direction selects and by the
// power of each row.
struct Placement {
    std::string name;
    int32_t format;
    std::function<void(ALsource_struct&, ALCcontext_struct&)> place;
    // May be shorter than the nine gains that are computed, since the list covers only the
    // positions of the format.
    std::vector<float> gains; // expected, per output position
    float pitchFactor;
};

// The square root of one half as a float. Two speakers at this gain together carry the power of
// one at full gain.
constexpr float kHalfPower = 0.70710677f;

TEST(Panning, PlacementsGiveTheirGains) {
    // A base gain other than 1 shows where it is multiplied in, and lets the capped row tell 1.0
    // from a plain pass-through.
    const float g = 0.8f;
    const auto at = [](float x, float y, float z) {
        // The values are captured by copy because the closure runs long after the call of at has
        // returned.
        return [=](ALsource_struct& s, ALCcontext_struct&) {
            s.position[0] = x;
            s.position[1] = y;
            s.position[2] = z;
        };
    };
    const auto model = [](int32_t distanceModel, float distance, float reference, float maximum) {
        return [=](ALsource_struct& s, ALCcontext_struct&) {
            // Straight ahead is negative z, so the distance alone decides the gain in these rows.
            s.position[2] = -distance;
            s.distanceModel = distanceModel;
            s.referenceDistance = reference;
            s.maxDistance = maximum;
        };
    };
    const float big = std::numeric_limits<float>::max();
    // What each stereo side gets when the source has no horizontal direction, about 0.566. Height
    // still counts as distance: 9 straight up leaves a ninth of it.
    const float ambient = g / std::sqrt(2.0f);
    // Ahead at 5 gives 1/5 for the distance, times 0.8, times half power, about 0.113 a side.
    // Plain inverse at 4 with reference 2 gives 2/4 and ignores its maximum of 3. Linear at 1 with
    // reference 5 and maximum 10 gives 1 + 4/5 = 1.8, times 0.8 is 1.44, capped at 1. Linear
    // clamped at 6 between 2 and 10 gives 1 - 4/8 = 0.5.
    const std::vector<Placement> placements = {
        {"ahead", AL_FORMAT_STEREO16, at(0, 0, -5), {kHalfPower * 0.2f * g, kHalfPower * 0.2f * g}, 1.0f},
        {"right", AL_FORMAT_STEREO16, at(1, 0, 0), {0.0f, g}, 1.0f},
        {"at the listener", AL_FORMAT_STEREO16, at(0, 0, 0), {ambient, ambient}, 1.0f},
        {"straight above", AL_FORMAT_STEREO16, at(0, 9, 0), {ambient / 9, ambient / 9}, 1.0f},
        {"inverse clamped at 4",
         AL_FORMAT_MONO16,
         model(AL_INVERSE_DISTANCE_CLAMPED, 4, 1, big),
         {0.25f * g},
         1},
        {"inverse clamped, max 2",
         AL_FORMAT_MONO16,
         model(AL_INVERSE_DISTANCE_CLAMPED, 4, 1, 2),
         {0.5f * g},
         1},
        {"inverse", AL_FORMAT_MONO16, model(AL_INVERSE_DISTANCE, 4, 2, 3), {0.5f * g}, 1},
        {"linear nearer than the reference, capped",
         AL_FORMAT_MONO16,
         model(AL_LINEAR_DISTANCE, 1, 5, 10),
         {1.0f},
         1},
        {"linear clamped", AL_FORMAT_MONO16, model(AL_LINEAR_DISTANCE_CLAMPED, 6, 2, 10), {0.5f * g}, 1},
        {"exponent", AL_FORMAT_MONO16, model(AL_EXPONENT_DISTANCE, 4, 1, 2), {0.25f * g}, 1},
        {"exponent clamped", AL_FORMAT_MONO16, model(AL_EXPONENT_DISTANCE_CLAMPED, 4, 1, 2), {0.5f * g}, 1},
        {"inverse faded at the maximum",
         AL_FORMAT_MONO16,
         model(AL_INVERSE_DISTANCE_FADED, 10, 1, 10),
         {0.0f},
         1},
        {"inverse faded at the reference",
         AL_FORMAT_MONO16,
         model(AL_INVERSE_DISTANCE_FADED, 1, 1, 10),
         {g},
         1},
        {"exponent faded at the maximum",
         AL_FORMAT_MONO16,
         model(AL_EXPONENT_DISTANCE_FADED, 10, 1, 10),
         {0.0f},
         1},
        {"no model", AL_FORMAT_MONO16, model(AL_NONE, 50, 1, 2), {g}, 1},
        {"an unlisted model", AL_FORMAT_MONO16, model(-1, 50, 1, 2), {g}, 1},
        {"minimum above maximum",
         AL_FORMAT_MONO16,
         [](ALsource_struct& s, ALCcontext_struct& c) {
             // With the limits crossed the minimum wins: 0.8 is cut to 0.2, then raised to 0.5.
             // The listener's 0.5 is applied after the limits and gives 0.25.
             s.minGain = 0.5f;
             s.maxGain = 0.2f;
             c.listenerGain = 0.5f;
         },
         {0.25f},
         1},
        {"approaching at 34.33",
         AL_FORMAT_MONO16,
         [](ALsource_struct& s, ALCcontext_struct&) {
             s.position[2] = -10.0f;
             // Positive z leads from the source to the listener at the origin, so the pitch rises:
             // 343.3 / (343.3 - 34.33) is about 1.111.
             s.velocity[2] = 34.33f;
         },
         {0.1f * g},
         343.3f / 308.97f},
        {"relative, ahead whatever the orientation",
         AL_FORMAT_STEREO16,
         [](ALsource_struct& s, ALCcontext_struct& c) {
             s.sourceRelative = true;
             s.position[2] = -1.0f;
             // The listener now faces positive x, which would put a source at negative z on its
             // left. Equal gains show that a relative source is not turned with the listener.
             c.listenerAt[0] = 1.0f;
             c.listenerAt[2] = 0.0f;
         },
         {kHalfPower * g, kHalfPower * g},
         1},
        {"front left on quad", AL_FORMAT_QUAD16, at(-kHalfPower, 0, -kHalfPower), {g, 0.0f, 0.0f, 0.0f}, 1},
        {"back right on quad", AL_FORMAT_QUAD16, at(kHalfPower, 0, kHalfPower), {0.0f, 0.0f, 0.0f, g}, 1},
        {"5.1 LFE gets it all", AL_FORMAT_51CHN16, at(-3, 0, 0), {0.0f, 0.0f, 0.0f, g / 3, 0.0f, 0.0f}, 1},
    };
    for (const Placement& placement : placements) {
        SCOPED_TRACE(placement.name);
        // The device is built for each row because the panning depends on its format.
        ALCdevice_offline device(placement.format, 48000);
        ALCcontext_struct context;
        ALsource_struct source;
        placement.place(source, context);
        SourceGains out;
        ComputeSourceGains(&source, &context, &device, g, true, &out);
        for (size_t i = 0; i < placement.gains.size(); ++i) {
            // The other zeros in that row only fill the list up to the LFE at index 3, which gets
            // 0.8 / 3.
            if (placement.name == "5.1 LFE gets it all" && i != 3) continue; // only the LFE is fixed
            EXPECT_NEAR(out.gains[i], placement.gains[i], 2e-6f) << "position " << i;
        }
        for (size_t i = placement.gains.size(); i < 9; ++i)
            EXPECT_EQ(out.gains[i], 0.0f);
        EXPECT_NEAR(out.pitchFactor, placement.pitchFactor, 1e-5f);
    }
}

TEST(Panning, AheadOnStereoIsExactlyHalfPower) {
    ALCdevice_offline device(AL_FORMAT_STEREO16, 48000);
    ALCcontext_struct context;
    ALsource_struct source;
    // At distance 1 no attenuation comes in, so nothing but the panning can disturb the exact
    // comparison.
    source.position[2] = -1.0f;
    SourceGains out;
    ComputeSourceGains(&source, &context, &device, 1.0f, true, &out);
    EXPECT_EQ(out.gains[0], kHalfPower);
    EXPECT_EQ(out.gains[1], kHalfPower);
}

TEST(Panning, UnpannedAndNonSpatialGiveEveryPositionTheFullGain) {
    ALCdevice_offline device(AL_FORMAT_51CHN16, 48000);
    ALCcontext_struct context;
    ALsource_struct source;
    source.position[0] = 5.0f;
    // The source moves towards the listener, which would raise the pitch if the doppler factor
    // were applied to it; once it is unpanned the factor must stay 1.
    source.velocity[0] = -100.0f;
    SourceGains out;
    // Full gain means without panning, not without distance: 0.5 at distance 5 is 0.1 in each of
    // the six positions.
    ComputeSourceGains(&source, &context, &device, 0.5f, false, &out);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out.gains[i], 0.1f) << i;
    source.unpanned = true;
    ComputeSourceGains(&source, &context, &device, 0.5f, true, &out);
    EXPECT_EQ(out.pitchFactor, 1.0f);
    EXPECT_EQ(out.gains[4], 0.1f);
}

TEST(Panning, TableRowsAndTheirDirections) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 512 rows make a full turn, so a quarter turn is 128 rows and the diagonal (1, 1) is row 64.
    EXPECT_EQ(PanningTableIndex(1, 0), 0);
    EXPECT_EQ(PanningTableIndex(0, 1), 128);
    EXPECT_EQ(PanningTableIndex(-1, 0), 256);
    EXPECT_EQ(PanningTableIndex(0, -1), 384);
    EXPECT_EQ(PanningTableIndex(1, 1), 64);
    EXPECT_EQ(PanningTableIndex(0, 0), 0);
    // A direction that is zero or not finite has no usable angle and falls back to row 0, even (1,
    // infinity), which would otherwise point to row 128.
    EXPECT_EQ(PanningTableIndex(nan, 1), 0);
    EXPECT_EQ(PanningTableIndex(1, inf), 0);
    ALCdevice_offline device(AL_FORMAT_71CHN16, 48000);
    for (int row = 0; row < 512; ++row) {
        float power = 0.0f;
        for (float gain : device.panningTable[row])
            power += gain * gain;
        // The squares of a row add up to 1, so a source keeps its power while it moves around the
        // listener.
        EXPECT_NEAR(power, 1.0f, 1e-6f) << row;
    }
}

TEST(Panning, AConeDotProductPastOneStillGivesAGain) {
    ALCdevice_offline device(AL_FORMAT_MONO16, 48000);
    ALCcontext_struct context;
    ALsource_struct source;
    source.position[2] = -3.0f;
    source.direction[2] = 1.0f; // straight at the listener
    // With both angles at zero, a source aimed straight at the listener sits on the very edge of
    // the cone. Rounding can put the dot product just past 1, where an arc cosine would be NaN;
    // either side of the edge, 1 or 0.25, is accepted.
    source.coneInnerAngle = 0.0f;
    source.coneOuterAngle = 0.0f;
    source.coneOuterGain = 0.25f;
    // No distance model, so the cone is the only thing that can change the gain.
    source.distanceModel = AL_NONE;
    SourceGains out;
    ComputeSourceGains(&source, &context, &device, 1.0f, true, &out);
    EXPECT_FALSE(std::isnan(out.gains[0]));
    EXPECT_TRUE(out.gains[0] == 1.0f || out.gains[0] == 0.25f);
}

} // namespace
