/*
 * Builds, multiplies and applies 4x4 matrices for scripts, gets and sets the current matrices by
 * type, and keeps a matrix stack for scripts. Array arguments are checked, read into a Matrix4,
 * worked on and handed back through Graphics_ReturnMatrix or Graphics_ReturnRealArray. The stack
 * is g_stack with g_depth as the index of its top; entry 0 always exists, so there is a top to
 * read even when the stack counts as empty. The stack functions do not touch the matrices that
 * matrix_set changes.
 */
#include "gfx/builtins/matrix_builtins.h"

#include "gfx/matrix.h"
#include "gfx/matrix_state.h"
#include "gfx/script_values.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <cmath>

namespace {

// Pi / 180, because scripts pass degrees while std::cos and std::sin take radians.
constexpr float kDegreesToRadians = 0.017453292f;
// The highest index, not the count: the array has 51 entries, the bottom one and room for 50
// pushes.
constexpr int kStackTop = 50;

Matrix4 g_stack[kStackTop + 1] = {Matrix_Identity()};
int g_depth = 0;

bool IsArray(const RValue* value) {
    return RValue_GetKind(value) == RVK_ARRAY;
}

// A matrix argument of exactly 16 elements into out; false otherwise.
bool ExactMatrix(const RValue* value, Matrix4* out) {
    // The length is tested here because matrix_transform_vertex calls Graphics_ReadMatrix without
    // asking for exactly 16 elements. Callers test IsArray first, which lets them raise a separate
    // error for a wrong type.
    return Array_GetLengthOfValue(value) == 16 && Graphics_ReadMatrix(value, out);
}

// The matrix type argument (0..2, compared unsigned), or the error and false.
bool MatrixType(const RValue* args, int* type) {
    *type = Arg_GetInt32(args, 0);
    if (static_cast<uint32_t>(*type) <= 2) return true;
    Code_RaiseErrorText("Illegal matrix type");
    return false;
}

void F_Get(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    int type = 0;
    if (!MatrixType(args, &type)) return;
    Matrix4 matrix;
    GR_Matrix_Get(type, &matrix);
    Graphics_ReturnMatrix(result, self, matrix);
}

void F_Set(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    int type = 0;
    if (!MatrixType(args, &type)) return;
    // The count is tested first, so args[1] is not read when only the type was passed. The current
    // matrix changes only after the whole array has been read, so a failed call leaves it as it
    // was.
    if (argc < 2 || !IsArray(&args[1])) {
        Code_RaiseErrorText("Illegal argument type, expecting matrix");
        return;
    }
    Matrix4 matrix;
    if (!ExactMatrix(&args[1], &matrix)) {
        Code_RaiseErrorText("Illegal matrix");
        return;
    }
    GR_Matrix_Set(type, matrix);
}

void F_BuildIdentity(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    Graphics_ReturnMatrix(result, self, Matrix_Identity());
}

// Takes a translation in v[0..2], angles in degrees about x, y and z in v[3..5] and scales in
// v[6..8].
void F_Build(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 9) {
        Code_RaiseErrorText("Illegal argument count or type");
        return;
    }
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = Arg_GetFloat(args, i);
    const float cx = std::cos(v[3] * kDegreesToRadians), sx = std::sin(v[3] * kDegreesToRadians);
    const float cy = std::cos(v[4] * kDegreesToRadians), sy = std::sin(v[4] * kDegreesToRadians);
    const float cz = std::cos(v[5] * kDegreesToRadians), sz = std::sin(v[5] * kDegreesToRadians);
    const float xs = v[6], ys = v[7], zs = v[8];
    // For the row vectors of matrix_transform_vertex this rotates about y, then x, then z, then
    // scales, then translates. Each scale multiplies a whole output column, so it acts on the
    // rotated axes. With a z angle of 90, an x scale of 2 and an x translation of 10, the point
    // (0, 1, 0) turns to (1, 0, 0), stretches to (2, 0, 0) and lands on (12, 0, 0).
    const Matrix4 m{{(cz * cy + sx * sy * sz) * xs, (sx * sy * cz - sz * cy) * ys, cx * sy * zs, 0,
                     cx * sz * xs, cx * cz * ys, -sx * zs, 0, (sx * sz * cy - cz * sy) * xs,
                     (sz * sy + sx * cz * cy) * ys, cx * cy * zs, 0, v[0], v[1], v[2], 1}};
    Graphics_ReturnMatrix(result, self, m);
}

