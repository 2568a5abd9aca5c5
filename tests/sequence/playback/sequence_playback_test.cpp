// Sequence playback: the head advance under the three loop modes, pause and the first update, the
// key-at-time search, the node tree with its matrices and inherited values, and a sequence nested in
// itself.
#include "sequence/playback_world.h"

#include "gfx/matrix.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace seqplay;

namespace {

class SequencePlayback : public PlaybackWorld {};

struct PlayCase {
    const char* name;
    int32_t loopMode;
    float length;
    float head, direction;
    bool paused, started;
    float expectHead, expectDirection;
    bool finished, wrapped;
};

TEST_F(SequencePlayback, OneUpdateMovesEachHeadByItsLoopMode) {
    const PlayCase cases[] = {
        {"once at 0 moving back finishes", 0, 30, 0, -1, false, true, 0, -1, true, true},
        {"once at 0 standing still does not", 0, 30, 0, 0, false, true, 0, 0, false, false},
        {"once past the end clamps and finishes", 0, 30, 29.5f, 1, false, true, 30, 1, true, true},
        {"loop at exactly the length wraps to 0", 1, 30, 29, 1, false, true, 0, 1, false, true},
        {"ping-pong reflects with direction exactly -1", 2, 30, 29.75f, 0.5f, false, true, 29.75f, -1, false,
         true},
        {"paused and started: no update", 0, 30, 5, 1, true, true, 5, 1, false, false},
        {"paused, never started: set up, no advance", 0, 30, 5, 1, true, false, 5, 1, false, false},
        {"loop without length keeps the head and wraps", 1, 0, 0, 1, false, true, 1, 1, false, true},
        {"ping-pong without length wraps in place", 2, 0, 0, 1, false, true, 1, 1, false, true},
        {"ping-pong without length reflects a negative head", 2, 0, -3, -0.5f, false, true, 3.5f, 1, false,
         true},
    };
    std::vector<SequenceInfo> sequences;
    for (const PlayCase& c : cases) {
        SequenceInfo sequence = Sequence(c.loopMode, c.length, {Track("KVGraphicTrack", "g")});
        if (std::string(c.name).find("past the end") != std::string::npos)
            sequence.messageKeyframes = {Frame(30, 0, {MessageKey({"end"})})};
        sequences.push_back(sequence);
    }
    ASSERT_TRUE(Load(sequences));
    std::vector<CSequenceInstance*> instances;
    for (size_t i = 0; i < std::size(cases); ++i) {
        CSequenceInstance* instance = InstanceOf(Play(static_cast<int32_t>(i)));
        ASSERT_NE(instance, nullptr);
        instance->headPosition = instance->prevHeadPosition = cases[i].head;
        if (cases[i].paused) instance->prevHeadPosition = -7; // an update would overwrite it
        instance->headDirection = cases[i].direction;
        instance->paused = cases[i].paused;
        instance->started = cases[i].started;
        instances.push_back(instance);
    }
    Update();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PlayCase& c = cases[i];
        const CSequenceInstance* instance = instances[i];
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(instance->headPosition, c.expectHead);
        EXPECT_FLOAT_EQ(instance->headDirection, c.expectDirection);
        EXPECT_EQ(instance->finished != 0, c.finished);
        EXPECT_EQ(instance->wrappedThisFrame != 0, c.wrapped);
        EXPECT_EQ(instance->started, 1);
        const bool updated = !(c.paused && c.started);
        EXPECT_EQ(instance->activeTracks != nullptr, updated);
        if (!updated) {
            EXPECT_FLOAT_EQ(instance->prevHeadPosition, -7);
        }
    }
    // The frame that finishes still collects the message at the end.
    EXPECT_EQ(Sequence_PendingEventCount(), 1);
}

