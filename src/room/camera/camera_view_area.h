// Setting a camera up for a view area. Simple cameras (orthographic, not rotated) come from a cache of
// sixteen prepared cameras so that areas set every frame (the full-window passes, surface targets of
// fixed sizes) reuse their matrices: areas that differ by at most the math epsilon share an entry, and
// the least recently used entry (by the graphics frame count) is replaced. The default camera serves
// the full-window passes and surface targets; the graphics reach it through the link installed here.
// Main thread only.
#pragma once

class CCamera;

// A camera that is not simple gets a perspective view that fills the target with the area at depth 0;
// a simple one the cached or newly built orthographic matrices. The camera then begins (its view area,
// cull rectangle and matrices become the current ones). Nothing for a null camera.
void GR_Camera_SetViewArea(float x, float y, float width, float height, float angle, CCamera* camera);
// Empties the cache (tests).
void GR_Camera_ClearCache();
// Makes a new camera of the camera table the default camera (the game data loader, once per game).
void GR_CreateDefaultCamera();
// GR_Camera_SetViewArea with the default camera, which becomes the active camera; false (nothing done)
// when the default camera does not exist.
bool Camera_ApplyDefault(float x, float y, float width, float height, float angle);
// Installs the graphics' camera link (the default camera, and the active camera saved and restored
// around surface targets).
void Camera_InstallGraphicsLink();
