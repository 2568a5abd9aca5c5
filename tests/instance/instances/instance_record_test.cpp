/*
 * Exercises an instance's record: the defaults it takes from its object, its motion, sprite and
 * frame changes, alarms and path state, and the pending lists that depth and activation changes go
 * on. The fixture loads one solid object before each test, and Create(0) makes instances from it.
 * Some tests change state shared by the whole process, such as a sprite hook, the draw depth or
 * the heap countdown; each of these is put back before the test ends, as later tests would
 * otherwise run with it.
 */
#include "base/memory/memory_manager_control.h"
#include "gfx/draw/draw_state.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/pending_lists.h"
#include "instance/skeletal_sprite.h"
#include "runtime/errors/kvl_exception.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/sprite_hooks.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using world::Object;

namespace {

class InstanceRecordTest : public InstanceWorld {
  protected:
    // Depth 7 and mask 3 are the values later tests compare with: 7 is also the depth a refused
    // change must leave behind. A failed load here is a fatal failure, so the test body does not
    // run.
    void SetUp() override {
        InstanceWorld::SetUp();
        ObjectInfo info = Object("solid_thing");
        info.solid = true;
        info.depth = 7;
        info.mask = 3;
        ASSERT_TRUE(LoadObjects({info}));
    }
};

TEST_F(InstanceRecordTest, ConstructionTakesTheObjectDefaults) {
    // The two coordinates differ so that xstart and yprevious cannot pass with x and y mixed up.
    CInstance* a = Create(0, 3, 4);
    EXPECT_EQ(a->objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(a->object, Object_Get(0));
    EXPECT_EQ(a->depth, 7);
    EXPECT_EQ(a->mask_index, 3);
    EXPECT_TRUE(a->flags & INSTANCE_SOLID);
    EXPECT_TRUE(a->flags & INSTANCE_VISIBLE);
    EXPECT_TRUE(a->flags & INSTANCE_DRAWN_BY_SEQUENCE);
    EXPECT_EQ(a->xstart, 3);
    EXPECT_EQ(a->yprevious, 4);
    EXPECT_EQ(a->gravity_direction, 270);
    EXPECT_EQ(Instance_GetAlarm(a, 11), -1);
    EXPECT_EQ(a->prototype->className, std::string("[[Instance]]"));

    // Built directly, with -1 as the fourth argument, the record reads object_index 0 but has a
    // null object, so a zero index alone does not show that an object is attached. The test
    // deletes it because Create did not make it.
    CInstance* orphan = new CInstance(0, 0, 5, -1, true);
    EXPECT_EQ(orphan->object_index, 0);
    EXPECT_EQ(orphan->object, nullptr);
    delete orphan;
}

// A load makes the id map's entries ahead; an instance made and removed again before its adds (a Clean Up
// event of a room being released) gives back the entry it took, so the adds still ask for no memory.
TEST_F(InstanceRecordTest, EntriesMadeAheadAreGivenBackByAnInstanceThatTookOneMeanwhile) {
    std::vector<std::unique_ptr<CInstance>> loaded;
    for (int32_t id : {900001, 900002, 900003})
        loaded.push_back(std::make_unique<CInstance>(0, 0, id, -1, true));
    const auto passing = std::make_unique<CInstance>(0, 0, 900004, -1, true);
    // Room for three goes 3, 2, 3: passing takes an entry and its removal returns it. Were it not
    // returned, the third loaded instance would have to ask the heap.
    InstanceMap_Reserve(3);
    InstanceMap_Add(passing.get());
    InstanceMap_Remove(passing.get());
    {
        // The inner scope holds just the adds, so the refusal has ended before the lookups and
        // removals.
        ScopedHeapFailure refused;
        for (const auto& instance : loaded)
            InstanceMap_Add(instance.get());
    }
    for (const auto& instance : loaded) {
        EXPECT_EQ(InstanceMap_Find(instance->id), instance.get());
        // The map is given plain pointers, so each is taken out before the vector destroys its
        // instance.
        InstanceMap_Remove(instance.get());
    }
}

TEST_F(InstanceRecordTest, MotionSettersKeepDirectionSpeedAndComponentsConsistent) {
    CInstance* a = Create(0);
    // Y grows downward, so a vspeed of -4 points up: the angle of 3 across and 4 up is about 53.13
    // degrees, and the speed is the root of 9 + 16, or 5.
    a->SetHSpeed(3);
    a->SetVSpeed(-4);
    EXPECT_NEAR(a->direction, 53.1301f, 0.001f);
    EXPECT_EQ(a->speed, 5);

    a->SetSpeed(2);
    // Turning keeps the speed of 2. The horizontal part must be exactly 0, although a cosine of 90
    // degrees worked out in radians normally leaves a tiny remainder.
    a->SetDirection(90);
    EXPECT_EQ(a->hspeed, 0);
    EXPECT_EQ(a->vspeed, -2);

    struct Case {
        float given, stored;
    };
    // Directions wrap into 0 up to but not including 360: -90 + 360 is 270, 720 is two whole
    // turns, and 400 - 360 is 40.
    for (Case c : {Case{-90, 270}, Case{720, 0}, Case{400, 40}}) {
        a->SetDirection(c.given);
        EXPECT_EQ(a->direction, c.stored) << c.given;
    }
}

TEST_F(InstanceRecordTest, FrictionStopsWithoutReversingAndGravityPulls) {
    CInstance* a = Create(0);
    // Friction of 1 exceeds the speed of 0.5; a bare subtraction would give -0.5 and send the
    // instance backwards. The second call checks that friction does not push an instance at rest.
    a->SetSpeed(0.5f);
    a->friction = 1;
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->speed, 0);
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->speed, 0);

