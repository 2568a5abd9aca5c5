/*
 * Points a camera at a rectangle of the room and makes it current. GR_Camera_SetViewArea is the
 * centre: a camera that is not simple gets fresh perspective matrices, a simple one copies a
 * matching cache entry or builds its matrices and stores them for later frames. SaveActive,
 * RestoreActive and Camera_ApplyDefault reach the cameras through CCameraManager and are handed to
 * the graphics as function pointers.
 */
#include "room/camera/camera_view_area.h"

#include "gfx/display/device_frame.h"
#include "gfx/draw/view_area.h"
#include "gfx/surface/camera_link.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "runtime/conversions/value_compare.h"

#include <cmath>
#include <memory>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kCacheSlots = 16;

struct CacheSlot {
    std::unique_ptr<CCamera> camera;
    // A negative stamp marks the entry as unused. Clearing the cache resets only the stamp, so the
    // camera object is kept and filled again later.
    int64_t stamp = -1;
};

CacheSlot g_cache[kCacheSlots];

bool Near(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= g_RuntimeEpsilon;
}

bool Matches(const CCamera& c, float x, float y, float width, float height, float angle) {
    return Near(c.GetViewHeight(), height) && Near(c.GetViewWidth(), width) && Near(c.GetViewX(), x) &&
           Near(c.GetViewY(), y) && Near(c.GetViewAngle(), angle);
}

// The eye stands one area width in front of depth 0. With 640 x 480 the projection gets a width of
// 1 and a height ratio of 0.75 at near distance 1, which spreads to 640 x 480 at distance 640. The
// width must not be zero, as the height is divided by it.
void SetPerspective(float x, float y, float width, float height, float angle, CCamera* camera) {
    const float radians = -angle * kDegreesToRadians;
    const float eye[3] = {x + width / 2, y + height / 2, -width};
    const float target[3] = {x + width / 2, y + height / 2, 0};
    // Angle 0 gives the up vector (0, 1, 0); angle 90 gives about (-1, 0, 0).
    const float up[3] = {std::sin(radians), std::cos(radians), 0};
    Matrix4 view, projection;
    Matrix_BuildLookAt(&view, eye, target, up);
    Matrix_BuildPerspective(&projection, 1, -(height / width), 1, 32000);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->Begin();
    // This path does not call the camera's rectangle setters, so the area is passed to the
    // graphics directly, after Begin.
    GR_View_SetArea(x, y, width, height, angle);
}

// An unused entry is taken at once, so nothing is evicted until all are filled. After that the
// smallest stamp loses, and on a tie the earlier entry: stamps 7, 3, 3 pick the second.
CacheSlot* Victim() {
    CacheSlot* victim = &g_cache[0];
    for (CacheSlot& slot : g_cache) {
        if (slot.stamp < 0) return &slot;
        if (slot.stamp < victim->stamp) victim = &slot;
    }
    return victim;
}

bool SaveActive(ViewArea* area, Matrix4* view, Matrix4* projection) {
    const CCamera* camera = CCameraManager::GetActive();
    if (camera == nullptr) return false;
    *area = {camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(), camera->GetViewHeight(),
             camera->GetViewAngle()};
    *view = camera->GetViewMat();
    *projection = camera->GetProjMat();
    return true;
}

bool RestoreActive(const ViewArea& area, const Matrix4* view, const Matrix4* projection) {
    CCamera* camera = CCameraManager::GetActive();
    if (camera == nullptr) return false;
    // The area comes first because it sets its own matrices; saved ones then replace them, which
    // needs a second Begin.
    GR_Camera_SetViewArea(area.x, area.y, area.width, area.height, area.angle, camera);
    if (view == nullptr || projection == nullptr) return true; // the area's own matrices, begun above
    camera->SetViewMat(*view);
    camera->SetProjMat(*projection);
    camera->Begin();
    return true;
}

} // namespace

void GR_Camera_SetViewArea(float x, float y, float width, float height, float angle, CCamera* camera) {
    if (camera == nullptr) return;
    if (!camera->IsSimple2D()) {
        SetPerspective(x, y, width, height, angle, camera);
        return;
    }
    const int64_t now = GR_D3D_FrameCount();
    for (CacheSlot& slot : g_cache) {
        // The stamp is tested first because an entry that was never filled has a null camera.
        if (slot.stamp >= 0 && Matches(*slot.camera, x, y, width, height, angle)) {
            slot.stamp = now;
            camera->CopyViewFrom(*slot.camera);
            camera->Begin();
            return;
        }
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->BuildOrthoMatrices(x + width / 2, y + height / 2);
    camera->Begin();
    CacheSlot* victim = Victim();
    if (!victim->camera) victim->camera = std::make_unique<CCamera>();
    victim->camera->CopyViewFrom(*camera);
    // Stamped only after the copy, so the entry cannot match before it holds a complete view.
    victim->stamp = now;
}

void GR_Camera_ClearCache() {
    for (CacheSlot& slot : g_cache)
        slot.stamp = -1;
}

void GR_CreateDefaultCamera() {
    g_DefaultCameraID = CCameraManager::NewCamera()->GetID();
}

// On false the active camera stays as it was, and the caller can set the area another way.
bool Camera_ApplyDefault(float x, float y, float width, float height, float angle) {
    CCamera* camera = CCameraManager::GetCamera(g_DefaultCameraID);
    if (camera == nullptr) return false;
    GR_Camera_SetViewArea(x, y, width, height, angle, camera);
    CCameraManager::SetActive(g_DefaultCameraID);
    return true;
}

void Camera_InstallGraphicsLink() {
    GfxCameraLink link;
    link.applyDefault = Camera_ApplyDefault;
    link.saveActive = SaveActive;
    link.restoreActive = RestoreActive;
    GR_SetCameraLink(link);
}
