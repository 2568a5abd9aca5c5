/*
 * Turns a rectangle of the room into what drawing needs: a cull rectangle, plus view and
 * projection matrices handed to the shared matrix state. The area, its cull rectangle and the
 * depth range stay in variables of this file, which the getters return by reference. The clip
 * planes are worked out only on request, from whatever matrices the matrix state holds by then.
 */
#include "gfx/draw/view_area.h"

#include "gfx/matrix_state.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

ViewArea g_area;
CullRect g_cull{};
ViewProjectionRange g_range;
float g_planes[6][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};

} // namespace

void GR_View_SetCullRect(float x, float y, float width, float height, float angle) {
    // Angles within 0.001 degrees of zero take the upright case; the rotated case below adds no
    // 0.999 margin.
    if (std::fabs(angle) < 0.001f) {
        g_cull = {x - 0.999f, y - 0.999f, x + width + 0.999f, y + height + 0.999f};
        return;
    }
    const float radians = angle * kDegreesToRadians;
    // Absolute values keep the turned sizes positive in each quadrant. An area of 100 x 50 at (0,
    // 0) turned by 90 degrees becomes 50 x 100, so the rectangle runs from (25, -25) to (75, 75).
    const float s = std::fabs(std::sin(radians)), c = std::fabs(std::cos(radians));
    const float rotatedWidth = c * width + s * height, rotatedHeight = s * width + c * height;
    g_cull = {x + (width - rotatedWidth) / 2, y + (height - rotatedHeight) / 2,
              x + (width + rotatedWidth) / 2, y + (height + rotatedHeight) / 2};
}

void GR_View_SetArea(float x, float y, float width, float height, float angle) {
    g_area = {x, y, width, height, angle};
    GR_View_SetCullRect(x, y, width, height, angle);
}

void GR_SetViewArea(float x, float y, float width, float height, float angle) {
    GR_View_SetArea(x, y, width, height, angle);
    const float radians = -angle * kDegreesToRadians;
    const float eye[3] = {x + width / 2, y + height / 2, -16000.0f};
    const float target[3] = {x + width / 2, y + height / 2, 0.0f};
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    Matrix4 view, projection;
    Matrix_BuildLookAt(&view, eye, target, up);
    g_range = ViewProjectionRange{};
    Matrix_BuildOrtho(&projection, width, -height, g_range.nearPlane, g_range.farPlane);
    GR_Matrix_SetAll(nullptr, &view, &projection);
}

const CullRect& GR_View_GetCullRect() {
    return g_cull;
}

const ViewArea& GR_View_GetViewArea() {
    return g_area;
}

const ViewProjectionRange& GR_View_GetProjectionRange() {
    return g_range;
}

const float (*GR_Matrix_GetFrustumPlanes())[4] {
    if (!GR_Matrix_ViewProjectionChanged()) return g_planes;
    Matrix4 view, projection, m;
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    Matrix_Multiply(&m, view, projection);
    auto column = [&](int k, int row) { return m.m[4 * row + k]; };
    // Left C3 + C0, right C3 - C0, top C3 - C1, bottom C3 + C1, near C2, far C3 - C2.
    const int first[6] = {3, 3, 3, 3, 2, 3};
    // -1 marks no second column; the test where it is used keeps it from indexing the matrix.
    const int second[6] = {0, 0, 1, 1, -1, 2};
    const float sign[6] = {1, -1, -1, 1, 0, -1};
    for (int p = 0; p < 6; ++p) {
        float* plane = g_planes[p];
        for (int row = 0; row < 4; ++row)
            plane[row] = column(first[p], row) + (second[p] >= 0 ? sign[p] * column(second[p], row) : 0.0f);
        // Dividing d along with the normal leaves the plane where it is and makes a plane test
        // give a distance; a zero normal is left undivided.
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length > 0.0f)
            for (int k = 0; k < 4; ++k)
                plane[k] /= length;
    }
    GR_Matrix_ClearViewProjectionChanged();
    return g_planes;
}
