/*
 * Converts points between the window and the room, for the mouse and for finding where a room
 * point appears. The view pass stores a record for each view in g_Window along with the port
 * scale, and the conversions read these back, so they answer for the views last recorded. A window
 * point loses its letterbox offset, is scaled into the space shared by the view ports, and then
 * goes through one view's camera or rectangle into the room. The way back runs the same steps in
 * reverse. When no view qualifies, the room's whole size is used instead.
 */
#include "runner/window/window_mapping.h"

#include "input/input_access.h"
#include "loader/general_header.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/state/window_state.h"
#include "runner/window/runner_graphics.h"
#include "runtime/state/loaded_game.h"

#include <cmath>
#include <cstdint>

namespace {

// Has seven decimals, not full double precision. A more exact value could shift the rounded
// results of turned views.
constexpr double kPi = 3.1415927;
constexpr int32_t kRoomViewCount = 8;

// Truncation towards zero and rounding to nearest (halves to even) into int32, never overflowing.
int32_t ToInt(double value) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, whose
    // result is undefined for it and for values out of range.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}
// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t Round(double value) {
    return ToInt(std::nearbyint(value));
}

struct Sizes {
    int32_t surfaceWidth, surfaceHeight; // S
    int32_t clientWidth, clientHeight;   // Q
    int32_t offsetX, offsetY;            // letterbox
};

// Gathers the sizes once, so all steps of a conversion work with the same values.
Sizes CurrentSizes() {
    Sizes sizes{};
    Runner_Graphics().applicationSurfaceSize(&sizes.surfaceWidth, &sizes.surfaceHeight);
    sizes.clientWidth = g_Window.clientWidth;
    sizes.clientHeight = g_Window.clientHeight;
    Window_GetLetterboxOffsets(&sizes.offsetX, &sizes.offsetY);
    return sizes;
}

// Window point into the coordinates of the union of the view ports.
double PortUnionX(const Sizes& s, int32_t x) {
    // With a surface 1600 wide, a client width of 1000, an offset of 100 and a port scale of 1, x
    // = 500 gives 1600 / 800 * 400 = 800. A shown width of 0 yields infinity or NaN, which callers
    // pass through ToInt.
    return static_cast<float>(s.surfaceWidth) / static_cast<float>(s.clientWidth - 2 * s.offsetX) /
           g_Window.portScaleX * static_cast<float>(x - s.offsetX);
}
double PortUnionY(const Sizes& s, int32_t y) {
    // Grouped differently from PortUnionX. In single precision the order of operations can change
    // the last bit, and so the pixel after truncation.
    return static_cast<float>(y - s.offsetY) *
           (static_cast<float>(s.surfaceHeight) / static_cast<float>(s.clientHeight - 2 * s.offsetY) /
            g_Window.portScaleY);
}

// The inverse of PortUnionX and PortUnionY: a point of the port union to the window pixel showing it.
int32_t PortUnionToWindowX(const Sizes& s, double x) {
    // A surface without width would mean dividing by zero, so the answer is the left edge of the
    // shown area.
    if (s.surfaceWidth == 0) return s.offsetX;
    // Undoes the example in PortUnionX: 800 * 1 * 800 / 1600 + 100 = 500.
    return ToInt(x * g_Window.portScaleX * (s.clientWidth - 2 * s.offsetX) / s.surfaceWidth + s.offsetX);
}
int32_t PortUnionToWindowY(const Sizes& s, double y) {
    if (s.surfaceHeight == 0) return s.offsetY;
    return ToInt(y * g_Window.portScaleY * (s.clientHeight - 2 * s.offsetY) / s.surfaceHeight + s.offsetY);
}

bool ValidRecord(int32_t n) {
    // The range is tested before the array is read, so any index may be passed in.
    return n >= 0 && n < WINDOW_VIEW_RECORD_COUNT && g_Window.views[n].used;
}

// A view the current room shows on the screen this frame.
bool MapsToScreen(const CRoom& room, int32_t n) {
    // The order matters: the room has fewer views than there are records, so n must pass the limit
    // of 8 and ValidRecord's lower bound before room.views[n] is read.
    return n < kRoomViewCount && ValidRecord(n) && room.views[n].visible && g_Window.views[n].surfaceId == -1;
}

