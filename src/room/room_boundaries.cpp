/*
 * Picks, for each boundary event, the instances that receive it. Event_DispatchBoundaries runs one
 * dispatch pass per event, each with its own test: the room passes compare with the room's size,
 * the view passes with a ViewGeometry that GeometryOf builds from each visible view. An upright
 * view is judged by its integer rectangle alone, a turned one by that rectangle first and then
 * edge by edge through Side. RefreshBox has to run before a bounding box is read.
 */
#include "room/room_boundaries.h"

#include "base/numbers/math_util.h"
#include "instance/events/event_phases.h"
#include "room/camera/camera_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/state/loaded_game.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>

namespace {

// What the boundary tests read of a view: its corners, its integer bounding rectangle and whether
// it is turned (then its edges decide).
struct ViewGeometry {
    // The corners run round the view, so corners k and k + 1 share an edge. The zero defaults
    // leave an empty rectangle at the origin for a view whose camera gives no corners.
    float x[4] = {}, y[4] = {};
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool rotated = false;

    void BoundCorners() {
        left = Math_DoubleToInt32(*std::min_element(x, x + 4));
        right = Math_DoubleToInt32(*std::max_element(x, x + 4));
        top = Math_DoubleToInt32(*std::min_element(y, y + 4));
        bottom = Math_DoubleToInt32(*std::max_element(y, y + 4));
    }

    // The side of edge k (corner k to corner k + 1) a point lies on: > 0 and < 0 for the two sides,
    // the inner side being where the corners' centre lies.
    float Side(int k, float px, float py) const {
        // Edge 3 closes the loop to corner 0. The cross product's sign depends on the direction
        // the corners run in, so it is flipped when the centre comes out negative. With corners
        // (0,10), (20,10), (20,0), (0,0) and edge 0, the centre (10,5) gives -100; the point (5,2)
        // gives -160, returned as 160: inside.
        const int next = (k + 1) % 4;
        const float ex = x[next] - x[k], ey = y[next] - y[k];
        const float cross = ex * (py - y[k]) - ey * (px - x[k]);
        const float cx = (x[0] + x[1] + x[2] + x[3]) / 4, cy = (y[0] + y[1] + y[2] + y[3]) / 4;
        const float centre = ex * (cy - y[k]) - ey * (cx - x[k]);
        return centre < 0 ? -cross : cross;
    }
};

ViewGeometry GeometryOf(const RoomView& view) {
    ViewGeometry g;
    if (g_LoadedGame.newerLayout) {
        if (Camera_ViewCorners(view.cameraId, g.x, g.y)) {
            g.BoundCorners();
            g.rotated = true;
        }
        return g;
    }
    if (std::fabs(view.angle) <= 0.0001f) {
        // The far edges round the sum, not the size: xview 0.4 with wview 100.3 gives left 0 and
        // right 101.
        g.left = Math_DoubleToInt32(std::round(view.xview));
        g.top = Math_DoubleToInt32(std::round(view.yview));
        g.right = Math_DoubleToInt32(std::round(view.xview + view.wview));
        g.bottom = Math_DoubleToInt32(std::round(view.yview + view.hview));
        const float xs[4] = {float(g.left), float(g.right), float(g.right), float(g.left)};
        const float ys[4] = {float(g.bottom), float(g.bottom), float(g.top), float(g.top)};
        std::copy(xs, xs + 4, g.x);
        std::copy(ys, ys + 4, g.y);
        return g;
    }
    // Turns the corners about the view's centre. A 640 by 480 view at (0,0) with angle 90 has its
    // centre at (320,240), c near 0 and s = -1, so the corner offset (-320,240) lands at about
    // (80,-80).
    const double radians = -view.angle * 3.141592653589793 / 180.0;
    const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    const float hw = view.wview / 2, hh = view.hview / 2;
    const float cx = view.xview + hw, cy = view.yview + hh;
    const float us[4] = {-hw, hw, hw, -hw}, vs[4] = {hh, hh, -hh, -hh};
    for (int i = 0; i < 4; ++i) {
        g.x[i] = cx + us[i] * c + vs[i] * s;
        g.y[i] = cy + vs[i] * c - us[i] * s;
    }
    g.BoundCorners();
    g.rotated = true;
    return g;
}

bool HasShape(const CInstance* instance) {
    return Sprite_Exists(instance->sprite_index) || Sprite_Exists(instance->mask_index);
}

void RefreshBox(CInstance* instance) {
    if (instance->flags & INSTANCE_BBOX_DIRTY) instance->ComputeBoundingBox(true);
}

bool BoxMisses(const CInstance* i, const ViewGeometry& g) {
    // Strict comparisons: a box that only touches the rectangle does not miss it.
    return i->bbox_right < g.left || i->bbox_left > g.right || i->bbox_bottom < g.top ||
           i->bbox_top > g.bottom;
}

// How many of the box's corners lie strictly inside and strictly outside edge k.
void CountCorners(const CInstance* i, const ViewGeometry& g, int k, int* inside, int* outside) {
    const float xs[4] = {i->bbox_left, i->bbox_right, i->bbox_right, i->bbox_left};
    const float ys[4] = {i->bbox_top, i->bbox_top, i->bbox_bottom, i->bbox_bottom};
    *inside = *outside = 0;
    for (int c = 0; c < 4; ++c) {
        const float side = g.Side(k, xs[c], ys[c]);
        if (side > 0) ++*inside;
        if (side < 0) ++*outside;
    }
}

bool OutsideView(CInstance* instance, const ViewGeometry& g) {
    if (!HasShape(instance)) {
        const float x = instance->x, y = instance->y;
        if (x < g.left || x > g.right || y < g.top || y > g.bottom) return true;
        if (!g.rotated) return false;
        // A point exactly on an edge is outside a turned view, yet inside an upright one.
        for (int k = 0; k < 4; ++k)
            if (!(g.Side(k, x, y) > 0)) return true;
        return false;
    }
    RefreshBox(instance);
    if (BoxMisses(instance, g)) return true;
    if (!g.rotated) return false;
    for (int k = 0; k < 4; ++k) {
        int inside, outside;
        CountCorners(instance, g, k, &inside, &outside);
        // A box with no corner inside one edge cannot overlap the view. This catches boxes near a
        // turned corner, within the bounding rectangle but off the view itself.
        if (inside == 0) return true;
    }
    return false;
}

bool OnViewBoundary(CInstance* instance, const ViewGeometry& g) {
    if (!HasShape(instance)) return false;
    RefreshBox(instance);
    if (BoxMisses(instance, g)) return false;
    // Touching an edge from inside already counts here, while in the turned case below a corner
    // must lie strictly outside.
    if (!g.rotated)
        return !(g.left < instance->bbox_left && instance->bbox_right < g.right &&
                 g.top < instance->bbox_top && instance->bbox_bottom < g.bottom);
    bool anyOutside = false;
    for (int k = 0; k < 4; ++k) {
        int inside, outside;
        CountCorners(instance, g, k, &inside, &outside);
        if (inside == 0) return false;
        anyOutside = anyOutside || outside > 0;
    }
    return anyOutside;
}

} // namespace

