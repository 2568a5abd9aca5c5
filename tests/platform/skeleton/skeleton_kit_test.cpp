/*
 * Exercises the skeleton kit from reading its texts to posing, mixing, events, clipping and
 * bounds. PosedSkeleton builds a skeleton and an animation state on the fixture's data; a test
 * sets animations, moves time on with SkAnimationState_Update and calls Pose, which writes the
 * bones and slots, fires events and derives world positions. Expected values are worked out by
 * hand from the fixture's numbers. The allocator, the texture hooks and the y direction are
 * settings of the whole kit, so a test that changes one puts it back for the next.
 */
#include "platform/skeleton/skeleton_bounds.h"
#include "platform/skeleton/skeleton_clipper.h"
#include "skeleton_kit_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// A skeleton ready to animate. The kit member is built first and destroyed last, after the
// destructor's body, so its data outlives the skeleton and the state made from it.
struct PosedSkeleton {
    KitFixture kit;
    SkSkeleton* skeleton = nullptr;
    SkAnimationStateData* mixes = nullptr;
    SkAnimationState* state = nullptr;
    PosedSkeleton() {
        // An EXPECT, since GoogleTest's fatal assertions return and so cannot be used in a
        // constructor.
        EXPECT_NE(kit.data, nullptr) << kit.json->error.c_str();
        skeleton = SkSkeleton_Create(kit.data);
        mixes = SkAnimationStateData_Create(kit.data);
        state = SkAnimationState_Create(mixes);
    }
    ~PosedSkeleton() {
        SkAnimationState_Dispose(state);
        SkAnimationStateData_Dispose(mixes);
        SkSkeleton_Dispose(skeleton);
        // The direction is shared by all skeletons; without this reset, a test that turned y down
        // would change the results of the tests after it.
        SkSkeleton_SetYDown(false);
    }
    SkAnimation* Animation(const char* name) { return SkSkeletonData_FindAnimation(kit.data, name); }
    SkBone* Bone(const char* name) { return SkSkeleton_FindBone(skeleton, name); }
    // Time stands still here: SkAnimationState_Update moves it. Apply writes local values first,
    // from which the world transforms are then computed; in the opposite order the world positions
    // would be one pose behind.
    void Pose() {
        SkAnimationState_Apply(state, skeleton);
        SkSkeleton_UpdateWorldTransform(skeleton);
    }
};

TEST(SkeletonKit, BoneChainWorldTransformsMatchHandComputedOnes) {
    PosedSkeleton posed;
    SkSkeleton_SetYDown(true);
    posed.skeleton->x = 100, posed.skeleton->y = 50;
    SkAnimationState_SetAnimation(posed.state, 0, posed.Animation("turn"), true);
    // At each time the root turns by 90 x t; on a y-down screen a turn of r moves a point at distance
    // l along angle r to (l cos r, -l sin r).
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(t);
        // The first round checks the pose at time 0; the later ones each add a quarter of a
        // second, so the state's time equals t.
        if (t > 0) SkAnimationState_Update(posed.state, 0.25f);
        posed.Pose();
        // The arm adds its own 90 degrees to the root's turn. At t = 0.5 the root is at 45
        // degrees: the arm lies at (110 + 3.54, 30 - 3.54) = (113.54, 26.46), and the hand, 4
        // along 135 degrees, at (110.71, 23.64).
        const float root = 90 * t * kPi / 180, arm = root + kPi / 2;
        // The skeleton's place plus the root's setup position, with y turned over: 100 + 10 and 50
        // - 20.
        const float rootX = 110, rootY = 30;
        const float armX = rootX + 5 * std::cos(root), armY = rootY - 5 * std::sin(root);
        const float handX = armX + 4 * std::cos(arm), handY = armY - 4 * std::sin(arm);
        EXPECT_NEAR(posed.Bone("root")->worldX, rootX, 1e-4);
        EXPECT_NEAR(posed.Bone("root")->worldY, rootY, 1e-4);
        EXPECT_NEAR(posed.Bone("arm")->worldX, armX, 1e-4);
        EXPECT_NEAR(posed.Bone("arm")->worldY, armY, 1e-4);
        EXPECT_NEAR(posed.Bone("hand")->worldX, handX, 1e-4);
        EXPECT_NEAR(posed.Bone("hand")->worldY, handY, 1e-4);
        // The hand's x axis is twice as long and points along the arm.
        EXPECT_NEAR(SkBone_GetWorldScaleX(posed.Bone("hand")), 2, 1e-4);
        float localX = 0, localY = 0;
        // The way back: in the arm's own axes the hand sits at its setup offset of x = 4, whatever
        // the turn.
        SkBone_WorldToLocal(posed.Bone("arm"), handX, handY, &localX, &localY);
        EXPECT_NEAR(localX, 4, 1e-4);
        EXPECT_NEAR(localY, 0, 1e-4);
    }
}

