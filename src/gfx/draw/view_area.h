// The view area: a rectangle of the room (x, y, width, height, turned by an angle in degrees about its
// centre) made into the view and projection matrices drawing uses, the cull rectangle (the room region
// visible through it, which drawing culls against) and the six clip planes of the current view and
// projection for sprite culling. Main thread only.
#pragma once

struct CullRect {
    float left, top, right, bottom;
};

struct ViewArea {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
};

// The projection's depth range as the view area sets it: orthographic, near 1, far 32000.
struct ViewProjectionRange {
    bool orthographic = true;
    float nearPlane = 1.0f, farPlane = 32000.0f;
};

// Stores the area and its cull rectangle, then sets the view (looking from z -16000 at the area's centre,
// the up vector turned by the angle) and an orthographic projection of width x -height (y pointing down
// the screen) with depths 1..32000, both at once.
void GR_SetViewArea(float x, float y, float width, float height, float angle);
// The cull rectangle alone: unrotated, the area grown by 0.999 on every side; rotated, the bounding box
// of the rotated area about its centre.
void GR_View_SetCullRect(float x, float y, float width, float height, float angle);
// The area and its cull rectangle without the matrices (a camera's begin, which sets its own).
void GR_View_SetArea(float x, float y, float width, float height, float angle);

const CullRect& GR_View_GetCullRect();
const ViewArea& GR_View_GetViewArea();
const ViewProjectionRange& GR_View_GetProjectionRange();

// Six normalised planes (a, b, c, d) of view x projection: left, right, top, bottom, near, far; made
// again only when the view or projection changed since the last call. All (0, 0, 1, 0) at start.
const float (*GR_Matrix_GetFrustumPlanes())[4];
