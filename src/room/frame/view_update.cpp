/*
 * Updates the current room's views and derives from their ports the mouse records, the port scale
 * and the drawing size. The per-frame pass first moves the visible views, through a camera's
 * update or by following an instance, then records them and measures the span of their ports. The
 * sizing pass turns the ports' far edges into the application surface's requested size and the
 * back buffer's size. Both work on the shared application surface state: the port scale divides
 * the width and height found there by the span.
 */
#include "room/frame/view_update.h"

#include "base/scope/scoped_value.h"
#include "gfx/display/device_frame.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/frame/frame_link.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/run_globals.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace {

constexpr int32_t kViewCount = 8;
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kSmallestSize = 8;

// Values from 100000 up are looked up as instance ids, lower ones as object indexes. Null when
// nothing live is found, so the caller must check.
CInstance* FollowedInstance(int32_t target) {
    if (target >= kFirstInstanceId) {
        CInstance* instance = InstanceMap_Find(target);
        return instance != nullptr && instance->IsLive() ? instance : nullptr;
    }
    const CObject* object = Object_Get(target);
    if (object == nullptr) return nullptr;
    for (auto* node = object->allInstances.head; node != nullptr; node = node->next)
        if (node->value->IsLive()) return node->value;
    return nullptr;
}

// One axis of the older views' following: the new position of the view's near edge.
float FollowAxis(float position, float size, int32_t border, int32_t speed, float target, int32_t roomSize) {
    float next = position;
    // Borders that meet or overlap leave no free middle, so the view centres on the target.
    // Otherwise it moves just far enough to keep the border: position 0, size 640, border 32 and
    // target 620 give 620 + 32 - 640 = 12. A target between the borders leaves the position alone.
    if (size <= 2.0f * static_cast<float>(border))
        next = target - size * 0.5f;
    else if (target - static_cast<float>(border) < position)
        next = target - static_cast<float>(border);
    else if (target + static_cast<float>(border) > position + size)
        next = target + static_cast<float>(border) - size;
    // The far edge is applied after the near one, so a view larger than the room ends at a
    // negative position: size 640 in a room of 500 gives -140.
    next = std::max(next, 0.0f);
    if (next + size > static_cast<float>(roomSize)) next = static_cast<float>(roomSize) - size;
    // The speed limit comes last and outranks the room's edges: a view at -50 with speed 4 gets no
    // further than -46 in one call. A negative speed means no limit; 0 holds the view still.
    if (speed >= 0)
        next = std::clamp(next, position - static_cast<float>(speed), position + static_cast<float>(speed));
    return next;
}

void Follow(const CRoom& room, RoomView* view) {
    if (view->followObject < 0) return;
    CInstance* target = FollowedInstance(view->followObject);
    if (target == nullptr) return;
    if (target->flags & INSTANCE_BBOX_DIRTY) target->ComputeBoundingBox(true);
    view->xview =
        FollowAxis(view->xview, view->wview, view->hborder, view->hspeed, std::floor(target->x), room.width);
    view->yview =
        FollowAxis(view->yview, view->hview, view->vborder, view->vspeed, std::floor(target->y), room.height);
}

void UpdateView(const CRoom& room, int32_t index, RoomView* view) {
    if (!g_LoadedGame.newerLayout) {
        Follow(room, view);
        return;
    }
    if (view->cameraId == -1) return;
    CCamera* camera = CCameraManager::GetCamera(view->cameraId);
    if (camera == nullptr) return;
    // view_current names the view while its camera's update script runs, however the script ends.
    const ScopedValue<int32_t> current(g_RunGlobals.viewCurrent, index);
    camera->Update();
}

void ClearRecord(int32_t index) {
    if (Frame_DrawLink().clearView != nullptr) Frame_DrawLink().clearView(index);
}