// The search of Window_WindowToRoom: the index of the view that holds the point, or -1; *lowest gets
// the lowest view mapped (-1 when none).
int32_t FindView(int32_t x, int32_t y, const Sizes& sizes, int32_t* lowest) {
    *lowest = -1;
    const CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return -1;
    // Runs downwards, so where views overlap the highest index wins. An early return leaves
    // *lowest at the lowest view visited so far; it is the true lowest only when the result is -1.
    for (int32_t n = WINDOW_VIEW_RECORD_COUNT - 1; n >= 0; --n) {
        if (!MapsToScreen(*room, n)) continue;
        const ViewMouseRecord& view = g_Window.views[n];
        *lowest = n;
        if (g_LoadedGame.newerLayout) {
            // The newer layout tests the point against the port. The far edges are excluded, so a
            // port at 0 with a width of 100 holds 0 to 99 and neighbouring ports do not share a
            // pixel.
            const int32_t px = ToInt(PortUnionX(sizes, x)), py = ToInt(PortUnionY(sizes, y));
            if (px >= view.portX && px < view.portX + view.portWidth && py >= view.portY &&
                py < view.portY + view.portHeight)
                return n;
        } else {
            // The older layout maps the point through the view first and then asks whether the
            // result lies in that view's room area.
            int32_t roomX = 0, roomY = 0;
            View_WindowToRoom(n, x, y, &roomX, &roomY);
            if (roomX >= view.viewX && roomX < view.viewX + view.viewWidth && roomY >= view.viewY &&
                roomY < view.viewY + view.viewHeight)
                return n;
        }
    }
    return -1;
}

} // namespace

void View_RecordForMouse(int32_t index, float portX, float portY, float portWidth, float portHeight,
                         float viewX, float viewY, float viewWidth, float viewHeight, float angle,
                         int32_t surfaceId, int32_t cameraId) {
    if (index < 0 || index >= WINDOW_VIEW_RECORD_COUNT) return;
    ViewMouseRecord& record = g_Window.views[index];
    // Counted only when the slot was free, so recording the same view every frame does not raise
    // usedViewCount again.
    if (!record.used) ++g_Window.usedViewCount;
    // The initialiser lists the view's area before the port, the opposite of the parameter order.
    // Swapping them would still compile.
    record = ViewMouseRecord{true,  viewX,     viewY,      viewWidth, viewHeight, portX,
                             portY, portWidth, portHeight, angle,     surfaceId,  cameraId};
}

void View_ClearRecord(int32_t index) {
    if (index < 0 || index >= WINDOW_VIEW_RECORD_COUNT) return;
    ViewMouseRecord& record = g_Window.views[index];
    // Only a used record lowers the count, so clearing twice does no harm. The other fields keep
    // their old values, which is why readers check used first.
    if (record.used) --g_Window.usedViewCount;
    record.used = false;
}

// PortUnionX and PortUnionY divide by these factors, and the way back multiplies by them.
void View_SetPortScale(float x, float y) {
    g_Window.portScaleX = x;
    g_Window.portScaleY = y;
}

namespace {

// The part of the back buffer that shows the application surface: the whole of it, or with
// keep-aspect-ratio the surface's aspect centred, bars above and below or left and right.
struct Letterbox {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

Letterbox ShownArea() {
    Letterbox box;
    Runner_Graphics().backBufferSize(&box.width, &box.height);
    if ((g_GeneralHeader.windowFlags & WINDOW_FLAG_KEEP_ASPECT) == 0) return box;
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    Runner_Graphics().applicationSurfaceSize(&surfaceWidth, &surfaceHeight);
    // Guards the ratio below against a division by zero; the whole back buffer is shown instead.
    if (surfaceWidth <= 0 || surfaceHeight <= 0) return box;
    const float ratio = static_cast<float>(surfaceWidth) / static_cast<float>(surfaceHeight);
    const float tallHeight = static_cast<float>(box.width) / ratio;
    // For a surface of 1600 x 800 the ratio is 2. A buffer of 1000 x 1000 needs a height of only
    // 500, so y = 250 and the height is 500.
    if (static_cast<float>(box.height) > tallHeight) {
        box.y = ToInt((static_cast<float>(box.height) - tallHeight) / 2);
        box.height = ToInt(tallHeight);
    } else {
        // With the same ratio, a buffer of 1000 x 400 gives a width of 800 and x = 100. Equal
        // proportions also end up here, with x = 0.
        const float wideWidth = ratio * static_cast<float>(box.height);
        box.x = ToInt((static_cast<float>(box.width) - wideWidth) / 2);
        box.width = ToInt(wideWidth);
    }
    return box;
}

} // namespace

void Window_GetLetterboxOffsets(int32_t* x, int32_t* y) {
    const Letterbox box = ShownArea();
    *x = box.x;
    *y = box.y;
}

void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    const Letterbox box = ShownArea();
    *left = box.x;
    *top = box.y;
    *right = box.x + box.width;
    *bottom = box.y + box.height;
}