TEST_F(SequencePlayback, AKeyCoversItsSpanAndTheLastStretchedKeyEverythingAfter) {
    CKeyFrameStore* store = Keep(new CKeyFrameStore(TRACK_GRAPHIC));
    EXPECT_TRUE(store->AddKeyframe(0, 5, false, KeyChannelMap_New()));
    EXPECT_TRUE(store->AddKeyframe(10, 1, true, KeyChannelMap_New()));
    EXPECT_TRUE(store->AddKeyframe(30, 1, true, KeyChannelMap_New()));
    const struct {
        float time;
        int32_t key;
    } cases[] = {{0, 0}, {4.99f, 0}, {5, -1}, {9.99f, -1}, {10, 1}, {29.99f, 1}, {30, 2}, {1e30f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Sequence_KeyAt(store, c.time, 100), c.key) << c.time;

    CKeyFrameStore* single = Keep(new CKeyFrameStore(TRACK_GRAPHIC));
    EXPECT_TRUE(single->AddKeyframe(0, 5, false, KeyChannelMap_New()));
    EXPECT_EQ(Sequence_KeyAt(single, 5, 5), 0) << "a head standing on the end shows the key ending there";
    EXPECT_EQ(Sequence_KeyAt(single, 5, 6), -1);
    EXPECT_EQ(Sequence_KeyAt(Keep(new CKeyFrameStore(TRACK_GRAPHIC)), 0, 10), -1);
}

Matrix4 Translation(float x, float y) {
    Matrix4 m = Matrix_Identity();
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

Matrix4 Product(std::initializer_list<Matrix4> factors) {
    Matrix4 result = Matrix_Identity();
    for (const Matrix4& factor : factors) {
        Matrix4 next;
        Matrix_Multiply(&next, result, factor);
        result = next;
    }
    return result;
}

void ExpectMatrix(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-4) << "element " << i;
}

SequenceTrackInfo ColourTrack(const char* name, int32_t subType, uint32_t colour) {
    SequenceTrackInfo track =
        Track("KVColourTrack", name, {Frame(0, 1, {Words(0, {colour, 0, 0xFFFFFFFFu})}, 1)});
    track.subType = subType;
    return track;
}

// A group (origin 7, 8; gain 0.5; image index 2; multiply colour with alpha 128) holding a graphic
// track with position, rotation, scale, origin, gain and image index, and a disabled graphic track
// with a sub-track; beside the group a real track at the root. Lists hold the reverse of the
// writer's order.
SequenceInfo NodeSequence(int32_t groupTraits) {
    SequenceTrackInfo graphic = Track(
        "KVGraphicTrack", "sprite", {},
        {RealTrack("image_index", PARAM_IMAGE_INDEX, {{0, {3}}}),
         RealTrack("gain", PARAM_GAIN, {{0, {0.5f}}}), RealTrack("origin", PARAM_ORIGIN, {{0, {4, 5}}}),
         RealTrack("scale", PARAM_SCALE, {{0, {2, 3}}}), RealTrack("rotation", PARAM_ROTATION, {{0, {90}}}),
         RealTrack("position", PARAM_POSITION, {{0, {10, 20}}})});
    SequenceTrackInfo disabled = Track("KVGraphicTrack", "off", {}, {Track("KVGraphicTrack", "below")});
    disabled.tags = {{2, 0}};
    SequenceTrackInfo group = Track(
        "KVGroupTrack", "group", {},
        {disabled, graphic, ColourTrack("image_blend", PARAM_BLEND_MULTIPLY, 0x80FFFFFFu),
         RealTrack("image_index", PARAM_IMAGE_INDEX, {{0, {2}}}),
         RealTrack("gain", PARAM_GAIN, {{0, {0.5f}}}), RealTrack("origin", PARAM_ORIGIN, {{0, {7, 8}}})});
    group.traits = groupTraits;
    return Sequence(1, 60, {group, RealTrack("position", PARAM_POSITION, {{0, {1, 1}}})});
}

TEST_F(SequencePlayback, NodesMirrorTheEvaluatedTracksWithTheirMatricesAndInheritedValues) {
    ASSERT_TRUE(Load({NodeSequence(0), NodeSequence(1)}));
    CSequenceLayerElement* element = Play(0);
    CSequenceLayerElement* unplaced = Play(1);
    Update();

    // The root real track gets no node; the group one; under it only the graphic track (the disabled
    // one and its subtree, and the parameter tracks, none).
    TrackEvalNode* group = InstanceOf(element)->activeTracks;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->nextSibling, nullptr);
    EXPECT_EQ(group->parent, nullptr);
    EXPECT_EQ(group->track->type, TRACK_GROUP);
    TrackEvalNode* sprite = group->firstChild;
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->nextSibling, nullptr);
    EXPECT_EQ(sprite->firstChild, nullptr);
    EXPECT_EQ(sprite->parent, group);
    EXPECT_STREQ(sprite->track->name, "sprite");

    Matrix4 rotation;
    Matrix_BuildRotationZ(&rotation, 90);
    Matrix4 scale = Matrix_Identity();
    scale.m[0] = 2;
    scale.m[5] = 3;
    const Matrix4 local = Product({Translation(-4, -5), scale, rotation, Translation(10, 20)});
    // Children sit relative to the parent's origin point, unless bit 0 of the parent's traits is set.
    ExpectMatrix(sprite->matrix, Product({local, Translation(7, 8)}));
    ExpectMatrix(InstanceOf(unplaced)->activeTracks->firstChild->matrix, local);
    ExpectMatrix(group->matrix, Translation(-7, -8));

    // Multiplied, added, and taken from the parent when the node has none of its own.
    EXPECT_FLOAT_EQ(sprite->gain, 0.25f);
    EXPECT_FLOAT_EQ(sprite->imageindex, 5);
    EXPECT_NEAR(sprite->colourMultiply[3], 128 / 255.0f, 1e-6);
    const uint32_t bits = Sequence_ParameterBit(PARAM_GAIN) | Sequence_ParameterBit(PARAM_IMAGE_INDEX) |
                          Sequence_ParameterBit(PARAM_BLEND_MULTIPLY) | Sequence_ParameterBit(PARAM_POSITION);
    EXPECT_EQ(sprite->setMask & bits, bits);

    // The n-th track keeps the n-th node from frame to frame.
    Update();
    EXPECT_EQ(InstanceOf(element)->activeTracks, group);
    EXPECT_EQ(group->firstChild, sprite);
    EXPECT_FLOAT_EQ(sprite->gain, 0.25f) << "recomputed, not combined twice";
}

