/*
 * Feeds the debug overlay with what the runner knows. Each draw builds a fresh DebugOverlayFrame
 * from the window, input, room and game header, then hands it to DebugOverlay_Draw. Panels of
 * other subsystems come in through the DrawPanels callback, which has to be installed first.
 */
#include "runner/debug_overlay_link.h"

#include "audio/audio_debug_overlay.h"
#include "debug/debug_overlay.h"
#include "debug/timing_markers.h"
#include "gfx/display/device_frame.h"
#include "input/input_access.h"
#include "input/input_state.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/runner_version.h"
#include "runner/window/window_state.h"
#include "runtime/game_options.h"
#include "runtime/general_header.h"

#include <cstdio>

namespace {

void DrawPanels(uint32_t flags) {
    if ((flags & DEBUG_OVERLAY_AUDIO) != 0) Audio_DrawDebugOverlay();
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
    // Without a room or a back buffer size the mouse stays in window pixels, which also avoids
    // dividing by zero. With a room 1920 wide and a back buffer 960 wide, 100 becomes 200.
    if (const CRoom* room = Run_GetCurrentRoom(); room != nullptr && backWidth > 0 && backHeight > 0) {
        frame.mouseX = frame.mouseX * static_cast<float>(room->width) / static_cast<float>(backWidth);
        frame.mouseY = frame.mouseY * static_cast<float>(room->height) / static_cast<float>(backHeight);
    }
    frame.mouseReleased = IO_Button_Released(1, 0);
    frame.presentTime = GR_D3D_LastPresentTime();
    char banner[128];
    std::snprintf(banner, sizeof banner, "Zorlik Games Runner v%d.%d(%d)[%s]%c", kVersionMajor, kVersionMinor,
                  kVersionBuild, "r0", ' ');
    frame.banner = banner;
    // Declared outside the if so that the text is still alive when the frame is drawn.
    char gameLine[256];
    if (g_GeneralHeader.gameName != nullptr) {
        std::snprintf(gameLine, sizeof gameLine, "Game : %s v%d.%d", g_GeneralHeader.gameName,
                      g_Options.versionMajor, g_Options.versionMinor);
        frame.gameLine = gameLine;
    }
    DebugOverlay_Draw(frame);
}

void Runner_InstallOverlayPanels() {
    DebugOverlay_SetPanels(DrawPanels);
}