void View_WindowToRoom(int32_t n, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    // The outputs stay untouched on this return and the next, so callers set them beforehand.
    if (!ValidRecord(n)) return;
    const ViewMouseRecord& view = g_Window.views[n];
    if (view.portWidth == 0 || view.portHeight == 0) return;
    const Sizes sizes = CurrentSizes();
    // Cut to a whole pixel before the port's origin is taken off, as in FindView, so both see the
    // same port point.
    const double px = ToInt(PortUnionX(sizes, x)) - view.portX;
    const double py = ToInt(PortUnionY(sizes, y)) - view.portY;
    if (g_LoadedGame.newerLayout) {
        float viewProjection[16], m[16];
        // The second matrix is the inverse of the first: it leads from camera space back to the
        // room and is the one used here.
        if (!Runner_Graphics().cameraMatrices(view.cameraId, viewProjection, m)) {
            *roomX = ToInt(px);
            *roomY = ToInt(py);
            return;
        }
        // Maps the port to -1..1: the left edge gives -1, the middle 0 and the right edge 1. The
        // 0.5 added below makes the truncation round positive results to the nearest whole number.
        const double u = px / view.portWidth * 2 - 1, v = py / view.portHeight * 2 - 1;
        *roomX = ToInt(m[0] * u + m[4] * v + m[12] + 0.5);
        *roomY = ToInt(m[1] * u + m[5] * v + m[13] + 0.5);
        return;
    }
    // Scales port pixels to room units: with a view 400 wide in a port 800 wide, 200 pixels become
    // 100.
    const double sx = px * view.viewWidth / view.portWidth, sy = py * view.viewHeight / view.portHeight;
    if (std::fabs(view.angle) < 0.0001) {
        *roomX = Round(view.viewX + sx);
        *roomY = Round(sy + view.viewY);
        return;
    }
    // The negative angle undoes the turn made by View_RoomToWindow. Offsets are taken from the
    // view's centre, about which it turns. At 90 degrees, a point 10 to the right of the centre
    // lands 10 below it in the room.
    const double t = -view.angle * kPi / 180;
    const double hx = sx - view.viewWidth / 2, hy = sy - view.viewHeight / 2;
    *roomX = Round(std::cos(t) * hx + (view.viewX + view.viewWidth / 2) + std::sin(t) * hy);
    *roomY = Round((view.viewHeight / 2 + view.viewY) - std::sin(t) * hx + std::cos(t) * hy);
}

// The answer is in the coordinates of the port union, not yet in window pixels. View_RoomToClient
// adds the port scale and the letterbox.
void View_RoomToWindow(int32_t n, float x, float y, int32_t* windowX, int32_t* windowY) {
    *windowX = Round(x);
    *windowY = Round(y);
    if (!ValidRecord(n)) return;
    const ViewMouseRecord& view = g_Window.views[n];
    if (view.viewWidth == 0 || view.viewHeight == 0) return;
    if (g_LoadedGame.newerLayout) {
        float m[16], inverse[16];
        if (!Runner_Graphics().cameraMatrices(view.cameraId, m, inverse)) return;
        // The room point has depth 0, so the matrix's third column (m[8] to m[11]) plays no part.
        // Dividing by w gives -1..1, which the next lines turn into 0..1 across the port.
        const double w = m[3] * x + m[7] * y + m[15];
        *windowX = ToInt(((m[0] * x + m[4] * y + m[12]) / w * 0.5 + 0.5) * view.portWidth + view.portX);
        *windowY = ToInt(((m[1] * x + m[5] * y + m[13]) / w * 0.5 + 0.5) * view.portHeight + view.portY);
        return;
    }
    // Scaled to port units first, so the turn below is made around the port's centre.
    const double fx = (x - view.viewX) * view.portWidth / view.viewWidth;
    const double fy = (y - view.viewY) * view.portHeight / view.viewHeight;
    if (std::fabs(view.angle) < 0.01) {
        *windowX = Round(view.portX + fx);
        *windowY = Round(fy + view.portY);
        return;
    }
    const double t = view.angle * kPi / 180;
    const double dx = fx - view.portWidth / 2, dy = fy - view.portHeight / 2;
    *windowX = Round(std::cos(t) * dx + (view.portX + view.portWidth / 2) + std::sin(t) * dy);
    *windowY = Round((view.portHeight / 2 + view.portY) - std::sin(t) * dx + std::cos(t) * dy);
}

