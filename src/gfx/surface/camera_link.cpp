/*
 * Keeps one copy of the camera callbacks and routes each call through it; an unset pointer answers
 * false, and the default camera then falls back to the plain view area.
 */
#include "gfx/surface/camera_link.h"

namespace {

GfxCameraLink g_link;

} // namespace

void GR_SetCameraLink(const GfxCameraLink& link) {
    g_link = link;
}

void GR_ApplyDefaultCamera(float x, float y, float width, float height, float angle) {
    if (g_link.applyDefault != nullptr && g_link.applyDefault(x, y, width, height, angle)) return;
    GR_SetViewArea(x, y, width, height, angle);
}

bool GR_Camera_SaveActive(ViewArea* area, Matrix4* view, Matrix4* projection) {
    return g_link.saveActive != nullptr && g_link.saveActive(area, view, projection);
}

bool GR_Camera_RestoreActive(const ViewArea& area, const Matrix4* view, const Matrix4* projection) {
    return g_link.restoreActive != nullptr && g_link.restoreActive(area, view, projection);
}
