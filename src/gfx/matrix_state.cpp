/*
 * Keeps the matrices that callers set and the products derived from them in one static block. Both
 * setters take the same path: flush the batch, store, refresh the products, then publish to the
 * shaders. The block starts as zeros, not identities, and stays so until a set is made with a
 * device present.
 */
#include "gfx/matrix_state.h"

#include "gfx/device/device.h"
#include "gfx/shader_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/vertex/vertex_batch.h"

namespace {

enum { kWorldView = 3, kWorldViewProjection = 4 };

Matrix4 g_block[kMatrixBlockSize];
bool g_viewProjectionChanged = false;

void RecomputeWorldView() {
    Matrix_Multiply(&g_block[kWorldView], g_block[MATRIX_WORLD], g_block[MATRIX_VIEW]);
}

// Uses the stored world x view, so RecomputeWorldView must run first whenever the world or the
// view has changed.
void Publish() {
    Matrix_Multiply(&g_block[kWorldViewProjection], g_block[kWorldView], g_block[MATRIX_PROJECTION]);
    UserShader_SetMatrices(g_block, kMatrixBlockSize);
    StateManagerM_MarkDirty(kDirtyMatrices);
}

} // namespace

void GR_Matrix_Get(int type, Matrix4* out) {
    *out = g_block[type];
}

void GR_Matrix_Set(int type, const Matrix4& matrix) {
    if (!GR_D3D_HasDevice()) return;
    GR_Batch_Flush();
    g_block[type] = matrix;
    RecomputeWorldView();
    Publish();
    if (type == MATRIX_VIEW || type == MATRIX_PROJECTION) g_viewProjectionChanged = true;
}

void GR_Matrix_SetAll(const Matrix4* world, const Matrix4* view, const Matrix4* projection) {
    if (!GR_D3D_HasDevice()) return;
    GR_Batch_Flush();
    if (world != nullptr) g_block[MATRIX_WORLD] = *world;
    if (view != nullptr) g_block[MATRIX_VIEW] = *view;
    if (projection != nullptr) g_block[MATRIX_PROJECTION] = *projection;
    if (view != nullptr || projection != nullptr) g_viewProjectionChanged = true;
    // A new projection alone leaves world x view valid; Publish still renews the full product.
    if (world != nullptr || view != nullptr) RecomputeWorldView();
    Publish();
}

const Matrix4* GR_Matrix_Block() {
    return g_block;
}

bool GR_Matrix_ViewProjectionChanged() {
    return g_viewProjectionChanged;
}

void GR_Matrix_ClearViewProjectionChanged() {
    g_viewProjectionChanged = false;
}