    // With friction off, gravity's 2 is the only change. It acts along the default direction of
    // 270, which is down, hence the positive vspeed.
    a->friction = 0;
    a->gravity = 2;
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->vspeed, 2);
    EXPECT_EQ(a->direction, 270);
    Instance_MotionAdd(a, 0, 2);
    EXPECT_EQ(a->hspeed, 2);
}

TEST_F(InstanceRecordTest, SpriteChangesResetImageIndexOnlyWhenItNoLongerFits) {
    const int32_t four = Sprite_AddEmpty(), two = Sprite_AddEmpty();
    Sprite_Get(four)->frameCount = 4;
    Sprite_Get(two)->frameCount = 2;
    CInstance* a = Create(0);
    a->SetSpriteIndex(four);
    // 3.5 lies below four frames, so setting the same sprite again keeps it, but it is past the
    // end of two frames and goes back to 0.
    a->image_index = 3.5f;
    a->SetSpriteIndex(four);
    EXPECT_EQ(a->image_index, 3.5f);
    EXPECT_EQ(a->GetImageNumber(), 4);
    a->SetSpriteIndex(two);
    EXPECT_EQ(a->image_index, 0);
}

// The count behind image_number is a plain read. Only a skeleton's animation keeps its place when its
// frame count changes (here its frame rate): reading image_index scales it once by new / old.
TEST_F(InstanceRecordTest, ImageIndexKeepsItsPlaceOnlyInASkeletonsChangedAnimation) {
    g_LoadedGame.newerLayout = true; // the skeleton's frame rate is its sprite's
    const int32_t plain = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(plain);
    sprite->frameCount = 4;
    CInstance* a = Create(0);
    a->SetSpriteIndex(plain);
    a->image_index = 3;
    EXPECT_EQ(a->GetImageIndex(), 3);
    // Rescaling would have turned 3 into 3 * 8 / 4 = 6.
    sprite->frameCount = 8;
    EXPECT_EQ(a->GetImageNumber(), 8);
    EXPECT_EQ(a->GetImageIndex(), 3) << "a plain sprite's frames are not rescaled";

    const int32_t skeletal = world::SkeletalSprite(10, false);
    a->SetSpriteIndex(skeletal);
    ASSERT_NE(a->skeleton, nullptr) << "made with the sprite change";
    EXPECT_EQ(a->GetImageNumber(), 30); // one second at 30 frames a second
    a->image_index = 12;
    EXPECT_EQ(a->GetImageIndex(), 12);
    // The frame count goes from 30 to 60 without a call on the instance. The stored 12 stays until
    // GetImageIndex makes it 12 * 60 / 30 = 24; a second scaling would show as 48.
    Sprite_Get(skeletal)->playbackSpeed = 60;
    EXPECT_EQ(a->image_index, 12) << "reading image_number changes nothing";
    EXPECT_EQ(a->GetImageNumber(), 60);
    EXPECT_EQ(a->GetImageIndex(), 24);
    EXPECT_EQ(a->GetImageIndex(), 24) << "scaled once";
}

