// CCameraManager: the camera table. Cameras live in slots (a camera's id is its slot index; the table
// starts with 1 slot and doubles); the manager also knows the active camera, the default camera (the
// GUI pass's camera in games of the newer data format), the cameras of the current room's 8 views
// (view-camera slots 1..8, slot 0 the default camera), where the search for a free slot starts, and the
// slot found last. Ids without a camera give none and do nothing. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CCamera;
struct RoomView;

// The default camera's id, -1 when none.
extern int32_t g_DefaultCameraID;

namespace CCameraManager {

// The camera of the id (the slot found last, the view cameras, then a scan that remembers the slot),
// or null.
CCamera* GetCamera(int32_t id);
// The slot of the id, or -1.
int32_t FindSlot(int32_t id);
// A new camera in the first empty slot from the first search index (the table doubles when none is
// empty); its id is its slot.
CCamera* NewCamera();
// Places a camera: slot -1 as NewCamera; otherwise into that slot (growing the table to twice its size,
// or to slot + 16 when that is not enough), replacing and destroying the camera there.
void AddCamera(CCamera* camera, int32_t slot);
// Destroys the camera of the id (no more active camera when it was that one); the view cameras are
// refreshed.
void DestroyCamera(int32_t id);
CCamera* SetActive(int32_t id);
CCamera* GetActive();
// A new camera made for the room with the source's rectangle, speeds, borders, angle, target, scripts,
// matrices and keep flag; null when the source does not exist.
[[nodiscard]] CCamera* CloneCamera(int32_t id);
// A new camera from a room view: its rectangle, speeds, borders and followed object, angle 0, with
// orthographic matrices around the rectangle's centre.
CCamera* CreateFromView(const RoomView& view);
// Slot 0: the default camera; slots 1..8: the current room's view cameras (nothing without a room).
void RefreshViewCameras();
CCamera* GetViewCamera(int32_t slot);
// Room start: the camera script instance is made when missing, then the view cameras are refreshed.
void RoomStart();
// Room end: the script instance is released; cameras from the first search index on that were made
// for a room and are not kept are destroyed; the view-camera slots are emptied.
void RoomEnd();
// Every camera destroyed, the table emptied, no active camera, no script instance.
void ResetAll();
// A loaded game state's cameras: every camera destroyed, then the table holds exactly these slots
// (each camera's id its slot); no active camera; the view cameras are refreshed.
void ReplaceAll(std::vector<CCamera*> slots);
// Before the game data is loaded: ResetAll, then in games of the newer data format the GUI pass's
// camera, which becomes the default camera.
void PrepareForGameData();
// After the ROOM chunk: later searches for a free slot start from the last camera made.
void SetFirstSearchFromLast();
int32_t FirstSearchIndex();
// The number of slots.
int32_t SlotCount();
// The camera in the slot, or null (an empty slot, or one outside the table).
CCamera* SlotCamera(int32_t slot);

} // namespace CCameraManager

// The room corners of what a camera shows (clip corners through its inverse view-projection), a camera
// changed since its last build rebuilt first; false when the camera does not exist.
bool Camera_ViewCorners(int32_t cameraId, float xs[4], float ys[4]);

// True when there is no active camera or it is a simple two-dimensional one (the tiled texture draws).
bool Camera_ActiveIsSimple2D();
