/*
 * Runs the collision phase on small worlds and checks which collision events fire, in which order
 * and with whom as self and other. A test loads its objects, creates instances, calls Step and
 * then reads the log, whose entries pair an event's code number with the id of its self. Where the
 * log is not enough, a hook runs inside the event to record positions or to move, turn, deactivate
 * or destroy the instances.
 */
#include "base/memory/memory_manager.h"
#include "instance/collision/collision_events.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_commands.h"

using world::Entry;
using world::Event;
using world::Object;

namespace {

// Step stands in for one frame but has no motion phase, so tests that need a moved instance call
// SetPosition beforehand.
class CollisionEventsTest : public InstanceWorld {
  protected:
    // One step's collision phase, then what the frame does after a phase.
    void Step() {
        Collision_HandleEvents();
        Run_ApplyPendingChanges();
        m_room->Clean(false);
    }

    // Objects a (0) and b (1) with a 16 x 16 box sprite; a has Collision with b as code 1, b with a as
    // code 2 when both is set.
    void LoadPair(bool both, bool solidA = false) {
        // In Event(4, 1, 1) the numbers are the collision event, the index of the object collided
        // with, and the code to run; Event(4, 0, 2) is b's counterpart. Both objects get the same
        // sprite, so two instances overlap when they are less than 16 apart on both axes.
        const int32_t sprite = BoxSprite(16, 16);
        std::vector<ObjectInfo> objects = {
            Object("a", -1, {Event(4, 1, 1)}),
            Object("b", -1, both ? std::vector{Event(4, 0, 2)} : std::vector<ObjectEventInfo>{})};
        for (ObjectInfo& object : objects)
            object.sprite = static_cast<uint32_t>(sprite);
        objects[0].solid = solidA;
        ASSERT_TRUE(LoadObjects(objects));
    }
};

TEST_F(CollisionEventsTest, AStaticOverlappingPairFiresBothEventsEveryStepWithRolesAlternating) {
    LoadPair(true);
    CInstance* a = Create(0, 0, 0);
    CInstance* b = Create(1, 8, 8);
    const std::string ea = Entry(1, a->id), eb = Entry(2, b->id);
    std::vector<std::pair<int32_t, int32_t>> roles;
    // The hook belongs to a's event. Whichever side goes first, a must be self and b other in it,
    // which the loop at the end checks for all three steps.
    Hook(1) = [&](CInstance* self, CInstance* other) { roles.emplace_back(self->id, other->id); };
    Step();
    // b was queued last, so it searched first: b is self, then a runs with b as other.
    EXPECT_EQ(Log(), (std::vector<std::string>{eb, ea}));
    Log().clear();
    Step();
    // Nothing has moved, yet the order of the two events is the reverse of the step before; the
    // third step turns it round again.
    EXPECT_EQ(Log(), (std::vector<std::string>{ea, eb}));
    Log().clear();
    Step();
    EXPECT_EQ(Log(), (std::vector<std::string>{eb, ea}));
    for (const auto& [self, other] : roles) {
        EXPECT_EQ(self, a->id);
        EXPECT_EQ(other, b->id);
    }
}

// The steps also pass the end of the phases' stamp range.
TEST_F(CollisionEventsTest, APairWhereOnlyOneSideHasTheEventStillRunsEveryStep) {
    LoadPair(false);
    // Starting one below INT32_MAX, three steps run the counter over the top. It must start again
    // from 1 without the pair missing a step, as the check after the loop confirms.
    Collision_Stamps().SetNext(INT32_MAX - 1);
    CInstance* a = Create(0, 0, 0);
    Create(1, 8, 8);
    for (int step = 0; step < 3; ++step) {
        Log().clear();
        Step();
        EXPECT_EQ(Log(), (std::vector<std::string>{Entry(1, a->id)})) << "step " << step;
    }
    EXPECT_EQ(Collision_Stamps().Peek(), 1);
}

TEST_F(CollisionEventsTest, InstancesFarOutsideTheRoomStillCollide) {
    LoadPair(false);
    // The partners lie 4 apart and the pairs at least 250 apart, so each a meets only its own b:
    // three pairs, three entries.
    for (float x : {-500.0f, -250.0f, 2490.0f}) {
        Create(0, x, x);
        Create(1, x + 4, x + 4);
    }
    Step();
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(CollisionEventsTest, ASolidInstanceIsPutBackBeforeTheEventsAndStaysBackWhenItsSpeedCarriesItIn) {
    LoadPair(false, true);
    CInstance* a = Create(0, 0, 0);
    CInstance* b = Create(1, 20, 0);
    a->SetHSpeed(10);
    a->SetPosition(10, 0); // the motion phase: 10..26 overlaps b's 20..36
    // -1 is a place a never has in this test, so it would show that the event did not run.
    float xDuringEvent = -1;
    Hook(1) = [&](CInstance* self, CInstance*) { xDuringEvent = self->x; };
    Step();
    // a is back at 0 when its event runs. Afterwards its speed of 10 would take it to 10, where
    // 10..26 again overlaps 20..36, so it is left at 0.
    EXPECT_EQ(xDuringEvent, 0);
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(b->x, 20);
}

TEST_F(CollisionEventsTest, ASolidInstanceWhoseEventTurnsItAroundMovesAwayWithItsNewSpeed) {
    LoadPair(false, true);
    CInstance* a = Create(0, 0, 0);
    Create(1, 20, 0);
    a->SetHSpeed(10);
    a->SetPosition(10, 0);
    Hook(1) = [](CInstance* self, CInstance*) { self->SetHSpeed(-10); };
    Step();
    // The event turns the speed around after a was put back to 0, so the move that follows is 0 -
    // 10. At -10 its box ends at 6, clear of b at 20.
    EXPECT_EQ(a->x, -10);
}

TEST_F(CollisionEventsTest, AnInstanceWithAnAnimatedPreciseMaskIsTestedAgainWithoutMoving) {
    // Frame 0 of a's mask is empty where b lies, frame 1 full; a and b never move.
    const int32_t animated = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(animated);
    sprite->width = sprite->height = 8;
    sprite->frameCount = 2;
    sprite->preciseFlag = 1;
    // The box covers all 8 x 8 pixels whichever frame shows. The boxes of a and b therefore
    // overlap in both steps, and only the mask bits decide.
    sprite->bboxRight = sprite->bboxBottom = 7;
    sprite->runtimeMasks =
        static_cast<SpriteMask*>(MemoryManager_Alloc(2 * sizeof(SpriteMask), __FILE__, __LINE__, true));
    for (int frame = 0; frame < 2; ++frame) {
        auto* bits = static_cast<uint8_t*>(MemoryManager_Alloc(8, __FILE__, __LINE__, true));
        for (int row = 0; row < 8; ++row)
            bits[row] = frame == 0 ? 0x80 : 0xFF; // frame 0: only column 0
        sprite->runtimeMasks[frame] = {8, bits};
    }
    sprite->runtimeMaskCount = 2;
    // With this flag the sprite is the owner of the masks, which is why they were taken from the
    // memory manager above.
    sprite->ownsMasks = 1;
    const int32_t box = BoxSprite(4, 4);
    std::vector<ObjectInfo> objects = {Object("a", -1, {Event(4, 1, 1)}), Object("b")};
    objects[0].sprite = static_cast<uint32_t>(animated);
    objects[1].sprite = static_cast<uint32_t>(box);
    ASSERT_TRUE(LoadObjects(objects));
    // b covers columns 4 to 7 and rows 2 to 5, all of it beyond column 0, the only one set in
    // frame 0.
    CInstance* b = Create(1, 4, 2);
    CInstance* a = Create(0, 0, 0);
    Step();
    EXPECT_TRUE(Log().empty());
    a->image_index = 1; // a new frame, without a move
    Step();
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(1, a->id)}));
    (void)b;
}