TEST_F(SequencePlayback, ASequenceTrackNamingItsOwnSequenceIsEvaluatedOnce) {
    SequenceInfo nested =
        Sequence(1, 60, {Track("KVSequenceTrack", "self", {Frame(0, 60, {Words(0, {0})})})});
    ASSERT_TRUE(Load({nested}));
    CSequenceLayerElement* element = Play(0);
    Update();
    Update();
    const TrackEvalNode* node = InstanceOf(element)->activeTracks;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->sequenceID, -1) << "the sequence is already being evaluated";
    EXPECT_EQ(node->firstChild, nullptr);
    EXPECT_EQ(Sequence_EvalStackCount(), 0);
}

TEST_F(SequencePlayback, ANestedSequencePlaysAtItsOwnTimeUnderItsTrack) {
    SequenceTrackInfo position = RealTrack("position", PARAM_POSITION, {{0, {0, 0}}, {10, {10, 0}}}, 1, 0);
    SequenceInfo inner = Sequence(1, 10, {Track("KVGraphicTrack", "inner", {}, {position})});
    inner.playbackSpeed = 60; // twice the outer rate
    SequenceInfo outer =
        Sequence(1, 60, {Track("KVSequenceTrack", "nested", {Frame(2, 40, {Words(0, {1})})})});
    ASSERT_TRUE(Load({outer, inner}));
    CSequenceInstance* instance = InstanceOf(Play(0));
    instance->headPosition = 4; // one update on: 5, three frames into the key, six inner frames
    Update();
    const TrackEvalNode* node = instance->activeTracks;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->sequenceID, 1);
    ASSERT_NE(node->firstChild, nullptr);
    EXPECT_EQ(node->firstChild->parent, node);
    EXPECT_NEAR(node->firstChild->posx, 6, 1e-4);
}

