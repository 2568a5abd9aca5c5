// Parameter tracks: the point caches built from plain and curve keys, colour clamping, the parameter
// flag across passes, the integrated image speed, and caches that follow script edits.
#include "sequence/curves/anim_curve.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sequence/tracks/sequence_track.h"
#include "support/heap_failure.h"
#include "support/script_error.h"
#include "support/sequence_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testvalues::Real;

// Builds tracks key by key, evaluates them at chosen head positions and compares the results with
// numbers worked out by hand. The static helpers put a key on channel 0 of a track and read
// channel 0 back, while the later tests hang parameter tracks under a graphic track and let
// Sequence_EvaluateParameters fill a node. An evaluation builds the track's point cache on demand,
// so tests that edit keys, keyframes or curves evaluate once before the edit and again after it. A
// few tests read the cache itself, which is a flat array of time and value pairs.
class ParameterEval : public seqtest::SequenceWorld {
  protected:
    // The cast is unchecked, so the type must be one whose track is a parameter track; graphic
    // tracks are made with Track_New directly. Interpolation 1 runs linearly between points and 0
    // steps from one to the next.
    CSequenceParameterTrack* NewTrack(int32_t type, int32_t subType = 0, int32_t interpolation = 1) {
        auto* track = static_cast<CSequenceParameterTrack*>(Keep(Track_New(type)));
        track->subType = subType;
        track->interpolation = interpolation;
        return track;
    }

    // The channel number is given twice, in the key and as its place in the map, and both must be
    // the channel that Value asks for. The key is returned so that a test can give it a curve or
    // change it later.
    static CRealTrackKey* AddReal(CSequenceBaseTrack* track, float frame, float length, float value,
                                  bool stretch = false) {
        auto* key = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
        key->channel = 0;
        key->value = value;
        KeyChannelMap* map = KeyChannelMap_New();
        map->Insert(0, key);
        track->store->AddKeyframe(frame, length, stretch, map);
        return key;
    }

    // Red is the lowest byte of the colour word: 0xFF000033 has red 0x33, which is 51.
    static CColorTrackKey* AddColour(CSequenceBaseTrack* track, float frame, float length, uint32_t colour) {
        auto* key = static_cast<CColorTrackKey*>(Key_New(TRACK_COLOUR));
        key->channel = 0;
        key->colour = colour;
        KeyChannelMap* map = KeyChannelMap_New();
        map->Insert(0, key);
        track->store->AddKeyframe(frame, length, false, map);
        return key;
    }

    // A curve of the table with one linear channel through the points.
    static CAnimCurve* Curve(std::vector<std::pair<float, float>> points) {
        CAnimCurve* curve = AnimCurve_Create();
        auto* channel = new CAnimCurveChannel();
        std::vector<CCurvePoint*> made;
        for (const auto& [x, y] : points) {
            // Each point is an object of its own, which lets a test later take one from the
            // channel and edit it alone.
            made.push_back(new CCurvePoint());
            made.back()->posx = x;
            made.back()->value = y;
        }
        channel->SetPoints(made.data(), static_cast<int32_t>(made.size()));
        curve->SetChannels(&channel, 1);
        return curve;
    }

    static float Value(CSequenceBaseTrack* track, float time, float length = 60) {
        // No test expects -999, so an evaluation that reports success without writing a value
        // still fails the caller's comparison.
        float value = -999;
        EXPECT_TRUE(Sequence_EvaluateAtLinked(track, 0, time, length, &value, nullptr)) << time;
        return value;
    }

    static uint32_t Colour(CSequenceBaseTrack* track, float time, float length = 60) {
        // The red byte of this filler is 0xEF, or 239, which no colour test expects, so a word
        // left unwritten shows up as a wrong red.
        uint32_t word = 0xDEADBEEF;
        EXPECT_TRUE(Sequence_EvaluateAtLinked(track, 0, time, length, nullptr, &word)) << time;
        return word;
    }
};

