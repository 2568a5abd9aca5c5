// Cameras set up for view areas: the cache of prepared simple cameras, the default camera of the surface
// targets, and the active camera saved and restored around a surface target.
#include "frame_world.h"

#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"

namespace {

using CameraViewAreaTest = FrameWorld;

TEST_F(CameraViewAreaTest, AreasWithinTheEpsilonShareACachedCamera) {
    CCamera first, second, third;
    GR_Camera_SetViewArea(10, 20, 100, 50, 0, &first);
    GR_Camera_SetViewArea(10.000001f, 20, 100, 50, 0, &second);
    EXPECT_EQ(second.GetViewX(), 10.0f) << "taken from the cache";
    GR_Camera_SetViewArea(11, 20, 100, 50, 0, &third);
    EXPECT_EQ(third.GetViewX(), 11.0f);
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().x, 11.0f);
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().width, 100.0f);
}

TEST_F(CameraViewAreaTest, ASurfaceTargetStartsOneToOneAndItsResetRestoresTheActiveCamera) {
    GameInfo game;
    game.header.roomOrder = {0};
    game.rooms = {RoomInfo{}};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    ASSERT_NE(CCameraManager::GetCamera(g_DefaultCameraID), nullptr);
    CCamera* camera = CCameraManager::NewCamera();
    CCameraManager::SetActive(camera->GetID());
    GR_Camera_SetViewArea(100, 50, 320, 240, 0, camera);
    Matrix4 view;
    GR_Matrix_Get(MATRIX_VIEW, &view);

    const int surface = GR_Surface_Create(16, 8, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, surface));
    EXPECT_EQ(CCameraManager::GetActive()->GetID(), g_DefaultCameraID);
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().width, 16.0f);
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().height, 8.0f);

    ASSERT_TRUE(GR_Surface_PopTarget());
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().x, 100.0f);
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().width, 320.0f);
    Matrix4 restored;
    GR_Matrix_Get(MATRIX_VIEW, &restored);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(restored.m[i], view.m[i]) << i;
}

// A target set while no camera is active saved no camera matrices: its reset gives the camera that drew
// into the surface the saved area's own matrices, not what an earlier set left in the stack's slot.
TEST_F(CameraViewAreaTest, AResetAfterASetWithoutAnActiveCameraBuildsTheSavedAreasMatrices) {
    GameInfo game;
    game.header.roomOrder = {0};
    game.rooms = {RoomInfo{}};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    const int surface = GR_Surface_Create(16, 8, -1, 6);
    // An earlier set under a rotated camera fills the slot with its matrices.
    CCamera* camera = CCameraManager::NewCamera();
    CCameraManager::SetActive(camera->GetID());
    GR_Camera_SetViewArea(500, 400, 64, 32, 30, camera);
    ASSERT_TRUE(GR_Surface_PushTarget(0, surface));
    ASSERT_TRUE(GR_Surface_PopTarget());

    CCameraManager::SetActive(-1);
    GR_SetViewArea(100, 50, 320, 240, 0);
    Matrix4 view, projection;
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    ASSERT_TRUE(GR_Surface_PushTarget(0, surface));
    ASSERT_TRUE(GR_Surface_PopTarget());
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().x, 100.0f);
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().width, 320.0f);
    Matrix4 viewAfter, projectionAfter;
    GR_Matrix_Get(MATRIX_VIEW, &viewAfter);
    GR_Matrix_Get(MATRIX_PROJECTION, &projectionAfter);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(viewAfter.m[i], view.m[i]) << i;
    // The camera's projection has depth limits of its own; its scale is the area's.
    EXPECT_FLOAT_EQ(projectionAfter.m[0], projection.m[0]);
    EXPECT_FLOAT_EQ(projectionAfter.m[5], projection.m[5]);
}

} // namespace