// Sub-tracks nested far deeper than a native stack could follow level by level, with a nested sequence
// at the bottom: every level gets its node, the top's gain reaches the bottom and the nested sequence
// plays at its own time under its track.
TEST_F(SequencePlayback, TracksNestedVeryDeepAreEvaluatedLevelByLevel) {
    constexpr int32_t kDepth = 50000;
    SequenceTrackInfo top = Track("KVGroupTrack", "top", {}, {RealTrack("gain", PARAM_GAIN, {{0, {0.5f}}})});
    SequenceTrackInfo position = RealTrack("position", PARAM_POSITION, {{0, {0, 0}}, {10, {10, 0}}}, 1, 0);
    SequenceInfo inner = Sequence(1, 10, {Track("KVGraphicTrack", "inner", {}, {position})});
    inner.playbackSpeed = 60; // twice the outer rate
    SequenceInfo holder =
        Sequence(1, 60, {Track("KVSequenceTrack", "nested", {Frame(2, 40, {Words(0, {2})})})});
    ASSERT_TRUE(Load({Sequence(1, 60, {top}), holder, inner}));
    CSequenceBaseTrack* nested = CSequenceManager::GetSequence(1)->tracks.first;
    NestUnderGroups(CSequenceManager::GetSequence(0)->tracks.first, nested, kDepth);
    CSequenceInstance* instance = InstanceOf(Play(0));
    instance->started = 1;      // the evaluation alone
    instance->headPosition = 4; // one update on: 5, three frames into the key, six inner frames
    Update();
    const TrackEvalNode* node = instance->activeTracks;
    for (int32_t level = 0; level < kDepth && node != nullptr; ++level)
        node = node->firstChild;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->track, nested);
    EXPECT_EQ(node->sequenceID, 2);
    ASSERT_NE(node->firstChild, nullptr);
    EXPECT_NEAR(node->firstChild->posx, 6, 1e-4);
    EXPECT_FLOAT_EQ(node->firstChild->gain, 0.5f);
    EXPECT_EQ(Sequence_EvalStackCount(), 0);
}

// An update with each of its requests refused in turn (answered with null): a level the walk's stack has
// no room for is left out whole, so the nodes there are run from the top down, each of its level's
// track, and the evaluation stack is as it was; the next update evaluates every level.
TEST_F(SequencePlayback, ALevelTheWalkHasNoRoomForIsLeftOutWhole) {
    constexpr int32_t kDepth = 40;
    ASSERT_TRUE(Load(
        {Sequence(1, 60, {Track("KVGroupTrack", "top")}), Sequence(1, 60, {Track("KVGroupTrack", "leaf")})}));
    NestUnderGroups(CSequenceManager::GetSequence(0)->tracks.first,
                    CSequenceManager::GetSequence(1)->tracks.first, kDepth);
    std::vector<const CSequenceBaseTrack*> levels;
    for (const CSequenceBaseTrack* track = CSequenceManager::GetSequence(0)->tracks.first; track != nullptr;
         track = track->subTracks.first)
        levels.push_back(track);
    ASSERT_EQ(levels.size(), static_cast<size_t>(kDepth + 1));
    CSequenceLayerElement* element = Play(0);
    CSequenceInstance* instance = InstanceOf(element);
    instance->started = 1;
    const auto evaluatedLevels = [&] {
        size_t level = 0;
        for (const TrackEvalNode* node = instance->activeTracks; node != nullptr;
             node = node->firstChild, ++level) {
            if (level >= levels.size() || node->track != levels[level]) return static_cast<size_t>(0);
            EXPECT_EQ(node->nextSibling, nullptr);
        }
        return level;
    };
    size_t fewest = levels.size();
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { CSequenceManager::UpdateInstance(element, false); },
                                                 [&](bool) {
                                                     EXPECT_EQ(Sequence_EvalStackCount(), 0);
                                                     const size_t evaluated = evaluatedLevels();
                                                     EXPECT_TRUE(instance->activeTracks == nullptr ||
                                                                 evaluated > 0);
                                                     fewest = std::min(fewest, evaluated);
                                                     instance->activeTracks = nullptr;
                                                 }));
    EXPECT_LT(fewest, levels.size()) << "some refusal left levels out";
    CSequenceManager::UpdateInstance(element, false);
    EXPECT_EQ(evaluatedLevels(), levels.size());
}