TEST(SkeletonKit, MidMixIsTheAverageAndPropertiesOnlyOneSideKeysGoToSetup) {
    PosedSkeleton posed;
    // Set before "hold" is started, as the new entry already carries the duration when
    // SetAnimation returns.
    SkAnimationStateData_SetMix(posed.mixes, posed.Animation("walk"), posed.Animation("hold"), 1.0f);
    SkAnimationState_SetAnimation(posed.state, 0, posed.Animation("walk"), true);
    posed.Pose();
    EXPECT_FLOAT_EQ(posed.Bone("root")->x, 20); // setup 10 + key 10
    SkTrackEntry* entry = SkAnimationState_SetAnimation(posed.state, 0, posed.Animation("hold"), true);
    EXPECT_FLOAT_EQ(entry->mixDuration, 1.0f);
    // Half of the 1 second mix. Each animation keys a property that the other leaves alone: "walk"
    // the root's place, "hold" its rotation. Each of them therefore mixes with the setup value.
    SkAnimationState_Update(posed.state, 0.5f);
    posed.Pose();
    EXPECT_NEAR(posed.Bone("root")->rotation, 45, 1e-4); // setup 0 -> 90
    EXPECT_NEAR(posed.Bone("root")->x, 15, 1e-4);        // walk's 20 -> setup 10
    // Makes 1.1 seconds, past the end of the mix: after the pose the old entry is gone and "hold"
    // alone decides.
    SkAnimationState_Update(posed.state, 0.6f);
    posed.Pose();
    EXPECT_EQ(SkAnimationState_GetCurrent(posed.state, 0)->mixingFrom, nullptr);
    EXPECT_NEAR(posed.Bone("root")->rotation, 90, 1e-4);
    EXPECT_NEAR(posed.Bone("root")->x, 10, 1e-4);
    // Without a mix the new animation takes over at once; the empty animation returns to setup.
    SkAnimationState_SetEmptyAnimation(posed.state, 0, 0);
    posed.Pose();
    // Applying does not reset the bones first, so a value that nothing keys stays as the last pose
    // left it, here 90.
    EXPECT_NEAR(posed.Bone("root")->rotation, 90, 1e-4) << "the empty animation keys nothing";
}

// The kit's requests counted down from an arming: the one that reaches 0 is refused (null, which the
// kit raises as std::bad_alloc), every other one served.
int64_t g_kitRequestsLeft = -1;
// A count of -1 serves everything. Armed with 2, it serves two requests, refuses the third and
// disarms itself, so the requests after the refusal succeed again.
void* CountedKitMalloc(size_t size) {
    if (g_kitRequestsLeft == 0) {
        g_kitRequestsLeft = -1;
        return nullptr;
    }
    if (g_kitRequestsLeft > 0) --g_kitRequestsLeft;
    return std::malloc(size);
}