TEST_F(ParameterEval, PointCachesFollowTheKeys) {
    struct Probe {
        float time;
        float value; // real value, or (colour rows) the red byte / 255
    };
    struct Row {
        const char* name;
        // Run inside the loop below, so each row's track is made under that row's trace.
        std::function<CSequenceParameterTrack*()> build;
        float length;
        std::vector<Probe> probes;
    };
    const std::vector<Row> rows = {
        {"a real key holds over its length, then runs linearly to the next",
         [&] {
             CSequenceParameterTrack* track = NewTrack(TRACK_REAL);
             // The value 1 holds from 10 to 15, and 17.5 is halfway to the key at 20: 1 + 0.5 * 2
             // = 2. Times 0 and 50 lie outside the points and take the nearest one's value.
             AddReal(track, 10, 5, 1);
             AddReal(track, 20, 1, 3);
             return track;
         },
         60,
         {{0, 1}, {12, 1}, {15, 1}, {17.5f, 2}, {20, 3}, {50, 3}}},
        {"its colour twin holds one frame less",
         [&] {
             CSequenceParameterTrack* track = NewTrack(TRACK_COLOUR);
             // The hold ends at 14, so 17 is halfway to 20: 51 + 0.5 * 204 = 153. A hold up to 15
             // would give about 133, well outside the tolerance.
             AddColour(track, 10, 5, 0xFF000033u); // red 51
             AddColour(track, 20, 1, 0xFF0000FFu); // red 255
             return track;
         },
         60,
         {{14, 51 / 255.0f}, {17, 153 / 255.0f}, {20, 1}}},
        {"a curve key scales its curve over its span",
         [&] {
             CSequenceParameterTrack* track = NewTrack(TRACK_REAL);
             // The fraction of the length does not count: the curve spans 20 frames, from 10 to
             // 30, so frame 20 is x 0.5 and gives 5. A span of 20.7 would give about 4.83.
             AddReal(track, 10, 20.7f, 0)->curveIndex = Curve({{0, 0}, {1, 10}})->index;
             return track;
         },
         60,
         {{10, 0}, {20, 5}, {30, 10}}},
        {"a step track holds each point",
         [&] {
             CSequenceParameterTrack* track = NewTrack(TRACK_REAL, 0, 0);
             // Frame 9.9 would be close to 8 on a linear track; here it is still 4.
             AddReal(track, 0, 1, 4);
             AddReal(track, 10, 1, 8);
             return track;
         },
         60,
         {{9.9f, 4}, {10, 8}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSequenceParameterTrack* track = row.build();
        for (const Probe& probe : row.probes) {
            if (track->type == TRACK_REAL) {
                EXPECT_NEAR(Value(track, probe.time, row.length), probe.value, 1e-4) << probe.time;
            } else {
                const float red = static_cast<float>(Colour(track, probe.time, row.length) & 0xFFu) / 255.0f;
                // The tolerance is one step of the byte, since the evaluated red is a whole number
                // from 0 to 255.
                EXPECT_NEAR(red, probe.value, 1.0f / 255.0f) << probe.time;
            }
        }
    }

    // One stretched key at 0 in a sequence of length 30 reaches one frame past the end.
    CSequenceParameterTrack* stretched = NewTrack(TRACK_REAL);
    AddReal(stretched, 0, 1, 7, true);
    // Called for its side effect: it builds the cache that the next lines read.
    Value(stretched, 0, 30);
    // An assertion, because four floats are read next: two samples of a time and a value each. The
    // second lies at 30 + 1 = 31.
    ASSERT_EQ(stretched->cacheSampleCounts[0], 2);
    const float* points = stretched->cacheSamples[0];
    EXPECT_EQ(std::vector<float>(points, points + 4), (std::vector<float>{0, 7, 31, 7}));
}

// A point cache that cannot grow gives no value, and writes nothing, until there is memory for it.
TEST_F(ParameterEval, ACacheThatCannotGrowGivesNoValue) {
    CSequenceParameterTrack* track = NewTrack(TRACK_REAL);
    AddReal(track, 10, 5, 1);
    float value = -999;
    {
        // The block ends the heap failure before the second lookup, which needs memory again.
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        EXPECT_FALSE(track->LookupPoint(0, 12, 60, &value));
    }
    EXPECT_EQ(value, -999);
    // The same lookup now succeeds, so the failed build must not have left the cache marked as up
    // to date.
    EXPECT_TRUE(track->LookupPoint(0, 12, 60, &value));
    EXPECT_EQ(value, 1);
}

TEST_F(ParameterEval, ColourCurvesOutsideTheRangeClampToTheByte) {
    CSequenceParameterTrack* track = NewTrack(TRACK_COLOUR);
    // Over a key of 10 frames the points fall on frames 0, 5 and 10. The clamp has to come before
    // the conversion to an integer, as 1e30 fits no integer type and such a conversion is
    // undefined in C++. The value 128 is in range and passes unchanged.
    AddColour(track, 0, 10, 0xFFFFFFFFu)->curveIndex = Curve({{0, -400}, {0.5f, 1e30f}, {1, 128}})->index;
    EXPECT_EQ(Colour(track, 0) & 0xFFu, 0u);
    EXPECT_EQ(Colour(track, 5) & 0xFFu, 255u);
    EXPECT_EQ(Colour(track, 10) & 0xFFu, 128u);
}

TEST_F(ParameterEval, AFlaggedTrackSetsItsValueOnceAndAnUnflaggedOneEveryPass) {
    CSequenceBaseTrack* graphic = Keep(Track_New(TRACK_GRAPHIC));
    CSequenceParameterTrack* flagged = NewTrack(TRACK_REAL, PARAM_POSITION);
    flagged->parameterFlag = 1;
    CRealTrackKey* flaggedKey = AddReal(flagged, 0, 100, 10);
    graphic->subTracks.Add(graphic, flagged);
    auto* node = Keep(new TrackEvalNode());
    const uint32_t bit = Sequence_ParameterBit(PARAM_POSITION);

    // The last argument is the inherit mask; with all its bits set, the node keeps what earlier
    // passes recorded in creationMask.
    Sequence_EvaluateParameters(graphic, 1, 60, node, ~0u);
    EXPECT_FLOAT_EQ(node->posx, 10);
    EXPECT_EQ(node->creationMask & bit, bit);
    flaggedKey->value = 15;
    // A direct write to the field does not announce itself. Without this call a stale cache could
    // explain the 10 below just as well as the flag does.
    flaggedKey->MarkChanged();
    Sequence_EvaluateParameters(graphic, 2, 60, node, ~0u);
    EXPECT_FLOAT_EQ(node->posx, 10) << "kept while the inherit mask keeps the bit";
    // Clearing just the position bit makes the flagged track evaluate again, and the changed key
    // gives 15.
    Sequence_EvaluateParameters(graphic, 3, 60, node, ~bit);
    EXPECT_FLOAT_EQ(node->posx, 15) << "evaluated again once the parent sets the parameter itself";

    // With an unflagged track after it in the list, the unflagged one wins in every pass.
    CSequenceParameterTrack* plain = NewTrack(TRACK_REAL, PARAM_POSITION);
    AddReal(plain, 0, 100, 20);
    graphic->subTracks = TrackList{};
    graphic->subTracks.Add(graphic, plain);
    graphic->subTracks.Add(graphic, flagged);
    // A new node carries no creation bit over from the passes above.
    auto* second = Keep(new TrackEvalNode());
    for (int pass = 0; pass < 3; ++pass) {
        Sequence_EvaluateParameters(graphic, static_cast<float>(pass), 60, second, ~0u);
        EXPECT_FLOAT_EQ(second->posx, 20) << pass;
        // An unflagged track marks its parameter as set in the pass but leaves the creation mask
        // clear, so nothing holds it back in the next pass.
        EXPECT_EQ(second->setMask & bit, bit);
        EXPECT_EQ(second->creationMask & bit, 0u);
    }
}

TEST_F(ParameterEval, ImageFramesIntegrateTheImageSpeedSinceTheKeyBegan) {
    CSequenceBaseTrack* graphic = Keep(Track_New(TRACK_GRAPHIC));
    auto* sprite = static_cast<CGraphicTrackKey*>(Key_New(TRACK_GRAPHIC));
    KeyChannelMap* map = KeyChannelMap_New();
    map->Insert(0, sprite);
    graphic->store->AddKeyframe(10, 20, false, map);
    CSequenceParameterTrack* speed = NewTrack(TRACK_REAL, PARAM_IMAGE_SPEED);
    // Stretched, so the speed is 2 at both heads tested below.
    AddReal(speed, 10, 1, 2, true);
    graphic->subTracks.Add(graphic, speed);
    auto* node = Keep(new TrackEvalNode());
    Sequence_EvaluateParameters(graphic, 14, 60, node, ~0u);
    EXPECT_FLOAT_EQ(node->imagespeed, 2);
    // The sprite key began at 10, so at 14 the sum is 4 frames * 2 = 8. Counting from the start of
    // the sequence would give 28.
    EXPECT_FLOAT_EQ(node->imageFrames, 8);
    EXPECT_EQ(node->valueFlags & NODE_IMAGESPEED_SET, NODE_IMAGESPEED_SET);
    // The sprite key ends at 10 + 20 = 30. The speed track still has a value at 40, so the -1
    // comes from the missing sprite alone.
    Sequence_EvaluateParameters(graphic, 40, 60, node, ~0u);
    EXPECT_FLOAT_EQ(node->imageFrames, -1) << "no graphic key is active";
}

TEST_F(ParameterEval, ATrackWithoutAValueAtTheHeadStillSetsItsParameter) {
    CSequenceBaseTrack* graphic = Keep(Track_New(TRACK_GRAPHIC));
    // None of these four tracks gets a key, so there is nothing to evaluate at any head.
    CSequenceParameterTrack* position = NewTrack(TRACK_REAL, PARAM_POSITION);
    CSequenceParameterTrack* speed = NewTrack(TRACK_REAL, PARAM_IMAGE_SPEED);
    CSequenceParameterTrack* index = NewTrack(TRACK_REAL, PARAM_IMAGE_INDEX);
    CSequenceParameterTrack* multiply = NewTrack(TRACK_COLOUR, PARAM_BLEND_MULTIPLY);
    for (CSequenceBaseTrack* sub :
         {static_cast<CSequenceBaseTrack*>(position), static_cast<CSequenceBaseTrack*>(speed),
          static_cast<CSequenceBaseTrack*>(index), static_cast<CSequenceBaseTrack*>(multiply)})
        graphic->subTracks.Add(graphic, sub);
    auto* node = Keep(new TrackEvalNode());
    // Starting values that differ from the results expected of a reset, so that a field left alone
    // can be told from one written.
    node->posx = 7;
    node->imageFrames = 3;
    Sequence_EvaluateParameters(graphic, 5, 60, node, ~0u);
    for (int32_t parameter : {PARAM_POSITION, PARAM_IMAGE_SPEED, PARAM_IMAGE_INDEX, PARAM_BLEND_MULTIPLY})
        EXPECT_NE(node->setMask & Sequence_ParameterBit(parameter), 0u) << parameter;
    EXPECT_EQ(node->valueFlags & (NODE_IMAGESPEED_SET | NODE_IMAGEINDEX_SET),
              NODE_IMAGESPEED_SET | NODE_IMAGEINDEX_SET);
    EXPECT_FLOAT_EQ(node->posx, 7) << "the field keeps its value";
    EXPECT_FLOAT_EQ(node->imageFrames, -1);
    // A factor of 1 leaves a colour unchanged when multiplied.
    EXPECT_FLOAT_EQ(node->colourMultiply[0], 1);
}

TEST_F(ParameterEval, ScriptEditsOfKeysKeyframesAndCurvesShowAtTheNextLookup) {
    CSequenceParameterTrack* track = NewTrack(TRACK_REAL);
    CRealTrackKey* key = AddReal(track, 0, 10, 1);
    EXPECT_FLOAT_EQ(Value(track, 5), 1);
    // Write sets the member by name, and no MarkChanged call follows as it did for the direct
    // field write: the edit has to reach the cache by itself.
    Write(key, "value", Real(4));
    EXPECT_FLOAT_EQ(Value(track, 5), 4);
    Write(track->store->keys[0], "frame", Real(6));
    EXPECT_FLOAT_EQ(Value(track, 5), 4) << "before the first point: its value";
    // The value at 5 is 4 with or without the move, so only the time of the first sample proves
    // that the cache was rebuilt.
    EXPECT_EQ(track->cacheSamples[0][0], 6);

    CAnimCurve* curve = Curve({{0, 0}, {1, 10}});
    Write(key, "curve", seqtest::Value(curve));
    // The key now runs from 6 to 16, so 11 is x 0.5 of the curve: 5 at first, and 10 once the end
    // point is raised to 20.
    EXPECT_NEAR(Value(track, 11), 5, 1e-4);
    CCurvePoint* point = curve->channels[0]->points[1];
    // Neither the key nor the curve object is written here, only a point two levels below the
    // curve, and the track must still notice.
    Write(point, "value", Real(20));
    EXPECT_NEAR(Value(track, 11), 10, 1e-4);
}

// The keyframes a script sets in place of the store's are sampled at the next lookup, though none of
// them changed itself.
TEST_F(ParameterEval, KeyframesReplacedByScriptShowAtTheNextLookup) {
    CSequenceParameterTrack* track = NewTrack(TRACK_REAL);
    // Both keys are stretched: the second covers frame 12 while it is in the store, and the first
    // does once it is alone.
    AddReal(track, 0, 1, 1, true);
    AddReal(track, 10, 1, 3, true);
    EXPECT_FLOAT_EQ(Value(track, 12), 3);
    // Both pointers are read before the store's list is replaced, as the second is needed again
    // after it has been dropped.
    Keyframe* first = track->store->keys[0];
    Keyframe* second = track->store->keys[1];
    ASSERT_TRUE(track->store->SetKeyframes(&first, 1));
    EXPECT_FLOAT_EQ(Value(track, 12), 1) << "the second keyframe dropped";
    Keyframe* both[] = {first, second};
    ASSERT_TRUE(track->store->SetKeyframes(both, 2));
    EXPECT_FLOAT_EQ(Value(track, 12), 3) << "both again";
}

} // namespace
