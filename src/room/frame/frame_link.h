// What the frame drawing needs from the runner (the window and its mouse records), as functions the
// runner installs, and the frame drawing's own process-wide values. Without a link the views are not
// recorded for the mouse, the window colour is black and the game area keeps the size last set here.
// Main thread only.
#pragma once

#include <cstdint>

struct DeviceTexture;

struct FrameDrawLink {
    // A visible view of this frame for the mouse mapping, and dropping the record of a view.
    void (*recordView)(int32_t index, float portX, float portY, float portWidth, float portHeight,
                       float viewX, float viewY, float viewWidth, float viewHeight, float angle,
                       int32_t surfaceId, int32_t cameraId) = nullptr;
    void (*clearView)(int32_t index) = nullptr;
    // The port scale the window-to-room mapping reads.
    void (*setPortScale)(float x, float y) = nullptr;
    // 0xBBGGRR with the alpha byte 0xFF.
    uint32_t (*windowColour)() = nullptr;
    // The size last applied to the game area.
    void (*gameSize)(int32_t* width, int32_t* height) = nullptr;
    void (*setGameSize)(int32_t width, int32_t height) = nullptr;
};

void Frame_SetDrawLink(const FrameDrawLink& link);
const FrameDrawLink& Frame_DrawLink();

struct FrameDrawState {
    // The port scale: 1 x 1 at the start of each frame and around Post-Draw, else the last computed.
    float portScaleX = 1, portScaleY = 1;
    // The device texture of the surface the current view draws into; null for the ordinary target.
    DeviceTexture* viewSurfaceTexture = nullptr;
    // Microseconds spent clearing views and unbinding the application surface.
    int64_t clearMicros = 0;
};

extern FrameDrawState g_FrameDraw;

// Stores the port scale and hands it to the window mapping.
void Frame_SetPortScale(float x, float y);
uint32_t Frame_WindowColour();
void Frame_GameSize(int32_t* width, int32_t* height);
void Frame_SetGameSize(int32_t width, int32_t height);