// A new sprite resets an image_index past its frames, compared as a float whatever a script stored;
// a sprite's own frames track then starts at its first key.
TEST_F(InstanceRecordTest, ASpriteChangeResetsAnIndexPastItsFramesAndStartsItsFramesTrack) {
    const int32_t two = Sprite_AddEmpty(), three = Sprite_AddEmpty(), framed = Sprite_AddEmpty();
    Sprite_Get(two)->frameCount = 2;
    Sprite_Get(three)->frameCount = 3;
    Sprite_Get(framed)->frameCount = 2;
    CInstance* a = Create(0);
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float stored, after;
    };
    // Infinity and 3e38 do not fit an integer, so converting them before the comparison would be
    // undefined. 2.5 is below three frames, and negative infinity is kept because only the upper
    // end is checked.
    for (Case c : {Case{infinity, 0}, Case{3e38f, 0}, Case{2.5f, 2.5f}, Case{-infinity, -infinity}}) {
        a->SetSpriteIndex(two);
        a->image_index = c.stored;
        a->SetSpriteIndex(three);
        EXPECT_EQ(a->image_index, c.after) << c.stored;
    }
    a->image_index = std::nanf("");
    a->SetSpriteIndex(two);
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(a->image_index)) << "no whole part to compare: kept";

    QXObjectBase sequence;
    Sprite_Get(framed)->sequence = &sequence;
    const auto saved = g_SpriteKindHooks.sequenceFramesStart;
    g_SpriteKindHooks.sequenceFramesStart = [](QXObjectBase*, float* start) {
        *start = 7;
        return true;
    };
    a->image_index = 1;
    a->SetSpriteIndex(framed);
    EXPECT_EQ(a->sequencePosition, 0) << "the index fits: the play-head stays";
    a->SetSpriteIndex(three);
    // 2 is a valid frame of the three-frame sprite but equals the frame count of framed, so it
    // counts as past the end; that reset is what moves the play-head to 7.
    a->image_index = 2;
    a->SetSpriteIndex(framed);
    EXPECT_EQ(a->sequencePosition, 7);
    EXPECT_EQ(a->image_index, 0);
    g_SpriteKindHooks.sequenceFramesStart = saved;
    // The sequence is a local object, so the sprite must let go of it before the test returns.
    Sprite_Get(framed)->sequence = nullptr;
}

// A skeleton's shape follows its instance from the sprite change on: a write of the same position
// still marks its box.
TEST_F(InstanceRecordTest, ASkeletonSpritesInstanceMarksItsBoxOnEveryMove) {
    CInstance* a = Create(0);
    a->SetSpriteIndex(world::SkeletalSprite(10, false));
    // Cleared after the sprite change, so that a mark seen below can only come from SetPosition.
    a->flags &= ~INSTANCE_BBOX_DIRTY;
    a->SetPosition(a->x, a->y);
    EXPECT_TRUE(a->flags & INSTANCE_BBOX_DIRTY);
}

// A change to a skeleton sprite whose record the heap refuses, at any request and answered either way,
// leaves the instance with its old sprite, frame and box; one that completes has the new sprite with its
// record, the frame reset and the box marked.
TEST_F(InstanceRecordTest, ASkeletonSpriteRefusedItsRecordLeavesTheOldSprite) {
    const int32_t plain = Sprite_AddEmpty();
    Sprite_Get(plain)->frameCount = 4;
    const int32_t skeletal = world::SkeletalSprite(10, false);
    CInstance* a = Create(0);
    // The order matters: the sprite is set first because a sprite change may reset image_index and
    // mark the box, which the next two lines then put into a known state.
    const auto prepare = [&] {
        a->SetSpriteIndex(plain);
        a->image_index = 3;
        a->flags &= ~INSTANCE_BBOX_DIRTY;
    };
    for (auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // The sprite index tells which outcome took place, and the other fields must agree with
        // it: no half-made change is accepted.
        const auto check = [&](const heapcountdown::Run& run) {
            if (a->sprite_index == plain) {
                EXPECT_TRUE(run.refused);
                EXPECT_EQ(a->image_index, 3);
                EXPECT_EQ(a->skeleton, nullptr);
                EXPECT_FALSE(a->flags & INSTANCE_BBOX_DIRTY);
                return;
            }
            EXPECT_EQ(a->sprite_index, skeletal);
            EXPECT_NE(a->skeleton, nullptr);
            EXPECT_EQ(a->image_index, 0);
            EXPECT_TRUE(a->flags & INSTANCE_BBOX_DIRTY);
            // Going back to the plain sprite must also drop the skeleton record, since a later
            // refusal expects a null one.
            a->SetSpriteIndex(plain);
        };
        EXPECT_GT(heapcountdown::EachRefusalFrom(prepare, [&] { a->SetSpriteIndex(skeletal); }, check, answer), 1);
    }
}