void Event_DispatchBoundaries() {
    const CRoom* room = Run_GetCurrentRoom();
    if (!room) return;
    const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);

    // The test also maintains INSTANCE_OUTSIDE_ROOM. The result is taken before the flag changes,
    // so the event comes on the step the instance leaves, and again only after it has been back
    // inside.
    Event_DispatchPassWhere(EVENT_OTHER, 0, [w, h](CInstance* instance) {
        bool outside;
        if (HasShape(instance)) {
            RefreshBox(instance);
            outside = instance->bbox_right < 0 || instance->bbox_left > w || instance->bbox_bottom < 0 ||
                      instance->bbox_top > h;
        } else {
            outside = instance->x < 0 || instance->x > w || instance->y < 0 || instance->y > h;
        }
        const bool fire = outside && !(instance->flags & INSTANCE_OUTSIDE_ROOM);
        if (outside)
            instance->flags |= INSTANCE_OUTSIDE_ROOM;
        else
            instance->flags &= ~INSTANCE_OUTSIDE_ROOM;
        return fire;
    });

    // No flag is kept here, so the test can hold on every step, also for an instance wholly
    // outside: in a room 640 wide, a box from 650 to 680 passes because 680 > 640.
    Event_DispatchPassWhere(EVENT_OTHER, 1, [w, h](CInstance* instance) {
        if (!HasShape(instance))
            return instance->x < 0 || instance->x > w || instance->y < 0 || instance->y > h;
        RefreshBox(instance);
        return instance->bbox_left < 0 || instance->bbox_right > w || instance->bbox_top < 0 ||
               instance->bbox_bottom > h;
    });

    if (!room->viewsEnabled) return;
    // All geometry is taken before the first view event, so a script that moves a view in one pass
    // does not change what the later passes test.
    ViewGeometry geometry[8];
    bool used[8] = {};
    for (int j = 0; j < 8; ++j) {
        used[j] = room->views[j].visible != 0;
        if (used[j]) geometry[j] = GeometryOf(room->views[j]);
    }
    for (int j = 0; j < 8; ++j) {
        if (!used[j]) continue;
        const ViewGeometry& g = geometry[j];
        Event_DispatchPassWhere(EVENT_OTHER, 40 + j,
                                [&g](CInstance* instance) { return OutsideView(instance, g); });
    }
    for (int j = 0; j < 8; ++j) {
        if (!used[j]) continue;
        const ViewGeometry& g = geometry[j];
        Event_DispatchPassWhere(EVENT_OTHER, 50 + j,
                                [&g](CInstance* instance) { return OnViewBoundary(instance, g); });
    }
}