void Record(int32_t index, const RoomView& v) {
    if (Frame_DrawLink().recordView == nullptr) return;
    Frame_DrawLink().recordView(index, static_cast<float>(v.xport), static_cast<float>(v.yport),
                                static_cast<float>(v.wport), static_cast<float>(v.hport), v.xview, v.yview,
                                v.wview, v.hview, v.angle, v.surfaceId, v.cameraId);
}

// The application surface's size over the span; 1 for an empty span.
float PortScale(int32_t surfaceSize, int64_t low, int64_t high) {
    // The subtraction is done in 64 bits before the conversion. Ports covering 0 to 640 on a
    // surface 1280 wide give 2.
    return high > low ? static_cast<float>(surfaceSize) / static_cast<float>(high - low) : 1.0f;
}

} // namespace

void View_UpdateAll() {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    if (!room->viewsEnabled) {
        for (int32_t i = 0; i < kViewCount; ++i)
            ClearRecord(i);
        return;
    }
    // Every update runs before the first record is made, since a camera's script may change views
    // other than its own. The loop below reads visibility and ports afresh.
    for (int32_t i = 0; i < kViewCount; ++i)
        if (room->views[i].visible) UpdateView(*room, i, &room->views[i]);
    bool any = false;
    // In 64 bits: ports come from scripts and saved states and may lie anywhere.
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (int32_t i = 0; i < kViewCount; ++i) {
        // Cleared before the visibility test, so a view that has been hidden keeps no old record.
        ClearRecord(i);
        const RoomView& view = room->views[i];
        if (!view.visible) continue;
        Record(i, view);
        const int64_t x = view.xport, y = view.yport;
        // The first visible view sets the bounds outright; starting from the zeros would pull the
        // origin into the span.
        left = any ? std::min(left, x) : x;
        top = any ? std::min(top, y) : y;
        right = any ? std::max(right, x + view.wport) : x + view.wport;
        bottom = any ? std::max(bottom, y + view.hport) : y + view.hport;
        any = true;
    }
    const AppSurfaceState& app = GR_AppSurface();
    if (!any) {
        Frame_SetPortScale(1, 1);
        return;
    }
    Frame_SetPortScale(PortScale(app.width, left, right), PortScale(app.height, top, bottom));
}

void View_UpdateSizes() {
    const CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    int32_t width = room->width, height = room->height;
    if (room->viewsEnabled) {
        // Only far edges count here, measured from the origin: a port at x 100 with width 300 asks
        // for 400, while the span in View_UpdateAll is 300.
        width = height = kSmallestSize;
        for (const RoomView& view : room->views) {
            if (!view.visible) continue;
            // In 64 bits: ports come from scripts and saved states and may lie anywhere.
            width = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(width, int64_t{view.xport} + view.wport),
                                                             INT32_MIN, INT32_MAX));
            height = static_cast<int32_t>(std::clamp<int64_t>(
                std::max<int64_t>(height, int64_t{view.yport} + view.hport), INT32_MIN, INT32_MAX));
        }
    }
    // Applied after the minimum of 8, so a smaller frame target wins.
    width = std::min(width, GR_D3D_GetFrameTargetWidth());
    height = std::min(height, GR_D3D_GetFrameTargetHeight());
    AppSurfaceState& app = GR_AppSurface();
    app.requestedWidth = width;
    app.requestedHeight = height;
    // An existing surface keeps its real size in width and height until the pending resize is
    // carried out; without one, the new size is stored directly.
    if (app.id != kNoAppSurface && GR_Surface_Exists(app.id)) {
        if (app.width != width || app.height != height) {
            app.pendingResize = true;
            app.pendingWidth = width;
            app.pendingHeight = height;
        }
    } else {
        app.width = width;
        app.height = height;
    }
    int32_t gameWidth = 0, gameHeight = 0;
    Frame_GameSize(&gameWidth, &gameHeight);
    if (width != gameWidth || height != gameHeight) GR_D3D_SetBackBufferSize(width, height);
}
