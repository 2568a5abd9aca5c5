// The mapping of window positions into the room through the views that this frame drew, and back,
// with the letterbox that keeps the application surface's aspect ratio inside the back buffer.
//
// S is the application surface's size, D the back buffer's, Q the window's client size; the port
// scale is S over the union of the frame's view ports. Positions map to whole numbers: a conversion
// that would overflow (a window of width 0, say) gives the nearest representable number and NaN 0.
// Main thread only.
#pragma once

#include <cstdint>

// The view pass of each frame records every enabled view of the room (indexes 0..7) and clears the
// others; indexes above 31 are ignored.
void View_RecordForMouse(int32_t index, float portX, float portY, float portWidth, float portHeight,
                         float viewX, float viewY, float viewWidth, float viewHeight, float angle,
                         int32_t surfaceId, int32_t cameraId);
void View_ClearRecord(int32_t index);
// The port scale the view pass computed.
void View_SetPortScale(float x, float y);

// The letterbox offsets of the surface inside the back buffer (both 0 unless the game keeps its
// aspect ratio: bars above and below when the buffer is relatively taller, else left and right).
void Window_GetLetterboxOffsets(int32_t* x, int32_t* y);
// The rectangle the surface is shown in: (x, y, x + shown width, y + shown height), or the whole back
// buffer without keep-aspect.
void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// Window point (x, y) through view record n into the room. Writes nothing for n outside 0..31, a
// record not in use, or a port of width or height 0. In games of the newer layout the view's camera
// maps the port point (no camera: the port point is the answer); in older games the view's area,
// turned by its angle.
void View_WindowToRoom(int32_t n, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// Room point (x, y) through view record n into the window; the rounded point when the record is not
// in use, its view is empty, or (newer layout) its camera is missing.
void View_RoomToWindow(int32_t n, float x, float y, int32_t* windowX, int32_t* windowY);

// Room point (x, y) through view record n to the window pixel that shows it (View_RoomToWindow, then
// from the port union to the window through the port scale and the letterbox); false, writing
// nothing, when the record is not in use.
bool View_RoomToClient(int32_t n, float x, float y, int32_t* windowX, int32_t* windowY);
// Room point (x, y) to the window pixel that shows it, the way back of Window_WindowToRoom: through the
// view (of those the room shows on the screen, from 31 down) whose room area holds the point, else the
// lowest of them; without such views by the shown window area over the room's size; without a room
// the point plus the letterbox offsets.
void Window_RoomToWindow(int32_t x, int32_t y, int32_t* windowX, int32_t* windowY);

// Window point (x, y) into the room: through the view (of those the room shows on the screen, from 31
// down) whose port holds the point (newer layout) or whose room area holds the mapped point (older),
// else through the lowest of them; without such views by the room's size over the shown window area;
// without a room the point less the letterbox offsets.
void Window_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// The index of the first view the same search takes for the point, or -1.
int32_t Window_FindViewAt(int32_t x, int32_t y);
// Mouse device n's position in the room (its window position without a room); 0 outside 0..9.
int32_t Window_GetMouseX(int32_t device);
int32_t Window_GetMouseY(int32_t device);