TEST_F(CollisionEventsTest, AnInstanceDeactivatedBeforeItsPairRunsDoesNotCollide) {
    LoadPair(false);
    Create(1, 0, 0);
    Create(1, 4, 4);
    CInstance* a = Create(0, 2, 2);
    int32_t calls = 0;
    // a overlaps both instances of b. The first event deactivates the other one, whose pair was
    // already due, and that pair must then be dropped: one call, not two.
    Hook(1) = [&](CInstance*, CInstance* other) {
        ++calls;
        for (CInstance* i = m_room->active.head; i; i = i->roomNext)
            if (i != other && i->object_index == 1) i->Deactivate();
    };
    Step();
    EXPECT_EQ(calls, 1);
    (void)a;
}

TEST_F(CollisionEventsTest, EventsThatDestroyOrMoveEitherInstanceLeaveNoStaleTreeEntry) {
    LoadPair(true);
    // Three rounds on the same spots give 18 instances of each object in one dense heap, so that
    // one instance is in many pairs at once.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 6; ++i) {
            Create(0, float(i * 3), 0);
            Create(1, float(i * 3 + 1), 1);
        }
    }
    // Counts the events run and picks what the next one does: destroy other, destroy self, move
    // self far away, or destroy both.
    int32_t turn = 0;
    const auto act = [&](CInstance* self, CInstance* other) {
        switch (turn++ % 4) {
        case 0:
            Instance_Destroy(other);
            break;
        case 1:
            Instance_Destroy(self);
            break;
        case 2:
            self->SetPosition(self->x + 700, self->y);
            break;
        default:
            Instance_Destroy(self);
            Instance_Destroy(other);
        }
    };
    Hook(1) = act;
    Hook(2) = act;
    for (int step = 0; step < 8; ++step)
        Step();
    // Every entry left in the tree is a live instance of the room (a freed one would fail under ASan).
    const float min[2] = {-1e6f, -1e6f}, max[2] = {1e6f, 1e6f};
    int32_t entries = 0;
    CollisionTree_Get()->Search(min, max, [&](CInstance* hit) {
        EXPECT_TRUE(m_room->active.Contains(hit));
        EXPECT_TRUE(hit->flags & INSTANCE_IN_COLLISION_TREE);
        ++entries;
        return true;
    });
    // The search above proves that no entry is stale; the equal count proves that no active
    // instance is missing from the tree.
    EXPECT_EQ(entries, m_room->active.count);
    // More than four events means that each of the four actions was taken at least once.
    EXPECT_GT(turn, 4);
}

} // namespace
