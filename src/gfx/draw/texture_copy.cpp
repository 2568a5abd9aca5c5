#include "gfx/draw/texture_copy.h"

#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/matrix_state.h"
#include "gfx/shader_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/vertex/vertex_batch.h"

#include <cmath>
#include <cstdint>

namespace {

// How far a corner may be from a pixel's edge and still count as on it: the matrices' float rounding.
constexpr float kOnEdge = 1e-3f;

// Nothing of the state changes a texel between the texture and the target. Depth is written only
// where it is tested.
bool PlainCopyState() {
    const DeviceStateBlock& b = GR_D3D_GetRenderStateBlock();
    const bool wireframe = b.fillMode == 1 || b.fillMode == 2;
    return UserShader_Get() == nullptr && !b.blendEnable && !b.alphaTest && !b.fog && !b.zTest &&
           !b.stencil && b.cullMode == 0 && !wireframe && (b.colourWriteMask & 15) == 15;
}

struct Pixel {
    float x, y;
};

// Where a point lands on the target through the current matrices and viewport; false outside the depth
// range or under a perspective divide.
bool Project(float x, float y, float z, Pixel* pixel) {
    const float* m = GR_Matrix_Block()[4].m;
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (w != 1.0f) return false;
    const float clipX = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float clipY = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float clipZ = x * m[2] + y * m[6] + z * m[10] + m[14];
    if (!(clipZ >= 0.0f && clipZ <= 1.0f)) return false;
    const int* viewport = GR_D3D_GetDeviceState().viewport;
    pixel->x = static_cast<float>(viewport[0]) + (clipX + 1.0f) * 0.5f * static_cast<float>(viewport[2]);
    pixel->y = static_cast<float>(viewport[1]) + (1.0f - clipY) * 0.5f * static_cast<float>(viewport[3]);
    return true;
}

bool OnEdge(float value, float edge) {
    return std::fabs(value - edge) <= kOnEdge;
}

} // namespace

bool GR_Texture_CopyAsQuad(DeviceTexture* texture, int width, int height, float left, float top, float right,
                           float bottom, float z) {
    if (texture == nullptr || !texture->renderTarget || texture->format != 6 || width <= 0 || height <= 0 ||
        !GR_D3D_HasDevice())
        return false;
    // What is batched goes first, and the states set since reach the device's block with it.
    GR_Batch_Flush();
    if (!PlainCopyState()) return false;
    Pixel corners[4];
    if (!Project(left, top, z, &corners[0]) || !Project(right, top, z, &corners[1]) ||
        !Project(left, bottom, z, &corners[2]) || !Project(right, bottom, z, &corners[3]))
        return false;
    const float x = std::round(corners[0].x), y = std::round(corners[0].y);
    const float x1 = x + static_cast<float>(width), y1 = y + static_cast<float>(height);
    if (!OnEdge(corners[0].x, x) || !OnEdge(corners[0].y, y) || !OnEdge(corners[1].x, x1) ||
        !OnEdge(corners[1].y, y) || !OnEdge(corners[2].x, x) || !OnEdge(corners[2].y, y1) ||
        !OnEdge(corners[3].x, x1) || !OnEdge(corners[3].y, y1))
        return false;
    // The viewport is also the scissor rectangle: a copy reaching outside it would not be clipped. The
    // stored viewport holds script ports as given, so the test runs wide, and a copy past the int range
    // is no plain copy.
    const int* viewport = GR_D3D_GetDeviceState().viewport;
    const double fromX = x, fromY = y, toX = x1, toY = y1;
    if (fromX < viewport[0] || fromY < viewport[1] || toX > static_cast<double>(viewport[0]) + viewport[2] ||
        toY > static_cast<double>(viewport[1]) + viewport[3] || toX > INT32_MAX || toY > INT32_MAX)
        return false;
    GR_D3D_PrefetchTexture(texture);
    if (texture->views == nullptr) return false;
    return Gpu_CopyToTarget(texture->views->texture, 0, 0, width, height, static_cast<int>(x),
                            static_cast<int>(y));
}
