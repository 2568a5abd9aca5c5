/*
 * Keeps every listed camera in one growing table of raw, owning pointers and finds them by id.
 * Cameras enter through Place, which makes the id equal to the slot index, and are deleted by
 * DestroyCamera, ResetAll or ReplaceAll. The active camera and the view-camera slots only borrow
 * pointers from the table, so a deletion has to clear them before the next lookup reads them. The
 * slot used last is remembered as a shortcut. The first search index both steers new cameras and
 * shields lower slots from the clean-up at room end.
 */
#include "room/camera/camera_manager.h"

#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "room/camera/camera.h"
#include "room/camera/camera_view_area.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/script_instances.h"
#include "runtime/gc/gc.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <memory>

int32_t g_DefaultCameraID = -1;

namespace {

constexpr int32_t kViewCameraSlots = 9;

struct CameraTable {
    CCamera* active = nullptr;
    std::vector<CCamera*> slots = std::vector<CCamera*>(1, nullptr);
    CCamera* viewCameras[kViewCameraSlots] = {};
    // SetFirstSearchFromLast copies the remembered slot into this, so it can be -1; SearchStart
    // then reads it as 0.
    int32_t firstSearch = 0;
    // Only a hint: lookups check that the slot is inside the table, filled and holds the wanted id
    // before using it.
    int32_t cached = -1;
};

CameraTable s_cameras;

int32_t SearchStart() {
    return std::max(s_cameras.firstSearch, 0);
}

int32_t Slots() {
    return static_cast<int32_t>(s_cameras.slots.size());
}

// Overwrites the slot without deleting what it holds, so callers pass an empty slot inside the
// table. AddCamera can hand a slot to DestroyCamera as an id only because the two are made equal
// here.
void Place(CCamera* camera, int32_t slot) {
    s_cameras.slots[static_cast<size_t>(slot)] = camera;
    camera->id = slot;
    s_cameras.cached = slot;
}

// The first empty slot from the search start; the table doubles when there is none.
int32_t FreeSlot() {
    std::vector<CCamera*>& slots = s_cameras.slots;
    for (size_t i = static_cast<size_t>(SearchStart()); i < slots.size(); ++i)
        if (!slots[i]) return static_cast<int32_t>(i);
    // Empty slots below the search start are not reused. With one filled slot the table grows from
    // 1 to 2 and slot 1 is returned; once both are filled it grows to 4 and slot 2 is returned.
    const size_t first = slots.size();
    slots.resize(std::max<size_t>(first * 2, 1), nullptr);
    return static_cast<int32_t>(first);
}

// Gives a whole camera its slot: a table whose growth is refused leaves the camera unlisted and deleted.
CCamera* Listed(std::unique_ptr<CCamera> camera) {
    Place(camera.get(), FreeSlot());
    return camera.release();
}

void ReleaseScriptInstance() {
    if (!CameraScriptInstance) return;
    // With the collector on, only the pointer is dropped here and the instance is not deleted by
    // hand.
    if (!g_GCEnabled) delete CameraScriptInstance;
    CameraScriptInstance = nullptr;
}

} // namespace

