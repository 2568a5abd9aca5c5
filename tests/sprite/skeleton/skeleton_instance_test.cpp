// Skeleton instance state: frames moving the animation state (wraps, direction, restarts and mixes),
// the sign rule of the angle, the animation events of Other 58 and 59 with event_data, and a record
// released by a script inside those events.
#include "skeleton_source.h"

#include "runtime/state/event_data.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/root_set_edge.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// A stand-in instance for the events: the link records what reaches it.
struct EventLog {
    struct Performed {
        int32_t subtype;
        int32_t eventData;
    };
    std::vector<Performed> performed;
    std::vector<int32_t> destroyed;
    int32_t nextMap = 40;
    CSkeletonInstance* releaseOn58 = nullptr;
    // Posed, once, as poseAs from the first animation event: a collision test in its script.
    CSkeletonInstance* poseOn59 = nullptr;
    QXObjectBase* poseAs = nullptr;
    std::vector<int32_t> eventDataAfterPose;
};
EventLog* g_log = nullptr;

class SkeletonInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sprite_ = KitSkeletonSprite(nullptr, KitSkeletonJson(R"(, "still": {"bones": {"root": {"rotate": [{"time": 0, "angle": 5}]}}})"));
        ASSERT_NE(sprite_, nullptr);
        ASSERT_TRUE(sprite_->IsValid()) << SkeletonSprite_LastError();
        g_log = &log_;
        g_SkeletonLink.performOtherEvent = [](QXObjectBase*, int32_t subtype) {
            g_log->performed.push_back({subtype, g_EventDataMap});
            if (subtype == 58 && g_log->releaseOn58 != nullptr) {
                CSkeletonInstance::Release(g_log->releaseOn58);
                g_log->releaseOn58 = nullptr;
            }
            if (subtype == 59 && g_log->poseOn59 != nullptr) {
                CSkeletonInstance* other = std::exchange(g_log->poseOn59, nullptr);
                SkeletonCurrentScope current(g_log->poseAs);
                other->Update(29, 0, 0, 1, 1, 0, nullptr, nullptr);
                g_log->eventDataAfterPose.push_back(g_EventDataMap);
            }
        };
        g_SkeletonLink.newEventMap = [](const char*, int32_t, int32_t, float, const char*, uint64_t* serial) {
            *serial = 1000 + static_cast<uint64_t>(g_log->nextMap);
            return g_log->nextMap++;
        };
        g_SkeletonLink.destroyMap = [](int32_t index, uint64_t serial) {
            EXPECT_EQ(serial, 1000 + static_cast<uint64_t>(index)) << "the map made for the event";
            g_log->destroyed.push_back(index);
        };
    }
    void TearDown() override {
        g_SkeletonLink = {};
        Skeleton_CurrentInstance = nullptr;
        CSkeletonSprite::Free(sprite_);
        g_log = nullptr;
    }

    // Frames of the 1 s "walk" at the room rate of 30 without a room.
    static constexpr float kFrames = 30;

    CSkeletonSprite* sprite_ = nullptr;
    EventLog log_;
};

float TrackTime(const CSkeletonInstance& record) {
    return SkAnimationState_GetCurrent(record.state, 0)->trackTime;
}

