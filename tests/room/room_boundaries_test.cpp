/*
 * Checks which boundary events an instance receives as it moves relative to the room and to view
 * 0. The fixture installs a bare 100 by 100 room as the current one, and each test loads two
 * object kinds, places instances and runs the boundary phase by hand. What fired is read back from
 * the shared log as numeric codes, so the tests compare both the events and their order.
 */
#include "instance/instance_world.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/room.h"
#include "room/room_boundaries.h"
#include "room/room_start.h"
#include "runtime/state/loaded_game.h"

using world::Entry;
using world::Event;
using world::Object;

namespace {

class RoomBoundariesTest : public InstanceWorld {
  protected:
    // The raw pointer is taken before the move because the local unique_ptr is null afterwards;
    // m_room then owns the room and m_croom only borrows it.
    void SetUp() override {
        InstanceWorld::SetUp();
        auto room = std::make_unique<CRoom>();
        m_croom = room.get();
        m_room = std::move(room);
        Run_SetCurrentRoom(m_croom);
        m_croom->width = 100;
        m_croom->height = 100;
    }
    void TearDown() override {
        // The current room is unset before the base teardown, so the global does not outlive the
        // room it points to.
        Run_SetCurrentRoom(nullptr);
        CCameraManager::ResetAll();
        InstanceWorld::TearDown();
    }

    // Objects: 0 with a 10 x 10 sprite, 1 without sprite or mask; both with Outside Room (code 1),
    // Intersect Boundary (2), Outside View 0 (3) and Boundary View 0 (4).
    void LoadShapes() {
        const int32_t sprite = BoxSprite(10, 10);
        const std::vector<ObjectEventInfo> events = {Event(7, 0, 1), Event(7, 1, 2), Event(7, 40, 3),
                                                     Event(7, 50, 4)};
        ObjectInfo shaped = Object("shaped", -1, events);
        shaped.sprite = static_cast<uint32_t>(sprite);
        // The position in this list is the index the tests pass to Create: 0 for the shaped
        // object, 1 for the point. A failed ASSERT here leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(LoadObjects({shaped, Object("point", -1, events)}));
    }

    // Runs one boundary phase and returns the codes in firing order. std::stoi stops at the first
    // non-digit, so only the number leading each entry is kept. The log is cleared beforehand, not
    // afterwards, so a test can still inspect the full entries.
    std::vector<int> Phase() {
        Log().clear();
        Event_DispatchBoundaries();
        std::vector<int> codes;
        for (const std::string& entry : Log())
            codes.push_back(std::stoi(entry));
        return codes;
    }

    void UseView(float x, float y, float w, float h, float angle) {
        m_croom->viewsEnabled = 1;
        RoomView& view = m_croom->views[0];
        view.visible = 1;
        view.xview = x;
        view.yview = y;
        view.wview = w;
        view.hview = h;
        view.angle = angle;
    }

    CRoom* m_croom = nullptr;
};

TEST_F(RoomBoundariesTest, OutsideRoomFiresOnLeavingAndAgainOnlyAfterComingBack) {
    LoadShapes();
    CInstance* a = Create(0, 50, 50);
    EXPECT_TRUE(Phase().empty());
    a->SetPosition(150, 50); // outside: beyond the edge as well
    EXPECT_EQ(Phase(), (std::vector<int>{1, 2}));
    // Outside Room fires once per departure, while Intersect Boundary repeats for as long as the
    // instance stays out.
    EXPECT_EQ(Phase(), (std::vector<int>{2}));
    a->SetPosition(95, 50); // back in, across the edge
    EXPECT_EQ(Phase(), (std::vector<int>{2}));
    a->SetPosition(-20, 50);
    EXPECT_EQ(Phase(), (std::vector<int>{1, 2}));
}

TEST_F(RoomBoundariesTest, AnInstanceWithoutShapeOutsideTheRoomIntersectsTheBoundaryEveryStep) {
    LoadShapes();
    Create(1, -1, 10);
    EXPECT_EQ(Phase(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Phase(), (std::vector<int>{2}));
}

TEST_F(RoomBoundariesTest, ViewsGiveOutsideViewAndBoundaryViewEvents) {
    LoadShapes();
    UseView(0, 0, 50, 50, 0);
    CInstance* a = Create(0, 20, 20);
    EXPECT_TRUE(Phase().empty());
    a->SetPosition(45, 20); // across the view's right edge
    EXPECT_EQ(Phase(), (std::vector<int>{4}));
    a->SetPosition(70, 20);
    EXPECT_EQ(Phase(), (std::vector<int>{3}));
    // Unlike Outside Room, Outside View repeats in each phase spent outside.
    EXPECT_EQ(Phase(), (std::vector<int>{3}));
    m_croom->views[0].visible = 0;
    EXPECT_TRUE(Phase().empty());
}

TEST_F(RoomBoundariesTest, ARotatedViewJudgesByItsEdges) {
    LoadShapes();
    UseView(0, 0, 60, 60, 45); // a diamond around (30, 30)
    CInstance* centre = Create(1, 30, 30);
    // The diamond's half diagonal is 30 * sqrt(2), about 42.4. The point (2, 2) is 28 away on both
    // axes, and 28 + 28 = 56 exceeds that, though the bounding rectangle starts near -12.4.
    CInstance* corner = Create(1, 2, 2); // inside the bounding rectangle, outside the diamond
    const std::vector<int> codes = Phase();
    EXPECT_EQ(codes, (std::vector<int>{3}));
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(3, corner->id)}));
    (void)centre;
    CInstance* shaped = Create(0, 25, 25);
    Log().clear();
    Event_DispatchBoundaries();
    for (const std::string& entry : Log())
        EXPECT_NE(entry, Entry(3, shaped->id));
}

TEST_F(RoomBoundariesTest, NewerFormatViewsShowTheirCameras) {
    LoadShapes();
    g_LoadedGame.newerLayout = true;
    UseView(0, 0, 50, 50, 0);
    Create(1, 80, 80);
    // No camera: an empty rectangle, so the point lies outside.
    EXPECT_EQ(Phase(), (std::vector<int>{3}));
    RoomView whole;
    whole.wview = whole.hview = 100;
    CCamera* camera = CCameraManager::CreateFromView(whole);
    m_croom->views[0].cameraId = camera->GetID();
    EXPECT_TRUE(Phase().empty());
    // Moved earlier in the step (marked dirty, not yet rebuilt): the phase sees where it is now.
    camera->SetViewX(-90);
    camera->dirty = 1;
    // The camera is 100 wide, so from x = -90 it reaches only to 10 and the point at 80 falls
    // outside.
    EXPECT_EQ(Phase(), (std::vector<int>{3}));
}

} // namespace