// A mix whose key tables are refused part way leaves none half made: the next apply makes them whole,
// one entry per timeline of each side.
TEST(SkeletonKit, AMixWhoseKeyTablesAreRefusedMakesThemWholeOnTheNextApply) {
    SkKit_SetAllocator({CountedKitMalloc, nullptr, nullptr});
    // Each round refuses one request later than the round before, on a fresh skeleton. The first
    // round in which nothing is refused has gone past the last request of the apply and ends the
    // loop; a failure ends it too, so a broken state cannot keep it running.
    for (int64_t served = 0;; ++served) {
        SCOPED_TRACE(served);
        PosedSkeleton posed;
        SkAnimationStateData_SetMix(posed.mixes, posed.Animation("walk"), posed.Animation("hold"), 1.0f);
        SkAnimationState_SetAnimation(posed.state, 0, posed.Animation("walk"), true);
        posed.Pose();
        SkTrackEntry* entry = SkAnimationState_SetAnimation(posed.state, 0, posed.Animation("hold"), true);
        SkAnimationState_Update(posed.state, 0.5f);
        // Armed only now, so that the requests of the setting up are not counted.
        g_kitRequestsLeft = served;
        bool refused = false;
        try {
            SkAnimationState_Apply(posed.state, posed.skeleton);
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        // A round that refused nothing leaves the count at 0 or above, and the pose below would
        // then run into it.
        g_kitRequestsLeft = -1;
        posed.Pose();
        ASSERT_NE(entry->mixingFrom, nullptr);
        // The tables are crosswise: keyedByFrom has one entry for each timeline of the new
        // animation, keyedByTo one for each of the old.
        EXPECT_EQ(entry->keyedByFrom.size(), entry->animation->timelines.size());
        EXPECT_EQ(entry->keyedByTo.size(), entry->mixingFrom->animation->timelines.size());
        // The same half mix as in the test before: from 20 to 10 gives 15, whether or not an apply
        // was cut short.
        EXPECT_NEAR(posed.Bone("root")->x, 15, 1e-4);
        if (!refused || HasFailure()) break;
    }
    SkKit_SetAllocator({});
}

TEST(SkeletonKit, SteppedAndLinearSlotKeys) {
    PosedSkeleton posed;
    SkSlot* head = SkSkeleton_FindSlot(posed.skeleton, "head");
    ASSERT_NE(head->attachment, nullptr);
    // The second byte of the setup colour ff8000c0 is 0x80, which is 128.
    EXPECT_FLOAT_EQ(head->color.g, 128 / 255.0f);
    EXPECT_TRUE(head->hasDark);
    SkAnimationState_SetAnimation(posed.state, 0, posed.Animation("hold"), false);
    // Halfway between the two colour keys: a linear curve would give 0.5, the stepped one still
    // gives the first key's 0. The attachment key without a name has emptied the slot.
    SkAnimationState_Update(posed.state, 0.5f);
    posed.Pose();
    EXPECT_EQ(head->attachment, nullptr);
    EXPECT_FLOAT_EQ(head->color.r, 0) << "a stepped key holds until the next";
}

struct FiredEvents {
    std::vector<std::string> names;
    // The state's rendererObject carries the record, as the listener is a plain function. Another
    // kind of notice than an event fails the test before the event is read.
    static void Listener(SkAnimationState* state, SkEventType type, int32_t, const SkEvent* event) {
        ASSERT_EQ(type, SkEventType::Event);
        static_cast<FiredEvents*>(state->rendererObject)->names.push_back(event->data->name.c_str());
    }
};

TEST(SkeletonKit, EventKeysFireOncePerPassAlsoAcrossTheLoopWrap) {
    PosedSkeleton posed;
    FiredEvents fired;
    posed.state->listener = FiredEvents::Listener;
    posed.state->rendererObject = &fired;
    SkAnimationState_SetAnimation(posed.state, 0, posed.Animation("walk"), true);
    // Steps of 0.3 s over a 1 s loop: 0.9 and 0.95 are crossed by the wraps 0.9 -> 1.2 and 2.7 -> 3.0
    // as well as inside 1.8 -> 2.1; each pass fires each key once.
    posed.Pose();
    // Ten steps of 0.3 seconds make 3 seconds, three passes of the loop, so two keys give six
    // events, in the order of their times within each pass.
    for (int i = 0; i < 10; ++i) {
        SkAnimationState_Update(posed.state, 0.3f);
        posed.Pose();
    }
    EXPECT_EQ(fired.names, (std::vector<std::string>{"step", "shout", "step", "shout", "step", "shout"}));
    // An apply without time passing fires nothing.
    posed.Pose();
    EXPECT_EQ(fired.names.size(), 6u);
}

// A listener that, at the first event, sets an animation on a far track (the track list grows and
// moves) and clears the track that fired (its entry is disposed); every event is noted with its track.
struct ChangingListener {
    PosedSkeleton* posed;
    std::vector<std::pair<std::string, int32_t>> fired;
    static void Listener(SkAnimationState* state, SkEventType, int32_t track, const SkEvent* event) {
        auto* self = static_cast<ChangingListener*>(state->rendererObject);
        self->fired.emplace_back(event->data->name.c_str(), track);
        // Counted after the event is noted, so only the first event changes the tracks; the second
        // is just recorded.
        if (self->fired.size() != 1) return;
        SkAnimationState_SetAnimation(state, 40, self->posed->Animation("hold"), true);
        SkAnimationState_ClearTrack(state, track);
    }
};

TEST(SkeletonKit, AListenerMayGrowAndClearTheTracksOfTheApplyThatCallsIt) {
    PosedSkeleton posed;
    ChangingListener listener{&posed, {}};
    posed.state->listener = ChangingListener::Listener;
    posed.state->rendererObject = &listener;
    SkAnimationState_SetAnimation(posed.state, 2, posed.Animation("walk"), true);
    posed.Pose();
    // One step past both 0.9 and 0.95, so that a single apply has a second event to deliver after
    // the first one has changed the tracks.
    SkAnimationState_Update(posed.state, 0.97f);
    posed.Pose(); // passes both keys of track 2: the first event's call changes the tracks
    // The second event still arrives, with its own track number, though its track was cleared
    // during the first. An apply must not count on the track list or the entry staying in place
    // across a listener call.
    EXPECT_EQ(listener.fired, (std::vector<std::pair<std::string, int32_t>>{{"step", 2}, {"shout", 2}}));
    EXPECT_EQ(SkAnimationState_GetCurrent(posed.state, 2), nullptr);
    ASSERT_NE(SkAnimationState_GetCurrent(posed.state, 40), nullptr);
}

TEST(SkeletonKit, ClippedTriangleKeepsThePartInsideThePolygon) {
    SkSkeletonData data;
    SkBoneData boneData;
    boneData.name = "root";
    data.bones.push_back(&boneData);
    SkSlotData slotData;
    slotData.bone = &boneData;
    data.slots.push_back(&slotData);
    SkSkeleton* skeleton = SkSkeleton_Create(&data);
    // The polygon is placed by the slot's bone. This one has default setup values, so the clip's
    // coordinates are world coordinates as they stand.
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkClippingAttachment clip;
    clip.vertices = {1, -20, 1, 20, 20, 20, 20, -20}; // clockwise: x >= 1 of the triangle stays
    // Counts floats, not points: 4 corners of x and y.
    clip.worldVerticesLength = 8;
    SkClipper* clipper = SkClipper_Create();
    // A start whose polygon is refused puts no clip in force, whose polygon would be short.
    SkKit_SetAllocator({CountedKitMalloc, nullptr, nullptr});
    // Refuses the very first request that the start makes.
    g_kitRequestsLeft = 0;
    EXPECT_THROW(SkClipper_ClipStart(clipper, skeleton->slots[0], &clip), std::bad_alloc);
    g_kitRequestsLeft = -1;
    SkKit_SetAllocator({});
    EXPECT_FALSE(SkClipper_IsClipping(clipper));
    SkClipper_ClipStart(clipper, skeleton->slots[0], &clip);
    ASSERT_TRUE(SkClipper_IsClipping(clipper));
    // The triangle (0, 0), (10, 0), (0, 10), with texture coordinates that are the positions
    // divided by 10. That ratio survives the cut, which is what the check on the clipped
    // coordinates uses.
    const float vertices[] = {0, 0, 10, 0, 0, 10}, uvs[] = {0, 0, 1, 0, 0, 1};
    const uint16_t triangles[] = {0, 1, 2};
    SkClipper_ClipTriangles(clipper, vertices, triangles, 3, uvs);
    const SkVector<float>& out = clipper->clippedVertices;
    // Cutting at x = 1 removes the corner at (0, 10) and the one at the origin. The slanted side x
    // + y = 10 meets the cut at (1, 9), so (1, 0), (1, 9) and (10, 0) are left: three points, six
    // floats.
    ASSERT_EQ(out.size(), 6u);
    std::vector<std::pair<float, float>> points;
    for (size_t i = 0; i < out.size(); i += 2)
        points.emplace_back(out[i], out[i + 1]);
    // Sorted copies, so the test does not depend on the corner the clipper starts from or the way
    // round it goes.
    std::sort(points.begin(), points.end());
    EXPECT_NEAR(points[0].first, 1, 1e-5);
    EXPECT_NEAR(points[0].second, 0, 1e-5);
    EXPECT_NEAR(points[1].first, 1, 1e-5);
    EXPECT_NEAR(points[1].second, 9, 1e-5);
    EXPECT_NEAR(points[2].first, 10, 1e-5);
    EXPECT_NEAR(points[2].second, 0, 1e-5);
    for (size_t i = 0; i < out.size(); i += 2) // texture coordinates follow the positions
        EXPECT_NEAR(clipper->clippedUVs[i], out[i] / 10, 1e-5);
    EXPECT_EQ(clipper->clippedTriangles.size(), 3u);
    SkClipper_ClipEnd(clipper);
    EXPECT_FALSE(SkClipper_IsClipping(clipper));
    SkClipper_Dispose(clipper);
    SkSkeleton_Dispose(skeleton);
    // The lists only borrow the bone and slot data on the stack, so they are emptied before data
    // is destroyed.
    data.bones.clear();
    data.slots.clear();
}

TEST(SkeletonKit, ReadsAttachmentsSkinsAndBounds) {
    PosedSkeleton posed;
    const SkSkeletonData* data = posed.kit.data;
    EXPECT_EQ(data->skins.size(), 2u);
    ASSERT_NE(data->defaultSkin, nullptr);
    const SkSlotData* head = SkSkeletonData_FindSlot(data, "head");
    EXPECT_EQ(head->blendMode, SkBlendMode::Additive);
    // Index 4 is the place of "clip" in the fixture's slots. The cast below rests on the
    // attachment's type there, "clipping".
    const SkAttachment* clip = SkSkin_GetAttachment(data->defaultSkin, 4, "clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(static_cast<const SkClippingAttachment*>(clip)->endSlot, SkSkeletonData_FindSlot(data, "mesh"));
    auto* region = static_cast<const SkRegionAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 1, "head"));
    // "head" spans 32 of the page's 64 pixels across and 16 down, which gives 0.5 and 0.25.
    EXPECT_FLOAT_EQ(region->uvs[2], 0);
    EXPECT_FLOAT_EQ(region->uvs[4], 0.5f);
    EXPECT_FLOAT_EQ(region->uvs[1], 0.25f);
    // The "red" skin has an attachment of the same name for this slot, so the slot changes over to
    // it: its slot index is 1 here too.
    SkSkeleton_SetSkinByName(posed.skeleton, "red");
    EXPECT_EQ(SkSkeleton_FindSlot(posed.skeleton, "head")->attachment, SkSkin_GetAttachment(data->skins[1], 1, "head"));

    posed.Pose();
    SkBounds* bounds = SkBounds_Create();
    SkBounds_Update(bounds, posed.skeleton, true);
    ASSERT_EQ(bounds->count, 1);
    // The box reaches 5 to each side of the root, which is at (10, 20): x from 5 to 15, y from 15
    // to 25.
    EXPECT_FLOAT_EQ(bounds->minX, 5);
    EXPECT_FLOAT_EQ(bounds->maxX, 15);
    EXPECT_FLOAT_EQ(bounds->minY, 15);
    EXPECT_FLOAT_EQ(bounds->maxY, 25);
    EXPECT_NE(SkBounds_ContainsPoint(bounds, 10, 20), nullptr);
    EXPECT_EQ(SkBounds_ContainsPoint(bounds, 16, 20), nullptr);
    EXPECT_NE(SkBounds_IntersectsSegment(bounds, 0, 20, 30, 20), nullptr);
    EXPECT_EQ(SkBounds_IntersectsSegment(bounds, 7, 20, 13, 20), nullptr) << "wholly inside meets no edge";
    SkBounds_Dispose(bounds);
}

