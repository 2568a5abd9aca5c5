// Cameras as the view set-up uses them: a view rectangle with an angle and the view and projection
// matrices made for it. The frame sets up each view area through GR_Camera_SetViewArea, which keeps a cache
// of sixteen prepared simple cameras (orthographic, not rotated) so that areas set every frame reuse their
// matrices; areas that differ by at most the math epsilon share an entry, and the least recently used
// entry (by the frame count) is replaced. The default camera serves the full-window passes and surface
// targets. The room's camera manager is not part of the graphics code: until it drives these records, the
// default camera is the only camera that becomes active. Main thread only.
#pragma once

#include "gfx/matrix.h"

struct ViewCamera {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
    bool perspective = false;
    Matrix4 view = Matrix_Identity(), projection = Matrix_Identity();
};

bool ViewCamera_IsSimple2D(const ViewCamera& camera);
// Makes the camera active: its view area becomes the current one (with its cull rectangle) and its
// matrices the current view and projection.
void ViewCamera_Begin(ViewCamera* camera);
// The active camera, or null.
ViewCamera* GR_Camera_Active();

// Sets the camera up for the view area: a perspective view for a camera that is not simple, else the
// cached or newly built orthographic one; then begins it. Nothing for a null camera.
void GR_Camera_SetViewArea(float x, float y, float width, float height, float angle, ViewCamera* camera);
// Empties the cache (graphics reset and tests).
void GR_Camera_ClearCache();

void GR_CreateDefaultCamera();
ViewCamera* GR_DefaultCamera();
// GR_Camera_SetViewArea with the default camera, which becomes the active camera.
void GR_ApplyDefaultCamera(float x, float y, float width, float height, float angle);
