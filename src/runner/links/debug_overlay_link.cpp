#include "runner/links/debug_overlay_link.h"

#include "debug/debug_overlay.h"
#include "debug/link/debug_link.h"
#include "debug/timing_markers.h"
#include "gfx/display/device_frame.h"
#include "input/input_access.h"
#include "input/input_state.h"
#include "instance/instances/object_load.h"
#include "loader/game_options.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/state/runner_version.h"
#include "runner/state/window_state.h"
#include "runtime/state/loaded_game.h"

#include <cstdio>

namespace {

// The width and height the mouse is scaled to: view 0's port when the room's views are on and view 0 is
// visible, else the room's size.
void RoomMouseArea(const CRoom& room, float* width, float* height) {
    const bool port = room.viewsEnabled != 0 && room.views[0].visible != 0;
    *width = static_cast<float>(port ? room.views[0].wport : room.width);
    *height = static_cast<float>(port ? room.views[0].hport : room.height);
}

} // namespace

void Runner_StartOverlayFrame() {
    Timing_StartFrame();
}

void Runner_DrawDebugOverlay() {
    DebugOverlayFrame frame;
    frame.gameWidth = g_Window.gameWidth;
    frame.gameHeight = g_Window.gameHeight;
    // The mouse in the window's pixels scaled to the room's size over the back buffer's.
    frame.mouseX = static_cast<float>(g_IOState.deviceX[0]);
    frame.mouseY = static_cast<float>(g_IOState.deviceY[0]);
    int backWidth = 0, backHeight = 0;
    GR_D3D_GetBackBufferSize(&backWidth, &backHeight);
    if (const CRoom* room = Run_GetCurrentRoom(); room != nullptr && backWidth > 0 && backHeight > 0) {
        float width = 0, height = 0;
        RoomMouseArea(*room, &width, &height);
        frame.mouseX = frame.mouseX * width / static_cast<float>(backWidth);
        frame.mouseY = frame.mouseY * height / static_cast<float>(backHeight);
    }
    frame.mouseReleased = IO_Button_Released(1, 0);
    frame.presentTime = GR_D3D_LastPresentTime();
    frame.paused = g_DebuggerPaused;
    // "*" marks a game whose object records carried the top bit in their sprite word.
    const char marker = (Object_GetSpriteMarkerWord() & 0x80000000u) != 0 ? '*' : ' ';
    char banner[128];
    std::snprintf(banner, sizeof banner, "Zorlik Games Runner v%d.%d(%d)[%s]%c", kVersionMajor, kVersionMinor,
                  kVersionBuild, "r0", marker);
    frame.banner = banner;
    char gameLine[256];
    if (g_LoadedGame.gameName != nullptr) {
        std::snprintf(gameLine, sizeof gameLine, "Game : %s v%d.%d", g_LoadedGame.gameName,
                      g_Options.versionMajor, g_Options.versionMinor);
        frame.gameLine = gameLine;
    }
    DebugOverlay_Draw(frame);
}