struct RefusedCase {
    const char* what;
    std::string json;
};

// The extra text has to be whole members of the outer object without a comma at the end, as the
// closing brace follows it directly.
std::string WithBones(const char* extra) {
    return std::string(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}], )") + extra + "}";
}

// A mesh of 65537 vertices whose last triangle names the vertex past 16-bit indices.
std::string MeshPastSixteenBitIndices() {
    // The last index, 65536, does name a vertex, but in 16 bits it would turn into 0 and look
    // valid. The range therefore has to be checked before the index is narrowed. One list of
    // points serves as both texture coordinates and vertices, which keeps their counts equal.
    std::string points;
    for (int i = 0; i < 65537; ++i)
        points += i == 0 ? "0, 0" : ", 0, 0";
    return WithBones((R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "body", "uvs": [)" +
                      points + R"(], "triangles": [0, 1, 65536], "vertices": [)" + points + "]}}}}]")
                         .c_str());
}

TEST(SkeletonKit, RefusesUnsupportedFeaturesAndBadInputWithAnError) {
    const std::string whole = KitSkeletonJson();
    // Where a case names no obvious fault, compare it with the fixture: the weighted mesh has 15
    // vertex numbers to 6 texture coordinates, where a plain mesh has equally many. The triangle
    // index 7 points past 3 vertices.
    const RefusedCase cases[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"not an object", "[1, 2]"},
        {"unknown parent", R"({"bones": [{"name": "root"}, {"name": "a", "parent": "nobody"}]})"},
        {"wrong type", R"({"bones": [{"name": "root", "x": "left"}]})"},
        {"bones not an array", R"({"bones": {"name": "root"}})"},
        {"inheritance", R"({"bones": [{"name": "root", "transform": "onlyTranslation"}]})"},
        {"constraint", WithBones(R"("ik": [{"name": "k", "bones": ["root"], "target": "root"}])")},
        {"slot on a missing bone", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "x"}]})"},
        {"weighted mesh", WithBones(R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh",
            "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
            "vertices": [1, 0, 0, 0, 1, 1, 0, 8, 0, 1, 1, 0, 8, 8, 1]}}}}])")},
        {"triangle index", WithBones(R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh",
            "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 7], "vertices": [0, 0, 8, 0, 8, 8]}}}}])")},
        {"hull past the vertices", WithBones(R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh",
            "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 8, 0, 8, 8],
            "hull": 1500000000}}}}])")},
        {"missing region", WithBones(R"("skins": [{"name": "default", "attachments": {"s": {"nothere": {}}}}])")},
        {"unknown attachment type", WithBones(R"("skins": [{"name": "default", "attachments": {"s": {"a": {"type": "x"}}}}])")},
        {"deform keys", WithBones(R"("animations": {"a": {"deform": {"default": {}}}})")},
        {"draw order keys", WithBones(R"("animations": {"a": {"drawOrder": [{"time": 0}]}})")},
        {"curve", WithBones(R"("animations": {"a": {"bones": {"root": {"rotate": [{"time": 0, "angle": 1, "curve": [0.2, 0, 0.8, 1]}]}}}})")},
        {"shear keys", WithBones(R"("animations": {"a": {"bones": {"root": {"shear": [{"time": 0}]}}}})")},
        {"unknown event", WithBones(R"("animations": {"a": {"events": [{"time": 0, "name": "nope"}]}})")},
        {"times out of order", WithBones(R"("animations": {"a": {"bones": {"root": {"rotate": [{"time": 1}, {"time": 0}]}}}})")},
        {"bad colour", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "red"}]})"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        KitFixture kit(c.json);
        EXPECT_EQ(kit.data, nullptr);
        // A refusal needs its reason too: null data with an empty error would leave a caller with
        // nothing to report.
        EXPECT_FALSE(kit.json->error.empty());
    }
    KitFixture wide(MeshPastSixteenBitIndices());
    EXPECT_EQ(wide.data, nullptr);
    // The text is checked here so that a refusal for some other reason does not pass for the index
    // check.
    EXPECT_NE(wide.json->error.find("triangle index out of range"), std::string::npos) << wide.json->error;
    KitFixture nonsense("\x01\x02{{{");
    EXPECT_EQ(nonsense.data, nullptr);
}

