#include "gfx/draw/draw_state.h"
#include "instance/instance_world.h"

using world::Object;

namespace {

class InstanceRecordTest : public InstanceWorld {
  protected:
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

    CInstance* orphan = new CInstance(0, 0, 5, -1, true);
    EXPECT_EQ(orphan->object_index, 0);
    EXPECT_EQ(orphan->object, nullptr);
    delete orphan;
}

TEST_F(InstanceRecordTest, MotionSettersKeepDirectionSpeedAndComponentsConsistent) {
    CInstance* a = Create(0);
    a->SetHSpeed(3);
    a->SetVSpeed(-4);
    EXPECT_NEAR(a->direction, 53.1301f, 0.001f);
    EXPECT_EQ(a->speed, 5);

    a->SetSpeed(2);
    a->SetDirection(90);
    EXPECT_EQ(a->hspeed, 0);
    EXPECT_EQ(a->vspeed, -2);

    struct Case {
        float given, stored;
    };
    for (Case c : {Case{-90, 270}, Case{720, 0}, Case{400, 40}}) {
        a->SetDirection(c.given);
        EXPECT_EQ(a->direction, c.stored) << c.given;
    }
}

TEST_F(InstanceRecordTest, FrictionStopsWithoutReversingAndGravityPulls) {
    CInstance* a = Create(0);
    a->SetSpeed(0.5f);
    a->friction = 1;
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->speed, 0);
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->speed, 0);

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
    a->image_index = 3.5f;
    a->SetSpriteIndex(four);
    EXPECT_EQ(a->image_index, 3.5f);
    EXPECT_EQ(a->GetImageNumber(), 4);
    a->SetSpriteIndex(two);
    EXPECT_EQ(a->image_index, 0);
}

// A sprite that gains or loses frames (merged, replaced) scales the index with it on the next read; a
// new sprite starts a new count, so switching sprites keeps the index as it is.
TEST_F(InstanceRecordTest, ImageIndexKeepsItsPlaceWhenTheSpritesFrameCountChanges) {
    const int32_t index = Sprite_AddEmpty(), other = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    sprite->frameCount = 4;
    Sprite_Get(other)->frameCount = 6;
    CInstance* a = Create(0);
    a->SetSpriteIndex(index);
    a->image_index = 3;
    EXPECT_EQ(a->GetImageIndex(), 3);
    sprite->frameCount = 8;
    EXPECT_EQ(a->GetImageIndex(), 6);
    EXPECT_EQ(a->GetImageIndex(), 6) << "scaled once";
    sprite->frameCount = 2;
    EXPECT_EQ(a->GetImageNumber(), 2);
    EXPECT_EQ(a->image_index, 1.5f) << "the count is taken by image_number too";
    sprite->frameCount = 0;
    EXPECT_EQ(a->GetImageIndex(), 1.5f) << "no frames: nothing to scale by";
    sprite->frameCount = 2;
    a->SetSpriteIndex(other);
    EXPECT_EQ(a->GetImageIndex(), 1.5f);
}

TEST_F(InstanceRecordTest, AlarmsPathStateAndDirtyMarks) {
    CInstance* a = Create(0);
    Instance_SetAlarm(a, 12, 5);
    EXPECT_EQ(Instance_GetAlarm(a, 0), -1);
    EXPECT_EQ(Instance_GetAlarm(a, 12), -1);

    EXPECT_EQ(a->GetPathSpeed(), 0);
    EXPECT_EQ(a->GetTimelineSpeed(), -1);
    EXPECT_EQ(a->pathState, nullptr);
    a->SetPathPosition(1.5f);
    EXPECT_EQ(a->GetPathPosition(), 1);
    EXPECT_EQ(a->GetTimelineSpeed(), 1);

    a->ComputeBoundingBox(false);
    CollisionTree_Reset();
    a->SetPosition(a->x, a->y);
    EXPECT_FALSE(a->flags & INSTANCE_BBOX_DIRTY);
    a->SetImageAngle(45);
    EXPECT_TRUE(a->flags & INSTANCE_BBOX_DIRTY);
    EXPECT_FALSE(a->flags & INSTANCE_SIMPLE_DRAW);
    EXPECT_TRUE(a->movedLink.IsLinked());

    a->SetDepth(3);
    a->SetDepth(3);
    EXPECT_EQ(DepthChangedList.count, 1);
}

TEST_F(InstanceRecordTest, DrawDepthIsTheInstancesOwnElseTheCurrentDrawDepth) {
    CInstance* a = Create(0, 0, 0);
    QXObjectBase plain;
    const float savedDepth = g_DrawDepth;
    g_DrawDepth = -40;
    EXPECT_EQ(Instance_GetDrawDepth(a), 7);
    EXPECT_EQ(Instance_GetDrawDepth(&plain), -40);
    EXPECT_EQ(Instance_GetDrawDepth(nullptr), -40);
    g_DrawDepth = savedDepth;
}

} // namespace
