// The cameras of the view set-up are the room's camera records, which sit above the graphics. The
// surface stack reaches them through this link, which the room installs: the default camera set up for
// a view area (drawing into a surface starts one to one), and the active camera saved and restored around
// a surface target. Without the link (or without the camera a call needs) the plain view area and the
// current matrices serve. Main thread only.
#pragma once

#include "gfx/draw/view_area.h"
#include "gfx/matrix.h"

struct GfxCameraLink {
    // The default camera set up for the area and made the active camera; false when there is none.
    bool (*applyDefault)(float x, float y, float width, float height, float angle) = nullptr;
    // The active camera's view rectangle, angle and matrices; false when no camera is active.
    bool (*saveActive)(ViewArea* area, Matrix4* view, Matrix4* projection) = nullptr;
    // The active camera set up for the area, given these matrices (when not null; else those the area
    // builds) and begun; false when none is active.
    bool (*restoreActive)(const ViewArea& area, const Matrix4* view, const Matrix4* projection) = nullptr;
};

void GR_SetCameraLink(const GfxCameraLink& link);

// The default camera over the area, else the plain view area.
void GR_ApplyDefaultCamera(float x, float y, float width, float height, float angle);
// The active camera's view values; false (nothing written) without one.
bool GR_Camera_SaveActive(ViewArea* area, Matrix4* view, Matrix4* projection);
// Back onto the active camera, with the saved matrices when given; false (nothing done) without one.
bool GR_Camera_RestoreActive(const ViewArea& area, const Matrix4* view, const Matrix4* projection);
