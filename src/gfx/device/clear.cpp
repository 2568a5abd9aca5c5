// Clearing the bound targets. The gpu layer's clears fill whole targets, so a viewport smaller than the
// target is cleared by drawing a quad over it with the built-in untextured shader, identity matrices and
// the states that make the quad write exactly the clear values.
#include "gfx/vertex/vertex_batch.h"

#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/matrix_state.h"
#include "gfx/shader_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/device/texture_stages.h"
#include "platform/gpu/gpu.h"

#include <cstring>

namespace {

// Three floats and a packed colour make 16 bytes, the stride passed to GR_Batch_AllocVertices
// below; the two must change together.
struct ClearVertex {
    float x, y, z;
    uint32_t colour;
};

// Identity matrices let the corners at -1 and 1 span exactly the viewport and pass depth through
// as the z that is written. GR_D3D_Clear has flushed the batch first, so no queued geometry picks
// up the states set here.
void ClearWithQuads(uint32_t colour, float depth, uint32_t flags, DeviceTexture* const* colours, int count) {
    Matrix4 saved[3];
    const Matrix4 identity = Matrix_Identity();
    for (int type : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION}) {
        GR_Matrix_Get(type, &saved[type]);
        GR_Matrix_Set(type, identity);
    }
    GR_D3D_SaveRenderStateBlock();
    GR_D3D_SetRenderState(8, 0);
    GR_D3D_SetRenderState(5, 0);
    GR_D3D_SetRenderState(12, 0);
    GR_D3D_SetRenderState(24, (flags & 1) ? 15 : 0);
    if (flags & 2) {
        GR_D3D_SetRenderState(1, 1);
        GR_D3D_SetRenderState(9, 8);
        GR_D3D_SetRenderState(4, 1);
    } else {
        GR_D3D_SetRenderState(1, 0);
    }
    const bool several = count > 1;
    const RenderTargetSet targets = GR_D3D_SaveRenderTargets();
    void* shader = UserShader_Get();
    UserShader_Select(nullptr);
    // With no colour target bound the loop still runs once, drawing to the current targets. With
    // several, each pass binds one colour in the first slot beside the original depth buffer.
    for (int i = 0; i < (count > 0 ? count : 1); ++i) {
        if (several)
            GR_D3D_RestoreRenderTargets(
                RenderTargetSet{{colours[i], nullptr, nullptr, nullptr}, targets.depth});
        auto* quad = static_cast<ClearVertex*>(GR_Batch_AllocVertices(PR_TRIANGLESTRIP, nullptr, 16, 4));
        // Leaves the loop instead of returning, so the targets, matrices, states and shader are
        // still put back.
        if (quad == nullptr) break;
        quad[0] = {-1.0f, -1.0f, depth, colour};
        quad[1] = {-1.0f, 1.0f, depth, colour};
        quad[2] = {1.0f, -1.0f, depth, colour};
        quad[3] = {1.0f, 1.0f, depth, colour};
        // The quad has to be drawn before the next pass changes the target, or before the restores
        // below.
        GR_Batch_Flush();
    }
    if (several) GR_D3D_RestoreRenderTargets(targets);
    for (int type : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION})
        GR_Matrix_Set(type, saved[type]);
    GR_D3D_RestoreRenderStateBlock();
    UserShader_Select(shader);
}

} // namespace

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t flags) {
    if (!GR_D3D_HasDevice() || (flags & 3) == 0) return;
    // Geometry queued before the clear must reach the targets first, or it would appear on top of
    // the cleared contents.
    GR_Batch_Flush();
    DeviceTexture* colours[4];
    int count = 0;
    // Bound targets are packed to the front: slots 0 and 2 in use give colours[0], colours[1] and
    // a count of 2.
    for (int slot = 0; slot < 4; ++slot)
        if (DeviceTexture* target = GR_D3D_RenderTargetColour(slot)) colours[count++] = target;
    const GraphicsDeviceState& device = GR_D3D_GetDeviceState();
    const int width = count > 0 ? colours[0]->width : device.backBufferWidth;
    const int height = count > 0 ? colours[0]->height : device.backBufferHeight;
    const int* viewport = device.viewport;
    // A viewport of 0, 0, 640, 360 on a 1280 x 720 target takes the quad path.
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != width || viewport[3] != height) {
        ClearWithQuads(colour, depth, flags, colours, count);
        return;
    }
    // Red is the lowest byte and alpha the highest: 0xff0000ff clears to red 1, green 0, blue 0,
    // alpha 1.
    if (flags & 1)
        Gpu_Clear((colour & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f, ((colour >> 16) & 0xff) / 255.0f,
                  (colour >> 24) / 255.0f);
    if (flags & 2) Gpu_ClearDepthStencil(1.0f, 0);
}
