// Matrix4 and the matrix library the drawing code builds its transforms with. A Matrix4 is sixteen
// single-precision floats stored row by row (element (r, c) is m[4r + c]); vectors are rows multiplied on
// the left, (x, y, z, w) x M, so the translation of an affine matrix lies in m[12], m[13], m[14] and
// applying A first and then B is A x B. The builders are left-handed (the camera looks along +z) and map
// the near plane to depth 0 and the far plane to depth 1.
#pragma once

struct Matrix4 {
    float m[16];
};

// The identity.
Matrix4 Matrix_Identity();

// out = a x b; out must be distinct from both inputs.
void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b);
// The same product, answering out for use in an expression.
Matrix4* Matrix_MultiplyCopy(Matrix4* out, const Matrix4& a, const Matrix4& b);

// A view from eye towards target with the given up direction (each three floats). Nothing guards a zero
// direction or an up parallel to it: the result is then not finite.
void Matrix_BuildLookAt(Matrix4* out, const float eye[3], const float target[3], const float up[3]);
// Orthographic projection of a width x height volume centred on the origin (a negative height turns y
// downwards); the identity when width or height is 0 or znear equals zfar.
void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar);
// Perspective projection whose near plane is width x height; the identity under the same conditions.
void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar);
// Perspective projection from a vertical field of view in radians; the identity when fovY or aspect is 0
// or znear equals zfar.
void Matrix_BuildPerspectiveFov(Matrix4* out, float fovY, float aspect, float znear, float zfar);
// Inverts in place by cofactors (the determinant taken along the first row); false, with the matrix
// unchanged, when the determinant is exactly 0.
[[nodiscard]] bool Matrix_Invert(Matrix4* matrix);
// Rotation about z by degrees; with y growing down the screen a positive angle turns counter-clockwise.
void Matrix_BuildRotationZ(Matrix4* out, float angle);
