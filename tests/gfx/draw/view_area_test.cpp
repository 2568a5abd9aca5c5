/*
 * Checks the view area's cull rectangle, the matrix inverse and the projection that follows from
 * the area. The first two tests compare numbers alone; the last uses the device fixture, draws in
 * room coordinates and reads the pixel back. It reads the frustum planes only after the area is
 * set, since they follow from it.
 */
#include "gfx/draw/view_area.h"

#include "gfx/gfx_device.h"
#include "gfx/matrix.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ViewArea, CullRectangleOfUnrotatedAndRotatedAreas) {
    // Angles are in degrees, and 0.0005 still counts as unrotated. Unrotated areas grow by 0.999
    // on each side; turned ones get the bounds of their corners without a margin: 45 degrees on a
    // side of 100 reaches 50 x sqrt(2) = 70.7107 from the centre.
    struct Case {
        float x, y, width, height, angle;
        CullRect expected;
    } cases[] = {
        {0, 0, 640, 480, 0, {-0.999f, -0.999f, 640.999f, 480.999f}},
        {10, 20, 100, 50, 0.0005f, {9.001f, 19.001f, 110.999f, 70.999f}},
        // Turned by 90 degrees: width and height swap about the centre (60, 45).
        {10, 20, 100, 50, 90, {35, -5, 85, 95}},
        {0, 0, 100, 100, 45, {50 - 70.7107f, 50 - 70.7107f, 50 + 70.7107f, 50 + 70.7107f}},
    };
    for (const Case& c : cases) {
        GR_View_SetCullRect(c.x, c.y, c.width, c.height, c.angle);
        const CullRect& cull = GR_View_GetCullRect();
        EXPECT_NEAR(cull.left, c.expected.left, 0.001f) << c.angle;
        EXPECT_NEAR(cull.top, c.expected.top, 0.001f) << c.angle;
        EXPECT_NEAR(cull.right, c.expected.right, 0.001f) << c.angle;
        EXPECT_NEAR(cull.bottom, c.expected.bottom, 0.001f) << c.angle;
    }
}

TEST(ViewArea, InvertGivesTheInverseAndLeavesASingularMatrixAlone) {
    Matrix4 rotation, translation{}, matrix;
    Matrix_BuildRotationZ(&rotation, 30.0f);
    translation = Matrix_Identity();
    translation.m[12] = 5.0f, translation.m[13] = -3.0f;
    Matrix_Multiply(&matrix, rotation, translation);
    // Matrix_Invert works in place, so the original is kept for the product.
    Matrix4 inverse = matrix;
    ASSERT_TRUE(Matrix_Invert(&inverse));
    Matrix4 product;
    Matrix_Multiply(&product, matrix, inverse);
    const Matrix4 identity = Matrix_Identity();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], identity.m[i], 1e-5f) << i;

    Matrix4 singular = Matrix_Identity();
    // Leaves the second row all zero, so the determinant is 0.
    singular.m[5] = 0.0f;
    const Matrix4 before = singular;
    EXPECT_FALSE(Matrix_Invert(&singular));
    EXPECT_EQ(std::memcmp(&singular, &before, sizeof before), 0);
}

using ViewAreaDeviceTest = GfxDeviceTest;

// The view area sets the matrices: a room point lands in the window pixel it names, and the frustum's
// side planes pass through the area's edges.
TEST_F(ViewAreaDeviceTest, MatricesAndFrustumPlanesFollowTheArea) {
    GR_SetViewArea(100, 50, 64, 48, 0);
    EXPECT_FLOAT_EQ(GR_View_GetViewArea().x, 100.0f);
    EXPECT_TRUE(GR_View_GetProjectionRange().orthographic);
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    // (110, 60) less the area's corner (100, 50) is pixel (10, 10).
    ColourRect(110, 60, 112, 62, 0xff0000ff);
    EXPECT_EQ(ReadFrame().At(10, 10), (Rgba{255, 0, 0, 255}));

    const float(*planes)[4] = GR_Matrix_GetFrustumPlanes();
    auto distance = [&](int plane, float x, float y, float z) {
        return planes[plane][0] * x + planes[plane][1] * y + planes[plane][2] * z + planes[plane][3];
    };
    // y = 74 is half the height down, 50 + 24, and the right edge is x = 100 + 64 = 164. Distances
    // are positive on the inner side.
    EXPECT_NEAR(distance(0, 100, 74, 0), 0.0f, 1e-3f) << "left edge";
    EXPECT_NEAR(distance(1, 164, 74, 0), 0.0f, 1e-3f) << "right edge";
    EXPECT_GT(distance(0, 130, 74, 0), 0.0f) << "inside";
    EXPECT_LT(distance(1, 170, 74, 0), 0.0f) << "outside";
    EXPECT_EQ(GR_Matrix_GetFrustumPlanes(), planes) << "the same planes while nothing changed";
}

} // namespace