TEST_F(InstanceRecordTest, AlarmsPathStateAndDirtyMarks) {
    CInstance* a = Create(0);
    // Index 12 is out of range: the write is ignored rather than wrapped round to alarm 0, and
    // reading it gives -1.
    Instance_SetAlarm(a, 12, 5);
    EXPECT_EQ(Instance_GetAlarm(a, 0), -1);
    EXPECT_EQ(Instance_GetAlarm(a, 12), -1);

    EXPECT_EQ(a->GetPathSpeed(), 0);
    EXPECT_EQ(a->GetTimelineSpeed(), -1);
    // The getters answer with defaults and do not create the path state. The first setter does,
    // after which the timeline speed reads 1 instead of -1; the position of 1.5 is clamped to 1.
    EXPECT_EQ(a->pathState, nullptr);
    a->SetPathPosition(1.5f);
    EXPECT_EQ(a->GetPathPosition(), 1);
    EXPECT_EQ(a->GetTimelineSpeed(), 1);

    a->ComputeBoundingBox(false);
    CollisionTree_Reset();
    // Unlike with a skeleton sprite, writing the same position leaves the box unmarked.
    a->SetPosition(a->x, a->y);
    EXPECT_FALSE(a->flags & INSTANCE_BBOX_DIRTY);
    a->SetImageAngle(45);
    EXPECT_TRUE(a->flags & INSTANCE_BBOX_DIRTY);
    EXPECT_FALSE(a->flags & INSTANCE_SIMPLE_DRAW);
    EXPECT_TRUE(a->movedLink.IsLinked());

    a->SetDepth(3);
    // Repeating the depth must not put the instance on the list twice.
    a->SetDepth(3);
    EXPECT_EQ(DepthChangedList.count, 1);
}

TEST_F(InstanceRecordTest, AChangeItsPendingListHasNoRoomForIsNotMade) {
    CInstance* last = Create(0);
    const auto fill = [&](InstanceList& list, auto&& change) {
        // A list with no storage yet has count and capacity both 0, so the capacity test lets the
        // first instance in. The loop ends with the list exactly full, and the next entry has to
        // ask for memory.
        while (list.capacity == 0 || list.count < list.capacity)
            change(Create(0));
    };
    fill(DepthChangedList, [](CInstance* instance) { instance->SetDepth(100); });
    fill(ActivationChangeList, [](CInstance* instance) { instance->Deactivate(); });
    ASSERT_EQ(DepthChangedList.count, DepthChangedList.capacity);
    ASSERT_EQ(ActivationChangeList.count, ActivationChangeList.capacity);
    // A countdown of 0 refuses the next request, and -1 turns the refusals off again. Each call
    // has its own try block so that a throw from SetDepth does not skip Deactivate; returning
    // without a throw is accepted too.
    MemoryManager_SetThreadHeapCountdown(0);
    try {
        last->SetDepth(5);
    } catch (const QXKVLException&) {
    }
    try {
        last->Deactivate();
    } catch (const QXKVLException&) {
    }
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_EQ(last->depth, 7);
    EXPECT_FALSE(last->flags & INSTANCE_DEACTIVATED);
    EXPECT_FALSE(DepthChangedList.Contains(last));
    EXPECT_FALSE(ActivationChangeList.Contains(last));
    // The same calls must now work. Had the refused SetDepth stored 5 anyway, this one would find
    // nothing to change and never list the instance.
    last->SetDepth(5);
    last->Deactivate();
    EXPECT_TRUE(DepthChangedList.Contains(last));
    EXPECT_TRUE(ActivationChangeList.Contains(last));
    EXPECT_EQ(last->depth, 5);
}

TEST_F(InstanceRecordTest, DrawDepthIsTheInstancesOwnElseTheCurrentDrawDepth) {
    CInstance* a = Create(0, 0, 0);
    QXObjectBase plain;
    const float savedDepth = g_DrawDepth;
    // -40 differs from the instance's own 7, so each result shows its source. An object that is
    // not an instance and a null pointer both fall back to the global.
    g_DrawDepth = -40;
    EXPECT_EQ(Instance_GetDrawDepth(a), 7);
    EXPECT_EQ(Instance_GetDrawDepth(&plain), -40);
    EXPECT_EQ(Instance_GetDrawDepth(nullptr), -40);
    g_DrawDepth = savedDepth;
}

} // namespace
