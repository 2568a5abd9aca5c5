/*
 * Checks the matrix builders and product by sending points through them as row vectors, then the
 * world, view and projection state kept behind the GR_Matrix calls. That state is shared by the
 * whole process, so one test needs it without a device, while the fixture-based one sets it up
 * before reading the derived products.
 */
#include "gfx/device/device.h"
#include "gfx/gfx_device.h"
#include "gfx/matrix.h"
#include "gfx/matrix_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectMatrix(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

// (x, y, z, 1) x M, the first two components.
void Transform(const Matrix4& m, float x, float y, float* outX, float* outY) {
    *outX = x * m.m[0] + y * m.m[4] + m.m[12];
    *outY = x * m.m[1] + y * m.m[5] + m.m[13];
}

// Each call has one zero divisor: no width, no height, equal near and far depths, a zero angle or
// a zero aspect.
TEST(Matrix, DegenerateBuildersGiveTheIdentity) {
    const Matrix4 identity = Matrix_Identity();
    Matrix4 m;
    Matrix_BuildOrtho(&m, 0, 10, 1, 2);
    ExpectMatrix(m, identity);
    Matrix_BuildOrtho(&m, 10, 10, 3, 3);
    ExpectMatrix(m, identity);
    Matrix_BuildPerspective(&m, 10, 0, 1, 2);
    ExpectMatrix(m, identity);
    Matrix_BuildPerspectiveFov(&m, 0, 1, 1, 2);
    ExpectMatrix(m, identity);
    Matrix_BuildPerspectiveFov(&m, 1, 0, 1, 2);
    ExpectMatrix(m, identity);
    Matrix_BuildPerspectiveFov(&m, 1, 1, 5, 5);
    ExpectMatrix(m, identity);
}

TEST(Matrix, BuildersAndProduct) {
    Matrix4 m;
    Matrix_BuildRotationZ(&m, 90);
    float x, y;
    Transform(m, 1, 0, &x, &y);
    // The angle is in degrees, and a positive one takes +x to -y.
    EXPECT_NEAR(x, 0, 1e-6f);
    EXPECT_NEAR(y, -1, 1e-6f);

    const float eye[3] = {0, 0, -10}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Matrix_BuildLookAt(&m, eye, target, up);
    Matrix4 expected = Matrix_Identity();
    // The eye sits 10 behind the origin and looks along +z, so the view only shifts depth: the
    // origin ends at z = 10.
    expected.m[14] = 10;
    ExpectMatrix(m, expected);

    // An orthographic volume 200 x -100 from depth 1 to 32000: (100, 50) lands at the top right corner,
    // near at depth 0 and far at depth 1.
    Matrix_BuildOrtho(&m, 200, -100, 1, 32000);
    Transform(m, 100, 50, &x, &y);
    // x is 100 * 2 / 200 = 1 and y is 50 * 2 / -100 = -1: the negative height flips y.
    EXPECT_NEAR(x, 1, 1e-6f);
    EXPECT_NEAR(y, -1, 1e-6f);
    EXPECT_NEAR(1 * m.m[10] + m.m[14], 0, 1e-6f);
    EXPECT_NEAR(32000 * m.m[10] + m.m[14], 1, 1e-5f);

    Matrix_BuildPerspectiveFov(&m, 3.14159265f / 2, 2, 1, 100);
    // Half of the 90 degree angle has tangent 1, so m[5] is 1, and the aspect of 2 halves m[0].
    // With m[11] = 1 and m[15] = 0, w becomes the input z.
    EXPECT_NEAR(m.m[0], 0.5f, 1e-5f);
    EXPECT_NEAR(m.m[5], 1, 1e-5f);
    EXPECT_EQ(m.m[11], 1);
    EXPECT_EQ(m.m[15], 0);

    // A translation then a scale: the product applies the translation first.
    Matrix4 translate = Matrix_Identity(), scale = Matrix_Identity(), product;
    translate.m[12] = 3;
    scale.m[0] = 2;
    Transform(*Matrix_MultiplyCopy(&product, translate, scale), 1, 0, &x, &y);
    // (1 + 3) * 2 = 8; the opposite order would give 1 * 2 + 3 = 5.
    EXPECT_EQ(x, 8);
}

TEST(MatrixState, NothingChangesWithoutADevice) {
    // Stops here if a device already exists, since the setters below would then take effect.
    ASSERT_FALSE(GR_D3D_HasDevice());
    Matrix4 before, after, scale = Matrix_Identity();
    scale.m[0] = 5;
    GR_Matrix_Get(MATRIX_WORLD, &before);
    GR_Matrix_Set(MATRIX_WORLD, scale);
    GR_Matrix_SetAll(&scale, &scale, &scale);
    GR_Matrix_Get(MATRIX_WORLD, &after);
    ExpectMatrix(after, before);
}

using MatrixStateTest = GfxDeviceTest;

TEST_F(MatrixStateTest, SettingOnlyTheProjectionKeepsWorldTimesView) {
    Matrix4 world = Matrix_Identity(), view = Matrix_Identity(), projection = Matrix_Identity();
    world.m[0] = 2;
    view.m[13] = 7;
    GR_Matrix_SetAll(&world, &view, &projection);
    // Drops the change raised by the first SetAll, so the flag checked later comes from the
    // projection alone.
    GR_Matrix_ClearViewProjectionChanged();
    Matrix4 stretch = Matrix_Identity();
    stretch.m[5] = 3;
    // Null pointers leave world and view as they were.
    GR_Matrix_SetAll(nullptr, nullptr, &stretch);
    const Matrix4* block = GR_Matrix_Block();
    Matrix4 worldView;
    Matrix_Multiply(&worldView, world, view);
    ExpectMatrix(block[3], worldView);
    Matrix4 all;
    Matrix_Multiply(&all, worldView, stretch);
    // Block 3 holds world x view and block 4 that times the projection, so the view's 7 in m[13]
    // becomes 7 * 3 = 21.
    ExpectMatrix(block[4], all);
    EXPECT_TRUE(GR_Matrix_ViewProjectionChanged());
    GR_Matrix_ClearViewProjectionChanged();
    GR_Matrix_Set(MATRIX_WORLD, world);
    // A new world matrix updates the state without marking view or projection as changed.
    EXPECT_FALSE(GR_Matrix_ViewProjectionChanged());
}

} // namespace