struct PageLog {
    std::vector<std::string> created;
    int disposed = 0;
};
// The hooks are plain functions without a user pointer, so they reach the test's log through this.
// It must be set while they are installed.
PageLog* g_pageLog = nullptr;

TEST(SkeletonKit, AtlasPagesCallTheTextureHooksAndRotatedRegionsAreRefused) {
    PageLog log;
    g_pageLog = &log;
    // The width is noted inside the hook, which shows that the page's size line has been read by
    // the time the hook is called.
    SkAtlas_SetTextureHooks({[](SkAtlasPage* page, const char* path) {
                                 g_pageLog->created.push_back(std::string(path) + " " + std::to_string(page->width));
                             },
                             [](SkAtlasPage*) { ++g_pageLog->disposed; }});
    // An empty line begins a new page. The region "lone" leaves out its optional lines, so its
    // original size falls back to its size, 3 across.
    const std::string text = std::string(KitAtlasText()) + "\nsecond.png\nsize: 16,8\nformat: RGBA8888\nlone\n  xy: 1, 2\n  size: 3, 4\n";
    SkAtlas* atlas = SkAtlas_Create(text.data(), static_cast<int32_t>(text.size()), "data/", nullptr);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(log.created, (std::vector<std::string>{"data/hero.png 64", "data/second.png 16"}));
    ASSERT_EQ(atlas->regions.size(), 3u);
    const SkAtlasRegion* lone = SkAtlas_FindRegion(atlas, "lone");
    EXPECT_EQ(lone->page, atlas->pages[1]);
    // The lower edge is y 2 plus height 4, on a page 8 high.
    EXPECT_FLOAT_EQ(lone->v2, 6.0f / 8);
    EXPECT_EQ(lone->originalWidth, 3);
    SkAtlas_Dispose(atlas);
    EXPECT_EQ(log.disposed, 2);

    const std::string rotated = "page.png\nsize: 8,8\nr\n  rotate: true\n  xy: 0, 0\n  size: 2, 2\n";
    SkString error;
    EXPECT_EQ(SkAtlas_Create(rotated.data(), static_cast<int32_t>(rotated.size()), "", &error), nullptr);
    EXPECT_NE(error.find("Rotated"), SkString::npos);
    const std::string badSize = "page.png\nsize: 8\n";
    EXPECT_EQ(SkAtlas_Create(badSize.data(), static_cast<int32_t>(badSize.size()), "", nullptr), nullptr);
    EXPECT_EQ(SkAtlas_Create("", 0, "", nullptr), nullptr);
    // The hooks go before the pointer is cleared, so none of them can be called with a null log;
    // the log itself ends with this test.
    SkAtlas_SetTextureHooks({});
    g_pageLog = nullptr;
}

// Region coordinates at the ends of the integers give the texture coordinates of their true sums.
TEST(SkeletonKit, AtlasRegionsAtTheEndsOfTheIntegersGiveTheirTextureCoordinates) {
    // 2147483647 is the largest 32-bit signed integer, so adding the size of 32 in that type would
    // overflow. The sum has to be made in a wider type: 2147483679 / 64 is about 33554432.
    const std::string text = "page.png\nsize: 64,32\nfar\n  xy: 2147483647, 2147483647\n  size: 32, 32\n";
    SkAtlas* atlas = SkAtlas_Create(text.data(), static_cast<int32_t>(text.size()), "", nullptr);
    ASSERT_NE(atlas, nullptr);
    const SkAtlasRegion* far = SkAtlas_FindRegion(atlas, "far");
    ASSERT_NE(far, nullptr);
    EXPECT_FLOAT_EQ(far->u2, static_cast<float>((2147483647.0 + 32) / 64));
    EXPECT_FLOAT_EQ(far->v2, static_cast<float>((2147483647.0 + 32) / 32));
    SkAtlas_Dispose(atlas);
}

} // namespace
