// The boundary phase of a step: Outside Room (7, 0) once when an instance leaves the room, Intersect
// Boundary (7, 1) every step an instance crosses its edge, and for each view in use Outside View
// (7, 40 + j) and Boundary View (7, 50 + j). An instance's shape is its bounding box when its sprite
// or mask is a sprite, else its position. Each event is a common dispatch pass of its own.
#pragma once

#include <cstdint>

// The room corners of what a camera shows: clip positions (-1, +1), (+1, +1), (+1, -1), (-1, -1)
// through its inverse view-projection. False when the camera does not exist. The camera module
// installs it; without it no camera exists.
using ViewCameraCorners = bool (*)(int32_t cameraId, float cornersX[4], float cornersY[4]);
void Room_SetViewCameraCorners(ViewCameraCorners corners);

// Nothing without a current room. Views in use are those visible while the room's views are
// enabled; in games of the newer data format a view shows its camera (a view without one has an
// empty rectangle), otherwise its view rectangle turned by its angle.
void Event_DispatchBoundaries();