namespace CCameraManager {

int32_t FindSlot(int32_t id) {
    const std::vector<CCamera*>& slots = s_cameras.slots;
    const int32_t cached = s_cameras.cached;
    if (cached >= 0 && cached < Slots() && slots[static_cast<size_t>(cached)] &&
        slots[static_cast<size_t>(cached)]->id == id)
        return cached;
    if (id < 0) return -1;
    for (int32_t i = 0; i < Slots(); ++i) {
        if (slots[static_cast<size_t>(i)] && slots[static_cast<size_t>(i)]->id == id) {
            s_cameras.cached = i;
            return i;
        }
    }
    return -1;
}

CCamera* GetCamera(int32_t id) {
    const int32_t cached = s_cameras.cached;
    if (cached >= 0 && cached < Slots()) {
        CCamera* camera = s_cameras.slots[static_cast<size_t>(cached)];
        if (camera && camera->id == id) return camera;
    }
    // A hit among the view cameras avoids the scan and leaves the remembered slot as it was. Each
    // non-null pointer here is dereferenced, so it must belong to a live camera.
    for (CCamera* camera : s_cameras.viewCameras)
        if (camera && camera->id == id) return camera;
    if (id == -1) return nullptr;
    const int32_t slot = FindSlot(id);
    return slot >= 0 ? s_cameras.slots[static_cast<size_t>(slot)] : nullptr;
}

CCamera* NewCamera() {
    return Listed(std::make_unique<CCamera>());
}

void AddCamera(CCamera* camera, int32_t slot) {
    if (!camera) return;
    if (slot == -1) {
        Place(camera, FreeSlot());
        return;
    }
    if (slot < 0) return;
    if (slot >= Slots()) {
        const int32_t doubled = Slots() * 2;
        // With 4 slots, slot 6 is below the doubled size and gives 8 slots, while slot 20 is not
        // and gives 36.
        s_cameras.slots.resize(static_cast<size_t>(slot < doubled ? doubled : slot + 16), nullptr);
    }
    if (s_cameras.slots[static_cast<size_t>(slot)]) DestroyCamera(slot);
    Place(camera, slot);
}

void DestroyCamera(int32_t id) {
    const int32_t slot = FindSlot(id);
    if (slot < 0) return;
    CCamera* camera = s_cameras.slots[static_cast<size_t>(slot)];
    // Dropped before the delete, so GetActive cannot hand out a freed camera.
    if (s_cameras.active == camera) s_cameras.active = nullptr;
    delete camera;
    s_cameras.slots[static_cast<size_t>(slot)] = nullptr;
    if (s_cameras.cached == slot) s_cameras.cached = -1;
    // A view-camera slot must not keep the destroyed camera, with or without a current room.
    for (CCamera*& view : s_cameras.viewCameras)
        if (view == camera) view = nullptr;
    // Has to follow the loop above: it calls GetCamera, which reads the id of each non-null view
    // camera and would otherwise touch freed memory.
    RefreshViewCameras();
}

CCamera* SetActive(int32_t id) {
    s_cameras.active = GetCamera(id);
    return s_cameras.active;
}

CCamera* GetActive() {
    return s_cameras.active;
}

CCamera* CloneCamera(int32_t id) {
    const CCamera* source = GetCamera(id);
    if (!source) return nullptr;
    // Copied before it is listed: a refusal on the way leaves the table without it.
    auto camera = std::make_unique<CCamera>();
    camera->viewX = source->viewX;
    camera->viewY = source->viewY;
    camera->viewWidth = source->viewWidth;
    camera->viewHeight = source->viewHeight;
    camera->speedX = source->speedX;
    camera->speedY = source->speedY;
    camera->borderX = source->borderX;
    camera->borderY = source->borderY;
    camera->angle = source->angle;
    camera->target = source->target;
    camera->SetBeginScript(&source->beginScript);
    camera->SetEndScript(&source->endScript);
    camera->SetUpdateScript(&source->updateScript);
    camera->SetViewMat(source->view);
    camera->SetProjMat(source->projection);
    // Marks the clone as one that RoomEnd may destroy; a keep flag copied from the source spares
    // it.
    camera->madeForRoom = 1;
    camera->keep = source->keep;
    return Listed(std::move(camera));
}

CCamera* CreateFromView(const RoomView& view) {
    CCamera* camera = NewCamera();
    camera->viewX = view.xview;
    camera->viewY = view.yview;
    camera->viewWidth = view.wview;
    camera->viewHeight = view.hview;
    camera->speedX = static_cast<float>(view.hspeed);
    camera->speedY = static_cast<float>(view.vspeed);
    camera->borderX = static_cast<float>(view.hborder);
    camera->borderY = static_cast<float>(view.vborder);
    camera->angle = 0;
    camera->target = view.followObject;
    // The matrices are built around the centre: a view at (100, 50) of 640 x 480 gives (420, 290).
    camera->BuildOrthoMatrices(camera->viewX + camera->viewWidth / 2, camera->viewY + camera->viewHeight / 2);
    return camera;
}

void RefreshViewCameras() {
    const CRoom* room = Run_GetCurrentRoom();
    // Without a room the slots keep what they held, so code that deletes cameras clears them
    // itself before calling this.
    if (!room) return;
    s_cameras.viewCameras[0] = g_DefaultCameraID != -1 ? GetCamera(g_DefaultCameraID) : nullptr;
    for (int32_t view = 0; view < 8; ++view) {
        const int32_t id = room->views[view].cameraId;
        s_cameras.viewCameras[view + 1] = id != -1 ? GetCamera(id) : nullptr;
    }
}

CCamera* GetViewCamera(int32_t slot) {
    return slot >= 0 && slot < kViewCameraSlots ? s_cameras.viewCameras[slot] : nullptr;
}

void RoomStart() {
    if (!CameraScriptInstance) CameraScriptInstance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
    RefreshViewCameras();
}

void RoomEnd() {
    ReleaseScriptInstance();
    // Destroying a camera empties its slot but neither shifts nor shrinks the table, so the index
    // stays valid during the loop.
    for (int32_t i = SearchStart(); i < Slots(); ++i) {
        const CCamera* camera = s_cameras.slots[static_cast<size_t>(i)];
        if (camera && camera->madeForRoom && !camera->keep) DestroyCamera(camera->id);
    }
    // Done last, because each DestroyCamera above refreshes these slots from the current room's
    // camera ids.
    std::fill(std::begin(s_cameras.viewCameras), std::end(s_cameras.viewCameras), nullptr);
}

void ResetAll() {
    for (CCamera* camera : s_cameras.slots)
        delete camera;
    // The fresh table also drops the active camera, the view cameras and the remembered slot,
    // which could refer to deleted cameras. g_DefaultCameraID lives outside it and is reset by
    // PrepareForGameData.
    s_cameras = CameraTable{};
    s_cameras.firstSearch = 0;
    ReleaseScriptInstance();
}

// Takes ownership of the cameras in the vector, and null entries stay empty slots: null, first,
// second gives the two cameras the ids 1 and 2. The first search index is kept.
void ReplaceAll(std::vector<CCamera*> slots) {
    for (CCamera* camera : s_cameras.slots)
        delete camera;
    s_cameras.slots = std::move(slots);
    if (s_cameras.slots.empty()) s_cameras.slots.assign(1, nullptr);
    for (size_t i = 0; i < s_cameras.slots.size(); ++i)
        if (s_cameras.slots[i]) s_cameras.slots[i]->id = static_cast<int32_t>(i);
    s_cameras.active = nullptr;
    s_cameras.cached = -1;
    // Emptied before the refresh, since GetCamera would otherwise read ids through pointers to
    // deleted cameras.
    std::fill(std::begin(s_cameras.viewCameras), std::end(s_cameras.viewCameras), nullptr);
    RefreshViewCameras();
}

void PrepareForGameData() {
    ResetAll();
    g_DefaultCameraID = -1;
    // The reset left one empty slot and a search start of 0, so the default camera gets id 0.
    if (g_LoadedGame.newerLayout) GR_CreateDefaultCamera();
}

void SetFirstSearchFromLast() {
    // This is the slot last placed or found by a scan, or -1 if its camera was destroyed since.
    // While that slot stays filled, the next search passes over it.
    s_cameras.firstSearch = s_cameras.cached;
}

int32_t FirstSearchIndex() {
    return s_cameras.firstSearch;
}

int32_t SlotCount() {
    return Slots();
}

CCamera* SlotCamera(int32_t slot) {
    return slot >= 0 && slot < Slots() ? s_cameras.slots[static_cast<size_t>(slot)] : nullptr;
}

} // namespace CCameraManager

// When the result is false, both arrays are left as they were.
bool Camera_ViewCorners(int32_t cameraId, float xs[4], float ys[4]) {
    CCamera* camera = CCameraManager::GetCamera(cameraId);
    if (!camera) return false;
    camera->RebuildIfDirty();
    camera->ClipCorners(xs, ys);
    return true;
}

bool Camera_ActiveIsSimple2D() {
    const CCamera* active = CCameraManager::GetActive();
    return !active || active->IsSimple2D();
}
