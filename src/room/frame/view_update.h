// The views of the current room, once per frame and at room start. Main thread only.
#pragma once

// The per-frame update: nothing without a room; a room that does not use views drops the mouse records
// of views 0..7. Otherwise each visible view is brought up to date (its camera's update with
// view_current set to the view, in games of the newer layout; else the view follows its instance or the
// first live instance of its object within its borders and at most its speeds, held to the room), every
// visible view is recorded for the mouse, and the port scale becomes the application surface's size
// over the union of the visible ports (1 x 1 when no view is visible or the union is empty).
void View_UpdateAll();
// Room start and saved-game load: the drawing size is the union of the visible ports (at least 8 x 8)
// for a room that uses views, else the room's size, at most the frame-target size. It becomes the
// application surface's requested size (and its size, resized at the next frame when the surface
// exists with another size); the back buffer takes it when it differs from the game area's size.
void View_UpdateSizes();