bool View_RoomToClient(int32_t n, float x, float y, int32_t* windowX, int32_t* windowY) {
    // Tested here as well, because View_RoomToWindow would answer an unused record with the
    // rounded room point instead of reporting failure.
    if (!ValidRecord(n)) return false;
    int32_t portX = 0, portY = 0;
    View_RoomToWindow(n, x, y, &portX, &portY);
    const Sizes sizes = CurrentSizes();
    *windowX = PortUnionToWindowX(sizes, portX);
    *windowY = PortUnionToWindowY(sizes, portY);
    return true;
}

void Window_RoomToWindow(int32_t x, int32_t y, int32_t* windowX, int32_t* windowY) {
    const Sizes sizes = CurrentSizes();
    const CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) {
        *windowX = x + sizes.offsetX;
        *windowY = y + sizes.offsetY;
        return;
    }
    int32_t chosen = -1;
    // Stops at the first hit, so the highest index wins, as in FindView. The test uses the view's
    // room area in both layouts and ignores its angle.
    for (int32_t n = WINDOW_VIEW_RECORD_COUNT - 1; n >= 0 && chosen < 0; --n) {
        if (!MapsToScreen(*room, n)) continue;
        const ViewMouseRecord& view = g_Window.views[n];
        if (x >= view.viewX && x < view.viewX + view.viewWidth && y >= view.viewY && y < view.viewY + view.viewHeight)
            chosen = n;
    }
    // No view holds the point, so this upward pass takes the lowest one shown, and the point is
    // mapped beyond that view's edge.
    for (int32_t n = 0; n < WINDOW_VIEW_RECORD_COUNT && chosen < 0; ++n)
        if (MapsToScreen(*room, n)) chosen = n;
    // Without a view the room is stretched over the shown area: in a room 1000 wide, with a client
    // width of 640 and an offset of 20, x = 500 gives 500 * 600 / 1000 + 20 = 320.
    if (chosen >= 0) {
        View_RoomToClient(chosen, static_cast<float>(x), static_cast<float>(y), windowX, windowY);
        return;
    }
    *windowX = room->width != 0 ? ToInt(static_cast<double>(x) * (sizes.clientWidth - 2 * sizes.offsetX) /
                                            room->width + sizes.offsetX)
                                : sizes.offsetX;
    *windowY = room->height != 0 ? ToInt(static_cast<double>(y) * (sizes.clientHeight - 2 * sizes.offsetY) /
                                             room->height + sizes.offsetY)
                                 : sizes.offsetY;
}

void Window_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    const Sizes sizes = CurrentSizes();
    int32_t lowest = -1;
    const int32_t found = FindView(x, y, sizes, &lowest);
    // A view that holds the point comes first; otherwise the lowest one is used, whose index is
    // complete because the search ran to its end.
    if (found >= 0 || lowest >= 0) {
        View_WindowToRoom(found >= 0 ? found : lowest, x, y, roomX, roomY);
        return;
    }
    // With a room but no view, the scaling below divides in double: a shown width or height of 0
    // gives infinity or NaN, which ToInt turns into an int32 limit or 0.
    const CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) {
        *roomX = x - sizes.offsetX;
        *roomY = y - sizes.offsetY;
        return;
    }
    *roomX =
        ToInt(static_cast<double>(x - sizes.offsetX) * room->width / (sizes.clientWidth - 2 * sizes.offsetX));
    *roomY = ToInt(static_cast<double>(y - sizes.offsetY) * room->height /
                   (sizes.clientHeight - 2 * sizes.offsetY));
}

// Has no fallback to the lowest view, so a point outside the views gives -1 although
// Window_WindowToRoom would still map it.
int32_t Window_FindViewAt(int32_t x, int32_t y) {
    int32_t lowest = -1;
    return FindView(x, y, CurrentSizes(), &lowest);
}

int32_t Window_GetMouseX(int32_t device) {
    if (device < 0 || device > 9) return 0;
    const int32_t x = IO_GetDeviceX(device);
    if (Run_GetCurrentRoom() == nullptr) return x;
    int32_t roomX = 0, roomY = 0;
    // The device's y is needed even for the x answer: in a turned view both coordinates affect
    // each result, and the choice of view depends on both.
    Window_WindowToRoom(x, IO_GetDeviceY(device), &roomX, &roomY);
    return roomX;
}

int32_t Window_GetMouseY(int32_t device) {
    if (device < 0 || device > 9) return 0;
    const int32_t y = IO_GetDeviceY(device);
    if (Run_GetCurrentRoom() == nullptr) return y;
    int32_t roomX = 0, roomY = 0;
    // Runs the whole search again for y; nothing is kept from Window_GetMouseX.
    Window_WindowToRoom(IO_GetDeviceX(device), y, &roomX, &roomY);
    return roomY;
}