void F_BuildLookAt(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = Arg_GetFloat(args, i);
    Matrix4 m;
    // The nine numbers are three consecutive xyz triples, passed on in script order as pointers
    // into v.
    Matrix_BuildLookAt(&m, v, v + 3, v + 6);
    Graphics_ReturnMatrix(result, self, m);
}

void F_BuildOrtho(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float width = Arg_GetFloat(args, 0), height = Arg_GetFloat(args, 1), znear = Arg_GetFloat(args, 2),
                zfar = Arg_GetFloat(args, 3);
    Matrix4 m;
    Matrix_BuildOrtho(&m, width, height, znear, zfar);
    Graphics_ReturnMatrix(result, self, m);
}

void F_BuildPerspective(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float width = Arg_GetFloat(args, 0), height = Arg_GetFloat(args, 1), znear = Arg_GetFloat(args, 2),
                zfar = Arg_GetFloat(args, 3);
    // Only an exact zero is refused; negative sizes go through to the builder.
    if (width == 0.0f || height == 0.0f) {
        Code_RaiseErrorText("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix4 m;
    Matrix_BuildPerspective(&m, width, height, znear, zfar);
    Graphics_ReturnMatrix(result, self, m);
}

void F_BuildPerspectiveFov(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float fov = Arg_GetFloat(args, 0), aspect = Arg_GetFloat(args, 1), znear = Arg_GetFloat(args, 2),
                zfar = Arg_GetFloat(args, 3);
    if (fov == 0.0f || aspect == 0.0f) {
        Code_RaiseErrorText("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix4 m;
    // The builder gets the angle in radians, so the zero test above is made on the degrees the
    // script passed.
    Matrix_BuildPerspectiveFov(&m, fov * kDegreesToRadians, aspect, znear, zfar);
    Graphics_ReturnMatrix(result, self, m);
}

void F_Multiply(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 2) {
        Code_RaiseError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    // Both types are tested before either array is read, so a wrong type and a wrong length raise
    // different errors.
    if (!IsArray(&args[0]) || !IsArray(&args[1])) {
        Code_RaiseErrorText("Illegal argument type expected array");
        return;
    }
    Matrix4 a, b, product;
    if (!ExactMatrix(&args[0], &a) || !ExactMatrix(&args[1], &b)) {
        Code_RaiseErrorText("Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix_Multiply(&product, a, b);
    Graphics_ReturnMatrix(result, self, product);
}

void F_TransformVertex(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    if (!IsArray(&args[0])) {
        Code_RaiseErrorText("Illegal argument type");
        return;
    }
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), z = Arg_GetFloat(args, 3);
    Matrix4 matrix;
    if (!Graphics_ReadMatrix(&args[0], &matrix)) {
        Code_RaiseErrorText("Illegal matrix");
        return;
    }
    // The point is a row vector: output column c is x * m[c] + y * m[4 + c] + z * m[8 + c] plus
    // the translation in m[12 + c]. With m[12] = 5 and an otherwise identity matrix, x = 1 becomes
    // 6.
    const float* m = matrix.m;
    // Four arguments mean w = 1 and a result of three numbers. With w given, it scales the
    // translation, so w = 0 transforms a pure direction, and the fourth output is returned without
    // dividing by it.
    if (argc == 4) {
        const double out[3] = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                               x * m[2] + y * m[6] + z * m[10] + m[14]};
        Graphics_ReturnRealArray(result, self, out, 3);
        return;
    }
    const float w = Arg_GetFloat(args, 4);
    const double out[4] = {
        x * m[0] + y * m[4] + z * m[8] + w * m[12], x * m[1] + y * m[5] + z * m[9] + w * m[13],
        x * m[2] + y * m[6] + z * m[10] + w * m[14], x * m[3] + y * m[7] + z * m[11] + w * m[15]};
    Graphics_ReturnRealArray(result, self, out, 4);
}

void F_StackPush(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // At depth 49 a push still fits and fills entry 50; at depth 50 it is refused before anything
    // changes.
    if (g_depth >= kStackTop) {
        Code_RaiseErrorText("matrix_stack_push() - stack is full");
        return;
    }
    ++g_depth;
    // Without an argument the top is duplicated, so the script can change the copy and pop back to
    // the original.
    if (argc == 0) {
        g_stack[g_depth] = g_stack[g_depth - 1];
        return;
    }
    if (!IsArray(&args[0])) {
        Code_RaiseErrorText("matrix_stack_push() - argument must be matrix");
        return;
    }
    Matrix4 pushed;
    if (!ExactMatrix(&args[0], &pushed)) {
        Code_RaiseErrorText("matrix_stack_push() - matrix not valid");
        return;
    }
    // Converting the matrix may have run script code that moved the stack: the push applies at the depth
    // now current, and not at all when that code popped it to its bottom.
    if (g_depth == 0) return;
    // Stores the product with the entry below, not the bare argument, so each pushed matrix builds
    // on those under it. The operand order is that of matrix_multiply(pushed, previous top).
    Matrix_Multiply(&g_stack[g_depth], pushed, g_stack[g_depth - 1]);
}

void F_StackPop(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Popping at the bottom raises no error. It restores the identity, undoing a matrix_stack_set
    // made there.
    if (g_depth == 0) {
        g_stack[0] = Matrix_Identity();
        return;
    }
    --g_depth;
}

void F_StackSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 1 || !IsArray(&args[0])) {
        Code_RaiseErrorText("matrix_stack_set() - expects matrix");
        return;
    }
    Matrix4 matrix;
    if (!ExactMatrix(&args[0], &matrix)) {
        Code_RaiseErrorText("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the top outright, without multiplying by the entry below.
    g_stack[g_depth] = matrix;
}

void F_StackClear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    MatrixStack_Clear();
}

void F_StackTop(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    Graphics_ReturnMatrix(result, self, g_stack[g_depth]);
}

void F_StackIsEmpty(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Tests the depth alone: the answer is 1 even if matrix_stack_set has put another matrix in
    // the bottom entry.
    RValue_SetReal(result, g_depth == 0 ? 1 : 0);
}

} // namespace

void MatrixStack_Clear() {
    // Both steps are needed: resetting the depth alone would expose whatever matrix_stack_set last
    // left in entry 0.
    g_depth = 0;
    g_stack[0] = Matrix_Identity();
}

void Matrix_InitFunctions() {
    Function_Add("matrix_get", F_Get, 1);
    Function_Add("matrix_set", F_Set, 2);
    Function_Add("matrix_build_identity", F_BuildIdentity, 0);
    Function_Add("matrix_build", F_Build, 9);
    Function_Add("matrix_build_lookat", F_BuildLookAt, 9);
    Function_Add("matrix_build_projection_ortho", F_BuildOrtho, 4);
    Function_Add("matrix_build_projection_perspective", F_BuildPerspective, 4);
    Function_Add("matrix_build_projection_perspective_fov", F_BuildPerspectiveFov, 4);
    Function_Add("matrix_multiply", F_Multiply, 2);
    Function_Add("matrix_transform_vertex", F_TransformVertex, 4);
}

// The push is registered with a count of 0, yet its body also takes one matrix and tells the two
// forms apart by argc.
void MatrixStack_InitFunctions() {
    Function_Add("matrix_stack_push", F_StackPush, 0);
    Function_Add("matrix_stack_pop", F_StackPop, 0);
    Function_Add("matrix_stack_set", F_StackSet, 1);
    Function_Add("matrix_stack_clear", F_StackClear, 0);
    Function_Add("matrix_stack_top", F_StackTop, 0);
    Function_Add("matrix_stack_is_empty", F_StackIsEmpty, 0);
}
