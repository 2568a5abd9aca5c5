// The current matrices: view, projection and world, with the products world x view and world x view x
// projection, kept as one block of five matrices in that order (the order the shaders' matrix uniform
// receives them in). Setting a matrix submits the pending batch first, so vertices already batched are
// drawn with the matrices they were batched under; it then recomputes the products, uploads the block to
// the current user shader and marks the built-in shaders' matrices dirty. Nothing changes while there is
// no device. Main thread only.
#pragma once

#include "gfx/matrix.h"

enum MatrixType { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2 };
constexpr int kMatrixBlockSize = 5; // view, projection, world, world x view, world x view x projection

// Copies current matrix `type` (0..2) out.
void GR_Matrix_Get(int type, Matrix4* out);
// Sets current matrix `type` (0..2); the view-projection flag is set for view and projection.
void GR_Matrix_Set(int type, const Matrix4& matrix);
// Sets the matrices given (null leaves one as it is); world x view is recomputed only when world or
// view is given, world x view x projection always.
void GR_Matrix_SetAll(const Matrix4* world, const Matrix4* view, const Matrix4* projection);

// The block of five, for uploads.
const Matrix4* GR_Matrix_Block();

// Set whenever the view or the projection changes; the frustum code clears it once it has recomputed.
bool GR_Matrix_ViewProjectionChanged();
void GR_Matrix_ClearViewProjectionChanged();
