/*
 * Builds the link through which the virtual keys are drawn: begin sets up a flat view of the back
 * buffer, fillRect queues one rectangle per call, and end draws what is queued and restores the
 * earlier drawing state. The saved state sits in a single static, so each begin needs its end
 * before the next begin.
 */
#include "runner/window/virtual_key_draw.h"

#include "gfx/display/device_frame.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/vertices.h"
#include "gfx/matrix.h"
#include "gfx/matrix_state.h"
#include "gfx/surface/app_surface.h"
#include "gfx/vertex/vertex_batch.h"
#include "runner/window/window_mapping.h"

namespace {

// The render states the keys switch off (z test, culling, fog, lighting) and what they were.
constexpr int kSwitchedOff[] = {1, 8, 13, 21};
constexpr int kBlending = 12;

// states[i] belongs to kSwitchedOff[i], so the two arrays and the loops over them must keep the
// same length of four.
struct SavedDrawing {
    uint32_t states[4] = {};
    Matrix4 view{}, projection{}, world{};
};
SavedDrawing s_saved;

void Begin() {
    RenderStateManager::PushStates();
    for (int i = 0; i < 4; ++i) {
        s_saved.states[i] = RenderStateManager::GetRenderState(kSwitchedOff[i]);
        RenderStateManager::SetRenderState(kSwitchedOff[i], 0);
    }
    RenderStateManager::SetRenderState(kBlending, 1);
    // The matrices are copied before GR_Matrix_SetAll replaces all three below.
    GR_Matrix_Get(MATRIX_VIEW, &s_saved.view);
    GR_Matrix_Get(MATRIX_PROJECTION, &s_saved.projection);
    GR_Matrix_Get(MATRIX_WORLD, &s_saved.world);

    int width = 0, height = 0;
    GR_D3D_GetBackBufferSize(&width, &height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    Matrix4 projection;
    Matrix_BuildOrtho(&projection, w, -h, 1, 32000);
    Matrix4 view = Matrix_Identity();
    // A back buffer without a size would divide by zero here. At 1280 x 720 the shift is about
    // -640 and -360, which moves the origin from the centre to the top-left corner.
    if (width > 0 && height > 0) {
        view.m[12] = -w / 2 - 1 / w;
        view.m[13] = 1 / h - h / 2;
    }
    // With this shift the keys' depth of 0.5 becomes 16000.5, inside the projection's range of 1
    // to 32000.
    view.m[14] = 16000;
    const Matrix4 world = Matrix_Identity();
    GR_Matrix_SetAll(&world, &view, &projection);
}

void End() {
    // The flush comes first: triangles still in the batch would otherwise be drawn with the
    // restored states and matrices.
    GR_Batch_Flush();
    for (int i = 0; i < 4; ++i)
        RenderStateManager::SetRenderState(kSwitchedOff[i], s_saved.states[i]);
    RenderStateManager::SetRenderState(kBlending, 1);
    GR_Matrix_SetAll(&s_saved.world, &s_saved.view, &s_saved.projection);
    RenderStateManager::PopStates();
}

void FillRect(float x1, float y1, float x2, float y2) {
    auto* out = static_cast<TexturedVertex*>(
        GR_Batch_AllocVertices(PR_TRIANGLELIST, GR_Draw_WhiteDeviceTexture(), sizeof(TexturedVertex), 6));
    if (out == nullptr) return; // the batch cannot grow
    // The two triangles share the diagonal from (x1, y1) to (x2, y2), so six vertices cover the
    // rectangle without an index list.
    const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
    for (int i = 0; i < 6; ++i)
        out[i] = TexturedVertex{0, 0, 0xFFFFFFFFu, corners[i][0], corners[i][1], 0.5f};
}

} // namespace

IOVirtualKeyDrawLink Runner_VirtualKeyDrawLink() {
    IOVirtualKeyDrawLink link;
    link.guiSize = [](int32_t* width, int32_t* height) {
        *width = GR_Gui().width;
        *height = GR_Gui().height;
    };
    // The mapping reports all four edges; the keys need just the left and top ones, so the others
    // are dropped.
    link.letterboxOffset = [](int32_t* left, int32_t* top) {
        int32_t right, bottom;
        Window_GetLetterboxRect(left, top, &right, &bottom);
    };
    link.begin = Begin;
    link.end = End;
    link.fillRect = FillRect;
    return link;
}
