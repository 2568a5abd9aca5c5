// All arithmetic in single precision, as the shaders receive it.
#include "gfx/matrix.h"

#include <cmath>

namespace {

struct Vector3 {
    float x, y, z;
};

// A zero vector divides 0 by 0 and comes out as NaN; callers get no signal of it.
Vector3 Normalise(Vector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

// The order of operands sets the sign: (0, 1, 0) by (0, 0, 1) gives (1, 0, 0), which is how the
// look-at builder gets its x axis from up and z.
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Matrix4 Zero() {
    return Matrix4{};
}

// The 3 x 3 minor of element (row, column).
float Minor(const Matrix4& a, int row, int column) {
    // Skipping one row and one column leaves exactly nine elements, gathered row by row, so k
    // reads as a 3 x 3 matrix.
    float k[9];
    int n = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != row && c != column) k[n++] = a.m[4 * r + c];
    return k[0] * (k[4] * k[8] - k[5] * k[7]) - k[1] * (k[3] * k[8] - k[5] * k[6]) +
           k[2] * (k[3] * k[7] - k[4] * k[6]);
}

} // namespace

Matrix4 Matrix_Identity() {
    Matrix4 identity = Zero();
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    return identity;
}

// Each element is written while the inputs are still being read, which is why out may not alias a
// or b.
void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] +
                                a.m[4 * r + 2] * b.m[8 + c] + a.m[4 * r + 3] * b.m[12 + c];
}

Matrix4* Matrix_MultiplyCopy(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    Matrix_Multiply(out, a, b);
    return out;
}

// The axes fill the columns, and the last row moves the eye to the origin. With the eye at (0, 0,
// -10) looking at the origin, z is (0, 0, 1) and m[14] is 10, so the origin lands 10 in front of
// the camera. Because y is rebuilt from z and x, up need not be perpendicular to the view
// direction.
void Matrix_BuildLookAt(Matrix4* out, const float eye[3], const float target[3], const float up[3]) {
    const Vector3 from{eye[0], eye[1], eye[2]};
    const Vector3 z = Normalise({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    const Vector3 x = Normalise(Cross(Normalise({up[0], up[1], up[2]}), z));
    const Vector3 y = Normalise(Cross(z, x));
    *out = Matrix4{{x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -Dot(x, from),
                    -Dot(y, from), -Dot(z, from), 1.0f}};
}

void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar) {
    if (width == 0.0f || height == 0.0f || znear == zfar) {
        *out = Matrix_Identity();
        return;
    }
    *out = Zero();
    // A width of 640 maps x = 320 to 1.
    out->m[0] = 2.0f / width;
    out->m[5] = 2.0f / height;
    out->m[10] = 1.0f / (zfar - znear);
    out->m[14] = znear / (znear - zfar);
    out->m[15] = 1.0f;
}

void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar) {
    if (width == 0.0f || height == 0.0f || znear == zfar) {
        *out = Matrix_Identity();
        return;
    }
    *out = Zero();
    out->m[0] = 2.0f * znear / width;
    out->m[5] = 2.0f * znear / height;
    out->m[10] = zfar / (zfar - znear);
    // Copies z into w, so the later divide by w shrinks distant points. With znear 1 and zfar 101,
    // m[10] is 1.01 and m[14] is -1.01: z = 1 gives depth 0, and z = 101 gives 101 / 101 = 1.
    out->m[11] = 1.0f;
    out->m[14] = -znear * zfar / (zfar - znear);
}

void Matrix_BuildPerspectiveFov(Matrix4* out, float fovY, float aspect, float znear, float zfar) {
    if (fovY == 0.0f || aspect == 0.0f || znear == zfar) {
        *out = Matrix_Identity();
        return;
    }
    // Half the angle spans the centre to the top edge: a right angle gives s = 1, and an aspect of
    // 2 then makes m[0] 0.5.
    const float s = 1.0f / std::tan(fovY * 0.5f);
    *out = Zero();
    out->m[0] = s / aspect;
    out->m[5] = s;
    out->m[10] = zfar / (zfar - znear);
    out->m[11] = 1.0f;
    out->m[14] = -znear * zfar / (zfar - znear);
}

void Matrix_BuildRotationZ(Matrix4* out, float angle) {
    const float a = angle * 0.017453292f;
    *out = Zero();
    out->m[0] = std::cos(a);
    out->m[1] = -std::sin(a);
    out->m[4] = std::sin(a);
    out->m[5] = std::cos(a);
    out->m[10] = 1.0f;
    out->m[15] = 1.0f;
}

// All the cofactors are taken before anything is written back, since each one reads the original
// elements.
bool Matrix_Invert(Matrix4* matrix) {
    float cofactors[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cofactors[4 * r + c] = ((r + c) % 2 == 0 ? 1.0f : -1.0f) * Minor(*matrix, r, c);
    float determinant = 0.0f;
    for (int c = 0; c < 4; ++c)
        determinant += matrix->m[c] * cofactors[c];
    if (determinant == 0.0f) return false;
    const float scale = 1.0f / determinant;
    // The indices are swapped on writing because the inverse is the transposed cofactor matrix
    // over the determinant.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix->m[4 * c + r] = cofactors[4 * r + c] * scale;
    return true;
}
