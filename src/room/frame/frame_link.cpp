/*
 * Passes calls from the frame drawing to the functions installed in one link, testing each pointer
 * on its own so that a partly filled link works, and keeps the shared drawing values.
 */
#include "room/frame/frame_link.h"

FrameDrawState g_FrameDraw;

namespace {

FrameDrawLink g_link;
int32_t g_gameWidth = 0, g_gameHeight = 0;

} // namespace

void Frame_SetDrawLink(const FrameDrawLink& link) {
    g_link = link;
}

const FrameDrawLink& Frame_DrawLink() {
    return g_link;
}

void Frame_SetPortScale(float x, float y) {
    g_FrameDraw.portScaleX = x;
    g_FrameDraw.portScaleY = y;
    if (g_link.setPortScale != nullptr) g_link.setPortScale(x, y);
}

uint32_t Frame_WindowColour() {
    return g_link.windowColour != nullptr ? g_link.windowColour() : 0xFF000000u;
}

void Frame_GameSize(int32_t* width, int32_t* height) {
    if (g_link.gameSize != nullptr) {
        g_link.gameSize(width, height);
        return;
    }
    *width = g_gameWidth;
    *height = g_gameHeight;
}

// Stored even when a link takes the size, so Frame_GameSize has an answer if the link lacks
// gameSize.
void Frame_SetGameSize(int32_t width, int32_t height) {
    g_gameWidth = width;
    g_gameHeight = height;
    if (g_link.setGameSize != nullptr) g_link.setGameSize(width, height);
}