TEST_F(SkeletonInstanceTest, FramesMoveTheAnimationAcrossWrapsAndJumps) {
    CSkeletonInstance record(sprite_);
    record.SetAnimation("walk", true, nullptr);
    record.Update(27.5f, 0, 0, 1, 1, 0, nullptr, nullptr);
    record.Update(kFrames - 0.5f, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(record.lastDirection, 1);
    const float before = TrackTime(record);
    record.Update(0.1f, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR((TrackTime(record) - before) * kFrames, 0.6f, 1e-4) << "a forward wrap, not a step back";

    record.Update(5, 0, 0, 1, 1, 0, nullptr, nullptr);
    record.Update(22, 0, 0, 1, 1, 0, nullptr, nullptr); // more than half the count
    EXPECT_EQ(record.lastDirection, 0);
    record.Update(21, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(record.lastDirection, -1);
}

TEST_F(SkeletonInstanceTest, SameAnimationRestartsWithoutAMixAndMixesWithOne) {
    CSkeletonInstance record(sprite_);
    ASSERT_FALSE(record.SetAnimation("walk", true, nullptr));
    record.Update(12, 0, 0, 1, 1, 0, nullptr, nullptr);
    record.dirty = 0;
    EXPECT_FALSE(record.SetAnimation("walk", true, nullptr));
    EXPECT_EQ(record.lastFrame, 0);
    EXPECT_EQ(record.dirty, 1);
    EXPECT_FLOAT_EQ(TrackTime(record), 0) << "restarted";
    record.SetMix("walk", "turn", 0.25f);
    EXPECT_TRUE(record.SetAnimation("turn", true, nullptr));
    EXPECT_STREQ(record.GetAnimationName(0), "turn");
    EXPECT_FALSE(record.SetAnimation("nothing", true, nullptr));
    EXPECT_STREQ(record.GetAnimationName(0), "turn");
}

// Tracks beyond the limit are refused before the track list grows to them.
TEST_F(SkeletonInstanceTest, TracksBeyondTheLimitAreRefused) {
    CSkeletonInstance record(sprite_);
    EXPECT_FALSE(record.SetAnimationExt("walk", 1000000000, true, nullptr));
    EXPECT_FALSE(record.SetAnimationExt("walk", kSkeletonTrackLimit, true, nullptr));
    EXPECT_LE(record.state->tracks.size(), 1u);
    record.SetAnimationExt("walk", kSkeletonTrackLimit - 1, true, nullptr);
    EXPECT_STREQ(record.GetAnimationName(kSkeletonTrackLimit - 1), "walk");
}

TEST_F(SkeletonInstanceTest, OneNegativeScaleNegatesTheAngle) {
    struct Case {
        float xscale, yscale, angle;
    };
    for (const Case c : {Case{1, 1, 30}, Case{-1, 1, -30}, Case{1, -2, -30}, Case{-1, -1, 30}}) {
        CSkeletonInstance record(sprite_);
        record.Update(0, 0, 0, c.xscale, c.yscale, 30, nullptr, nullptr);
        EXPECT_FLOAT_EQ(record.lastAngle, c.angle) << c.xscale << " " << c.yscale;
    }
}

TEST_F(SkeletonInstanceTest, FramesOfAnAnimationWithoutLengthWrapToZero) {
    CSkeletonInstance record(sprite_);
    record.SetAnimation("still", true, nullptr);
    record.SetFrame(0, 7);
    EXPECT_EQ(TrackTime(record), 0);
    EXPECT_EQ(record.GetFrame(0), 0);
    EXPECT_EQ(Skeleton_Wrap(5, 0), 0);
    EXPECT_EQ(Skeleton_Wrap(NAN, 4), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(Skeleton_Wrap(-1, 4)), 3);
}

TEST_F(SkeletonInstanceTest, EventsReachTheInstanceOnceWithEventDataAndUpdatesEveryPose) {
    CSkeletonInstance record(sprite_);
    record.SetAnimation("walk", true, nullptr);
    int instance = 0;
    auto* self = reinterpret_cast<QXObjectBase*>(&instance);
    SkeletonCurrentScope current(self);
    record.Update(26, 0, 0, 1, 1, 0, self, nullptr); // frame 26 of 30: before both keys (27 and 28.5)
    record.Update(29, 0, 0, 1, 1, 0, self, nullptr); // passes both
    record.Update(29, 0, 0, 1, 1, 0, self, nullptr); // nothing changed: 58 only
    const std::vector<int32_t> subtypes = [&] {
        std::vector<int32_t> out;
        for (const auto& p : log_.performed) out.push_back(p.subtype);
        return out;
    }();
    EXPECT_EQ(subtypes, (std::vector<int32_t>{58, 59, 59, 58, 58}));
    EXPECT_EQ(log_.performed[1].eventData, 40);
    EXPECT_EQ(log_.performed[2].eventData, 41);
    EXPECT_EQ(log_.performed[3].eventData, -1);
    EXPECT_EQ(log_.destroyed, (std::vector<int32_t>{40, 41}));
    EXPECT_EQ(g_EventDataMap, -1);
}

// An animation event whose script poses another skeleton (a collision test against it) has its own map
// in event_data again once that pose's events are over, and every event's map is destroyed once.
TEST_F(SkeletonInstanceTest, ANestedAnimationEventGivesTheOuterEventItsMapBack) {
    CSkeletonInstance outer(sprite_), inner(sprite_);
    for (CSkeletonInstance* record : {&outer, &inner}) {
        record->SetAnimation("walk", true, nullptr);
        record->Update(26, 0, 0, 1, 1, 0, nullptr, nullptr); // before both keys (27 and 28.5)
    }
    int first = 0, second = 0;
    log_.poseOn59 = &inner;
    log_.poseAs = reinterpret_cast<QXObjectBase*>(&second);
    SkeletonCurrentScope current(reinterpret_cast<QXObjectBase*>(&first));
    outer.Update(29, 0, 0, 1, 1, 0, nullptr, nullptr);
    std::vector<int32_t> seen;
    for (const auto& p : log_.performed)
        seen.push_back(p.eventData);
    EXPECT_EQ(seen, (std::vector<int32_t>{40, 41, 42, 43})) << "outer key, the inner pose's two, outer key";
    EXPECT_EQ(log_.eventDataAfterPose, (std::vector<int32_t>{40}));
    EXPECT_EQ(log_.destroyed, (std::vector<int32_t>{41, 42, 40, 43}));
    EXPECT_EQ(g_EventDataMap, -1);
}

// instance_copy in an animation event whose script deleted the sprite: the record being posed keeps
// the data's objects until the pose ends, but the data itself is gone, and the copy takes nothing of it.
TEST_F(SkeletonInstanceTest, ACopyOfARecordWhoseSpriteWentIsEmpty) {
    CSkeletonSprite* doomed = KitSkeletonSprite(nullptr);
    ASSERT_TRUE(doomed != nullptr && doomed->IsValid()) << SkeletonSprite_LastError();
    auto* source = new CSkeletonInstance(doomed);
    {
        SkeletonInstanceUse pose(source);
        CSkeletonSprite::Free(doomed);
        CSkeletonInstance copy(nullptr);
        copy.CopyFrom(source);
        EXPECT_EQ(copy.skeleton, nullptr);
        EXPECT_FALSE(copy.Usable());
    }
    delete source;
}

TEST_F(SkeletonInstanceTest, ARecordReleasedInItsOwnEventGoesAfterThePose) {
    auto* record = new CSkeletonInstance(sprite_);
    int instance = 0;
    auto* self = reinterpret_cast<QXObjectBase*>(&instance);
    log_.releaseOn58 = record;
    record->Update(3, 0, 0, 1, 1, 0, self, nullptr); // the world pose still runs on the live record
    EXPECT_EQ(log_.releaseOn58, nullptr);
    // The sanitizer reports a use after free or a leak if the release went wrong.
}

} // namespace

namespace {

class SkeletonSkinObjectTest : public gctest::World {};

// A skin object fits the skeletons of the data it was made from: another skeleton, whose slots it does
// not name, keeps its own skin.
TEST_F(SkeletonSkinObjectTest, ASkinOfOtherSkeletonDataIsRefused) {
    CSkeletonSprite* kit = KitSkeletonSprite(nullptr);
    CSkeletonSprite* small = KitSkeletonSprite(nullptr, R"({"bones": [{"name": "root"}],
      "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
      "skins": [{"name": "default", "attachments": {"body": {"body": {"width": 8, "height": 8}}}}]})");
    ASSERT_TRUE(kit->IsValid() && small->IsValid()) << SkeletonSprite_LastError();
    {
        CSkeletonInstance source(kit), other(small);
        const char* names[] = {"default", "red"};
        CSkeletonSkin* skin = source.CreateSkin("mixed", names, 2);
        EXPECT_TRUE(other.SetSkin(skin));
        EXPECT_EQ(other.skinObject, nullptr);
        EXPECT_STREQ(other.GetSkinName(), "default");
        EXPECT_TRUE(source.SetSkin(skin));
        EXPECT_EQ(source.skinObject, skin);
        EXPECT_STREQ(source.GetSkinName(), "mixed");
    }
    CSkeletonSprite::Free(kit);
    CSkeletonSprite::Free(small);
}

} // namespace

namespace {

// A skin object the root set cannot keep is not worn: the skeleton keeps its old skin, and a skin it
// wears is kept, also through a collection.
TEST_F(SkeletonSkinObjectTest, ASkinTheRootSetCannotKeepIsNotWorn) {
    CSkeletonSprite* kit = KitSkeletonSprite(nullptr);
    ASSERT_TRUE(kit->IsValid()) << SkeletonSprite_LastError();
    {
        CSkeletonInstance source(kit);
        const char* names[] = {"default", "red"};
        CSkeletonSkin* skin = source.CreateSkin("mixed", names, 2);
        const gctest::RootSetEdge edge;
        const bool finished = heapcountdown::EachSingleRefusal(
            [&] {
                if (!source.SetSkin(skin)) throw std::bad_alloc();
            },
            [&](bool threw) {
                if (threw) {
                    EXPECT_EQ(source.skinObject, nullptr);
                    EXPECT_EQ(skin->useCount, 0);
                    return;
                }
                EXPECT_EQ(source.skinObject, skin);
                EXPECT_NE(GC_GetRootContainer()->kept->Find(skin), nullptr) << "worn, not kept";
            });
        EXPECT_TRUE(finished);
        GC_FullCollect();
        EXPECT_STREQ(source.GetSkinName(), "mixed");
    }
    CSkeletonSprite::Free(kit);
}

} // namespace
