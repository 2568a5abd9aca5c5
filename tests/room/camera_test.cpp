// Cameras: following, matrices and the view area, the camera table, and the cameras of rooms.
#include "gfx/draw/view_area.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/script_instances.h"
#include "room_world.h"
#include "runtime/semantics/js_object.h"
#include "support/heap_countdown.h"
#include "support/test_values.h"

#include <cmath>

using world::Object;

namespace {

// Exercises cameras through a small loaded game: a test enters a room, sets up a camera, runs
// Update or Begin, then reads back the rectangle, the matrices or the global view area. Later
// tests skip the shared room and load games of their own, to check which camera ids the loader
// gives the views and which cameras outlive a room end. The camera table, the active camera and
// the default camera id are global state, so expected ids depend on the order in which cameras are
// made.
void Nothing(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

// Passes the id to DestroyTheCamera, whose fixed script signature leaves no place for a capture.
// It must be set before the update that runs the script.
int32_t g_cameraToDestroy = -1;
void DestroyTheCamera(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    CCameraManager::DestroyCamera(g_cameraToDestroy);
}

class CameraTest : public RoomWorld {
  protected:
    // Objects: 0 "parent", 1 "child" of 0; one room of 1000 x 1000 (entered), 100110 the last id.
    void Enter(int32_t roomWidth = 1000) {
        // The ASSERT_TRUE below leaves only this helper when loading fails, so the calling test
        // would go on with a null m_room.
        GameInfo game;
        game.header.roomOrder = {0};
        game.header.lastInstanceId = 100110;
        game.objects = {Object("parent"), Object("child", 0)};
        RoomInfo room;
        room.width = room.height = roomWidth;
        game.rooms = {room};
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        m_room = Run_GetCurrentRoom();
    }

    // A camera showing 100 x 100 from (0, 0) following target.
    static CCamera* Follower(int32_t target, float border, float speed) {
        // The camera lives in the global table, so tests don't delete it. A negative speed means
        // no limit on the step, 0 holds the camera still, and a positive speed caps the movement
        // of one update.
        CCamera* camera = CCameraManager::NewCamera();
        camera->viewWidth = camera->viewHeight = 100;
        camera->borderX = camera->borderY = border;
        camera->speedX = camera->speedY = speed;
        camera->target = target;
        // The fields were written directly, so the matrices must be brought in line with them by
        // hand.
        camera->RebuildMatrices();
        return camera;
    }

    // Null until Enter has run; the running room is not owned here.
    CRoom* m_room = nullptr;
};

TEST_F(CameraTest, FollowingKeepsTheTargetWithinTheBordersAtTheSpeed) {
    Enter();
    CInstance* target = m_room->CreateInstance(500.7f, 300.2f, 0);
    struct Case {
        float border, speed;
        float x, y;
    };
    // With border 50 in a 100 wide view the target must sit in the middle: 500 - 50 = 450. With
    // border 10 the view moves only until the target is 10 from its far edge: 500 + 10 - 100 =
    // 410. Speed 5 stops the same move after 5. The fractions of the target's position don't reach
    // the result.
    for (Case c : {Case{50, -1, 450, 250}, Case{10, -1, 410, 210}, Case{10, 0, 0, 0}, Case{10, 5, 5, 5}}) {
        SCOPED_TRACE("border " + std::to_string(c.border) + " speed " + std::to_string(c.speed));
        CCamera* camera = Follower(target->id, c.border, c.speed);
        camera->Update();
        EXPECT_EQ(camera->GetViewX(), c.x);
        EXPECT_EQ(camera->GetViewY(), c.y);
        // The matrices follow the rectangle: its centre is the eye.
        EXPECT_FLOAT_EQ(camera->inverseView.m[12], c.x + 50);
    }
}

TEST_F(CameraTest, AViewWiderThanTheRoomEndsWithTheRoom) {
    Enter(50);
    CInstance* target = m_room->CreateInstance(10, 10, 0);
    CCamera* camera = Follower(target->id, 0, -1);
    camera->Update();
    // The target at 10 is already inside the view, so only the room limits move it. Both limits
    // can't hold for a view of 100 in a room of 50; the far edge wins over 0, giving 50 - 100 =
    // -50.
    EXPECT_EQ(camera->GetViewX(), -50);
    EXPECT_EQ(camera->GetViewY(), -50);
}

TEST_F(CameraTest, AnObjectTargetFollowsItsFirstLiveInstanceChildrenIncluded) {
    Enter();
    CInstance* asleep = m_room->CreateInstance(100, 100, 1);
    CInstance* awake = m_room->CreateInstance(700, 700, 1);
    // The sleeping instance was made first, so following it would give x 50 instead of the 650
    // expected from the one at 700.
    asleep->flags |= INSTANCE_DEACTIVATED;
    // The target is an object index here, not an instance id; both instances are of object 1, the
    // child, and so count for object 0.
    CCamera* camera = Follower(0, 50, -1);
    camera->Update();
    EXPECT_EQ(camera->GetViewX(), 650);
    awake->flags |= INSTANCE_MARKED;
    camera->Update(); // nothing live to follow: it stays
    EXPECT_EQ(camera->GetViewX(), 650);
}

TEST_F(CameraTest, AnUpdateScriptReplacesFollowing) {
    Enter();
    CInstance* target = m_room->CreateInstance(500, 500, 0);
    CCamera* camera = Follower(target->id, 50, -1);
    RValue script = testvalues::Real(3);
    camera->SetUpdateScript(&script);
    camera->Update();
    // Following would have moved the view to 450; any script that is set switches it off, even one
    // that doesn't move the camera.
    EXPECT_EQ(camera->GetViewX(), 0);
    RValue method{};
    method.obj = Script_NewFunctionObject(Nothing, 0, false);
    method.kind = RVK_OBJECT;
    camera->SetUpdateScript(&method);
    // A script held as an object needs a proxy to keep it alive for the collector.
    EXPECT_NE(camera->proxy, nullptr);
    camera->Update();
    EXPECT_EQ(camera->GetViewX(), 0);
    // -1 clears the script, and the next update follows the target again: 500 - 50 = 450.
    script = testvalues::Real(-1);
    camera->SetUpdateScript(&script);
    camera->Update();
    EXPECT_EQ(camera->GetViewX(), 450);
}

// A proxy the root set has no room for is not made: the script stays unset rather than kept by a proxy
// the collector may free.
TEST_F(CameraTest, AScriptWithoutRoomForItsProxyIsRefused) {
    Enter();
    CCamera* camera = CCameraManager::NewCamera();
    RValue method{};
    method.obj = Script_NewFunctionObject(Nothing, 0, false);
    method.kind = RVK_OBJECT;
    const gctest::RootSetEdge edge;
    // The first function is repeated with allocations refused in turn, and the second checks the
    // state after each attempt.
    const bool finished = heapcountdown::EachRefusalUncounted(
        [&] { camera->SetUpdateScript(&method); },
        [&](bool threw) {
            if (camera->proxy) {
                EXPECT_NE(GC_GetRootContainer()->kept->Find(camera->proxy), nullptr);
            }
            // Either the call threw and the script is unset, or it returned and the script is set;
            // no half-done state is accepted.
            EXPECT_EQ(threw, RValue_GetKind(&camera->updateScript) != RVK_OBJECT);
        });
    EXPECT_TRUE(finished);
    EXPECT_NE(camera->proxy, nullptr);
}

TEST_F(CameraTest, AnUpdateScriptMayDestroyItsOwnCamera) {
    Enter();
    CCamera* camera = Follower(-1, 0, -1);
    g_cameraToDestroy = camera->GetID();
    RValue method{};
    method.obj = Script_NewFunctionObject(DestroyTheCamera, 0, false);
    method.kind = RVK_OBJECT;
    camera->SetUpdateScript(&method);
    // Leaves matrix work pending, so that an Update which carried on after the script would touch
    // the destroyed camera.
    camera->dirty = 1;
    camera->Update();
    // Looked up by id, since the camera pointer must not be used after the update.
    EXPECT_EQ(CCameraManager::GetCamera(g_cameraToDestroy), nullptr);
}

TEST_F(CameraTest, MatricesAndTheViewArea) {
    Enter();
    RoomView view;
    view.xview = 10;
    view.yview = 20;
    view.wview = 200;
    view.hview = 100;
    CCamera* camera = CCameraManager::CreateFromView(view);
    EXPECT_TRUE(camera->IsOrthographic());
    EXPECT_TRUE(camera->IsSimple2D());
    camera->Begin();
    const ViewArea& area = GR_View_GetViewArea();
    EXPECT_NEAR(area.x, 10, 1e-3);
    EXPECT_NEAR(area.y, 20, 1e-3);
    EXPECT_NEAR(area.width, 200, 1e-3);
    EXPECT_NEAR(area.height, 100, 1e-3);
    EXPECT_NEAR(area.angle, 0, 1e-3);

    // A view matrix set by the game: the area is centred on its eye.
    Matrix4 lookAt;
    const float eye[3] = {300, 200, -16000}, at[3] = {300, 200, 0}, up[3] = {0, 1, 0};
    Matrix_BuildLookAt(&lookAt, eye, at, up);
    camera->SetViewMat(lookAt);
    camera->Begin();
    // The size is still 200 x 100, so the corner lies half of it before the eye: 300 - 100 = 200
    // and 200 - 50 = 150.
    EXPECT_NEAR(GR_View_GetViewArea().x, 200, 1e-2);
    EXPECT_NEAR(GR_View_GetViewArea().y, 150, 1e-2);

    // A perspective camera shows the whole room.
    Matrix4 perspective;
    Matrix_BuildPerspective(&perspective, 1, 1, 1, 100);
    camera->SetProjMat(perspective);
    EXPECT_FALSE(camera->IsOrthographic());
    EXPECT_FALSE(camera->IsSimple2D());
    camera->Begin();
    EXPECT_EQ(GR_View_GetViewArea().width, 1000);

    // A singular matrix is its own inverse.
    Matrix4 zero{};
    camera->SetViewMat(zero);
    // Inverting must not divide by the zero determinant; the zero matrix comes back unchanged.
    EXPECT_EQ(camera->inverseView.m[0], 0);
}

TEST_F(CameraTest, TheTableHandsOutSlotsAndForgetsDestroyedCameras) {
    // Clears cameras left in the table so that ids start at 0.
    CCameraManager::ResetAll();
    CCamera* first = CCameraManager::NewCamera();
    CCamera* second = CCameraManager::NewCamera();
    CCamera* third = CCameraManager::NewCamera();
    EXPECT_EQ(first->GetID(), 0);
    EXPECT_EQ(second->GetID(), 1);
    EXPECT_EQ(third->GetID(), 2);
    EXPECT_EQ(CCameraManager::SlotCount(), 4);
    CCameraManager::SetActive(1);
    CCameraManager::DestroyCamera(1);
    EXPECT_EQ(CCameraManager::GetActive(), nullptr);
    EXPECT_EQ(CCameraManager::GetCamera(1), nullptr);
    // The freed slot 1 is handed out again before the untouched slot 3.
    EXPECT_EQ(CCameraManager::NewCamera()->GetID(), 1);
    CCameraManager::AddCamera(new CCamera(), 40);
    EXPECT_EQ(CCameraManager::SlotCount(), 56);
    EXPECT_EQ(CCameraManager::GetCamera(40)->GetID(), 40);
    CCameraManager::AddCamera(new CCamera(), 0); // replaces the camera there
    // The replacement was allocated while the first camera still existed, so the two addresses are
    // sure to differ.
    EXPECT_NE(CCameraManager::GetCamera(0), first);
    EXPECT_EQ(CCameraManager::GetCamera(-1), nullptr);
    // A slot answers its own camera, and nothing when empty or outside the table.
    EXPECT_EQ(CCameraManager::SlotCamera(40), CCameraManager::GetCamera(40));
    // Below the table, an empty slot inside it, and the first index past its 56 slots.
    for (const int32_t slot : {-1, 41, 56})
        EXPECT_EQ(CCameraManager::SlotCamera(slot), nullptr) << slot;
}

TEST_F(CameraTest, RoomsOfTheNewerFormatGetClonedViewCamerasAfterTheGuiCamera) {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    RoomViewInfo view;
    view.visible = true;
    view.xview = 5;
    view.wview = 320;
    view.followObject = 0;
    RoomInfo kept;
    kept.persistent = true;
    kept.views = {view};
    RoomInfo passing;
    passing.views = {view, view};
    game.rooms = {passing, kept};
    game.objects = {Object("thing")};
    ASSERT_TRUE(Load(game));
    // The GUI camera is the default camera, the rooms' view cameras follow it.
    EXPECT_EQ(g_DefaultCameraID, 0);
    EXPECT_EQ(Room_Data(0)->views[0].cameraId, 1);
    EXPECT_EQ(Room_Data(0)->views[1].cameraId, 2);
    EXPECT_EQ(Room_Data(1)->views[0].cameraId, 3);
    // The last id given at load; cameras made later get ids above it, which the clone below relies
    // on.
    EXPECT_EQ(CCameraManager::FirstSearchIndex(), 3);
    const CCamera* made = CCameraManager::GetCamera(1);
    EXPECT_EQ(made->GetViewX(), 5);
    EXPECT_EQ(made->GetViewWidth(), 320);
    EXPECT_EQ(made->target, 0);
    // Speed and border are not set by this test, so -1 and 32 are the defaults of the view data.
    EXPECT_EQ(made->speedX, -1);
    EXPECT_EQ(made->borderX, 32);

    Run_RoomStart(0, true);
    // The running room's view gets a camera of its own, leaving the template's camera 1 as loaded.
    const int32_t clone = Run_GetCurrentRoom()->views[0].cameraId;
    EXPECT_GT(clone, 3);
    EXPECT_TRUE(CCameraManager::GetCamera(clone)->madeForRoom);
    // Index 0 answers the GUI camera, so the room's first view is at index 1.
    EXPECT_EQ(CCameraManager::GetViewCamera(0), CCameraManager::GetCamera(0));
    EXPECT_EQ(CCameraManager::GetViewCamera(1), CCameraManager::GetCamera(clone));
    EXPECT_NE(CameraScriptInstance, nullptr);
    Run_RoomEnd(false);
    EXPECT_EQ(CCameraManager::GetCamera(clone), nullptr); // the room was not persistent
    EXPECT_EQ(CameraScriptInstance, nullptr);

    Run_RoomStart(1, false);
    const int32_t keptClone = Run_GetCurrentRoom()->views[0].cameraId;
    Run_RoomEnd(false);
    // Room 1 is persistent, so its clone must survive for a later return to the room.
    EXPECT_NE(CCameraManager::GetCamera(keptClone), nullptr);
    EXPECT_TRUE(CCameraManager::GetCamera(keptClone)->keep);
}

TEST_F(CameraTest, DuplicatedAndAssignedRoomsKeepTheirViewCamerasAcrossRoomEnds) {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    RoomViewInfo view;
    view.visible = true;
    view.xview = 40;
    view.wview = 200;
    RoomInfo shown, plain;
    shown.views = {view};
    game.rooms = {shown, plain};
    game.objects = {Object("thing")};
    ASSERT_TRUE(Load(game));
    // Room 1 has no views of its own; it takes over those of room 0.
    ASSERT_TRUE(Room_Assign(1, 0));
    const int32_t duplicate = Room_Duplicate(0);
    for (int32_t room : {1, duplicate}) {
        const CCamera* camera = CCameraManager::GetCamera(Room_Data(room)->views[0].cameraId);
        ASSERT_NE(camera, nullptr) << room;
        // Room end destroys cameras carrying this mark, so a template's camera must not have it.
        EXPECT_FALSE(camera->madeForRoom) << room;
    }
    // Room end destroys the cameras made for the room it leaves, not those of other templates.
    Run_RoomStart(0, true);
    Run_RoomEnd(false);
    for (int32_t room : {1, duplicate}) {
        Run_RoomStart(room, false);
        const CCamera* entered = CCameraManager::GetCamera(Run_GetCurrentRoom()->views[0].cameraId);
        ASSERT_NE(entered, nullptr) << room;
        EXPECT_EQ(entered->GetViewX(), 40) << room;
        EXPECT_EQ(entered->GetViewWidth(), 200) << room;
        Run_RoomEnd(false);
    }
}

TEST_F(CameraTest, OlderGamesMakeNoCameras) {
    GameInfo game;
    game.header.majorVersion = 1;
    game.header.roomOrder = {0};
    RoomInfo room;
    room.views = {RoomViewInfo{}};
    game.rooms = {room};
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(g_DefaultCameraID, -1);
    EXPECT_EQ(Room_Data(0)->views[0].cameraId, -1);
    EXPECT_EQ(CCameraManager::FirstSearchIndex(), -1);
    // Nothing was made at load, so the first camera a game asks for gets slot 0.
    EXPECT_EQ(CCameraManager::NewCamera()->GetID(), 0);
}

} // namespace