TEST_F(SequencePlayback, ASequenceDrivenSpriteCollectsItsEventsOnlyWhileTheOuterSequenceMoves) {
    // A two-frame sprite whose own sequence has a message at 0, shown by a graphic key from 0.
    const int32_t spriteIndex = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(spriteIndex);
    sprite->frameCount = 2;
    auto* own = Keep(new CSequence());
    own->length = 10;
    KeyChannelMap* map = KeyChannelMap_New();
    auto* message = static_cast<CMessageEventKey*>(Key_New(KEY_MESSAGE_EVENT));
    const char* text = "step";
    message->SetEvents(1, &text);
    EXPECT_TRUE(map->Insert(0, message));
    EXPECT_TRUE(own->messageEventStore->AddKeyframe(0, 0, false, map));
    own->tracks.Add(own, Track_New(TRACK_SPRITE_FRAMES));
    sprite->sequence = own;
    const SequenceTrackInfo graphic =
        Track("KVGraphicTrack", "g", {Frame(0, 60, {Words(0, {static_cast<uint32_t>(spriteIndex)})})});
    SequenceInfo moving = Sequence(0, 60, {graphic});
    SequenceInfo standing = moving;
    standing.playbackSpeed = 0; // the sprite's rate relative to it is 0, not a division by zero
    ASSERT_TRUE(Load({moving, standing}));
    CSequenceLayerElement* movingElement = Play(0);
    CSequenceLayerElement* standingElement = Play(1);
    Update();
    EXPECT_EQ(InstanceOf(movingElement)->activeTracks->spriteIndex, spriteIndex);
    EXPECT_EQ(InstanceOf(standingElement)->activeTracks->spriteIndex, spriteIndex);
    EXPECT_EQ(Sequence_PendingSpriteEventCount(), 1) << "the moving sequence's sprite crossed its message";
    sprite->sequence = nullptr;
}

TEST_F(SequencePlayback, SpriteFramesAreReadBetweenKeys) {
    CSequenceBaseTrack* track = Keep(Track_New(TRACK_SPRITE_FRAMES));
    const auto add = [track](float frame, float length, int32_t image) {
        KeyChannelMap* map = KeyChannelMap_New();
        if (image >= 0) {
            auto* key = static_cast<CSpriteFramesTrackKey*>(Key_New(TRACK_SPRITE_FRAMES));
            key->imageIndex = image;
            EXPECT_TRUE(map->Insert(0, key));
        }
        EXPECT_TRUE(track->store->AddKeyframe(frame, length, false, map));
    };
    add(0, 4, 2);  // data, the next key without: one image further per length
    add(4, 4, -1); // without data: the next key's image
    add(8, 4, 6);  // data on both sides: towards the next key's image
    add(12, 4, 10);
    add(20, 2, -1); // without data and without a next key
    const struct {
        float time;
        float image;
    } cases[] = {{0, 2}, {2, 2.5f}, {5, 6}, {10, 8}, {13, 10.25f}, {17, -1}, {21, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(track, c.time), c.image) << c.time;
    // A script may put two keys on one frame (or the next one before): the key's own image, not a
    // division by nothing.
    for (const float frame : {8.0f, 7.0f}) {
        track->store->keys[3]->position = frame;
        EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(track, 9), 6) << "the next key at " << frame;
    }
}

} // namespace
