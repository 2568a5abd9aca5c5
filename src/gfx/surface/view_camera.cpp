/*
 * Turns a view rectangle into view and projection matrices on a camera record and makes that
 * record the active one. A camera that is not simple gets a freshly built look-at and perspective
 * pair; a simple one copies a cached entry or, on a miss, reads back what the view area code
 * computed and is then cached. Both paths end in ViewCamera_Begin, which sends the rectangle and
 * matrices to the global matrix state. The active pointer owns nothing, so a camera must outlive
 * its time as the active one.
 */
#include "gfx/surface/view_camera.h"

#include "gfx/display/device_frame.h"
#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "runtime/value_compare.h"

#include <cmath>
#include <memory>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kCacheSlots = 16;

// A negative stamp marks an empty slot; otherwise it is the frame count at the last use.
struct CacheSlot {
    ViewCamera camera;
    int64_t stamp = -1;
};

CacheSlot g_cache[kCacheSlots];
ViewCamera* g_active = nullptr;
std::unique_ptr<ViewCamera> g_default;

bool Near(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= g_RuntimeEpsilon;
}

} // namespace

bool ViewCamera_IsSimple2D(const ViewCamera& camera) {
    return !camera.perspective && camera.angle == 0.0f;
}

void ViewCamera_Begin(ViewCamera* camera) {
    g_active = camera;
    // GR_SetViewArea sets matrices of its own, so the camera's must go in after it.
    GR_SetViewArea(camera->x, camera->y, camera->width, camera->height, camera->angle);
    GR_Matrix_SetAll(nullptr, &camera->view, &camera->projection);
}

ViewCamera* GR_Camera_Active() {
    return g_active;
}

void GR_Camera_SetViewArea(float x, float y, float width, float height, float angle, ViewCamera* camera) {
    if (camera == nullptr) return;
    if (!ViewCamera_IsSimple2D(*camera)) {
        const float radians = -angle * kDegreesToRadians;
        const float eye[3] = {x + width / 2, y + height / 2, -width};
        const float target[3] = {x + width / 2, y + height / 2, 0};
        // An angle of 90 gives an up vector of about (-1, 0, 0).
        const float up[3] = {std::sin(radians), std::cos(radians), 0};
        Matrix_BuildLookAt(&camera->view, eye, target, up);
        Matrix_BuildPerspective(&camera->projection, 1, -(height / width), 1, 32000);
        camera->x = x, camera->y = y, camera->width = width, camera->height = height, camera->angle = angle;
        ViewCamera_Begin(camera);
        return;
    }
    const int64_t now = GR_D3D_FrameCount();
    for (CacheSlot& slot : g_cache) {
        const ViewCamera& c = slot.camera;
        if (slot.stamp >= 0 && Near(c.height, height) && Near(c.width, width) && Near(c.x, x) &&
            Near(c.y, y) && Near(c.angle, angle)) {
            // A hit also copies the cached rectangle, which may differ from the request by the
            // epsilon.
            slot.stamp = now;
            *camera = slot.camera;
            ViewCamera_Begin(camera);
            return;
        }
    }
    camera->x = x, camera->y = y, camera->width = width, camera->height = height, camera->angle = angle;
    // The simple camera's matrices are those of the view area itself.
    GR_SetViewArea(x, y, width, height, angle);
    GR_Matrix_Get(MATRIX_VIEW, &camera->view);
    GR_Matrix_Get(MATRIX_PROJECTION, &camera->projection);
    ViewCamera_Begin(camera);
    // The first empty slot wins at once; otherwise the smallest stamp does, with the lower index
    // on a tie.
    CacheSlot* victim = &g_cache[0];
    for (CacheSlot& slot : g_cache) {
        if (slot.stamp < 0) {
            victim = &slot;
            break;
        }
        if (slot.stamp < victim->stamp) victim = &slot;
    }
    victim->camera = *camera;
    victim->stamp = now;
}

void GR_Camera_ClearCache() {
    for (CacheSlot& slot : g_cache)
        slot.stamp = -1;
}

void GR_CreateDefaultCamera() {
    g_default = std::make_unique<ViewCamera>();
}

ViewCamera* GR_DefaultCamera() {
    return g_default.get();
}

void GR_ApplyDefaultCamera(float x, float y, float width, float height, float angle) {
    if (!g_default) GR_CreateDefaultCamera();
    GR_Camera_SetViewArea(x, y, width, height, angle, g_default.get());
    g_active = g_default.get();
}
