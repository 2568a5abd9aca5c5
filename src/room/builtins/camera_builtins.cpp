/*
 * Implements the script functions for cameras and views and registers them by name. Functions that
 * take a camera first, camera_set_default aside, go through ArgCamera or ArgCameraAfter, which set
 * the result to -1, check the argument count and look the camera up by its id. Setters change the
 * camera's fields and mark it dirty where its matrices depend on them; the matrix getters rebuild
 * before they read. View functions hold no logic of their own and forward to the built-in view
 * variables. Camera pointers are not kept across argument conversion, since script code may run
 * there.
 */
#include "room/builtins/camera_builtins.h"

#include "gfx/surface/surface_stack.h"
#include "room/builtins/builtin_results.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"

namespace {

using Args = RValue*;

// The result starts as -1; false (after "<name>() - wrong number of arguments") for another count.
bool Prologue(RValue* result, const char* name, int32_t argc, int32_t expected) {
    // Set before any check, so each early return leaves -1 as the answer. Setters write nothing
    // further and therefore answer -1 on success too.
    RValue_ReplaceWithReal(result, -1);
    if (argc == expected) return true;
    Code_RaiseError("%s() - wrong number of arguments", name);
    return false;
}

// The camera of argument 0 after the prologue, or null.
CCamera* ArgCamera(RValue* result, const char* name, int32_t argc, Args args, int32_t expected) {
    // Null has two causes: a wrong count, which has raised an error, and an id without a camera,
    // which passes silently. Callers simply return in both cases.
    if (!Prologue(result, name, argc, expected)) return nullptr;
    return CCameraManager::GetCamera(Arg_GetInt32(args, 0));
}

// A setter's camera after its values are read: the camera of argument 0 must be there first (with none
// nothing is read), and is looked up again after read (converting a struct argument runs script code,
// which may destroy it). Null when it is missing either time.
template <typename Read>
CCamera* ArgCameraAfter(RValue* result, const char* name, int32_t argc, Args args, int32_t expected, Read&& read) {
    const CCamera* camera = ArgCamera(result, name, argc, args, expected);
    if (!camera) return nullptr;
    // The id is copied out because the pointer may no longer be valid once read has run; only the
    // id is used to find the camera again.
    const int32_t id = camera->GetID();
    read();
    return CCameraManager::GetCamera(id);
}

void SetMatrixResult(RValue* result, const Matrix4& matrix) {
    double numbers[16];
    // Floats are widened to double, which is exact, because the array helper takes doubles. Item i
    // of the script array is m[i].
    for (int i = 0; i < 16; ++i)
        numbers[i] = matrix.m[i];
    Room_SetNumberArray(result, numbers, 16);
}

// The projection as drawing sees it: flipped vertically while a surface is the render target.
Matrix4 ProjectionForTarget(const CCamera& camera) {
    // Works on a copy, so the camera keeps its own projection. The loop negates elements 1, 5, 9
    // and 13, the second of each group of four, unless the sign of the render target is -1.
    Matrix4 projection = camera.GetProjMat();
    if (GR_Surface_RenderTargetYSign() != -1)
        for (int row = 0; row < 4; ++row)
            projection.m[4 * row + 1] = -projection.m[4 * row + 1];
    return projection;
}

void F_CameraCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args) {
    RValue_ReplaceWithReal(result, -1);
    // Checked before NewCamera is called, so a wrong call creates nothing.
    if (argc != 0) {
        Code_RaiseError("camera_create() - doesn't take any arguments");
        return;
    }
    RValue_ReplaceWithReal(result, CCameraManager::NewCamera()->GetID());
}

void F_CameraCreateView(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    // Four is only the minimum. The optional arguments go by position, so a later one can be given
    // only together with those before it. A call with six sets angle and target and leaves both
    // speeds at -1 and both borders at 0.
    if (argc < 4) {
        Code_RaiseError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    // The arguments first: converting a struct runs script code, which may destroy cameras.
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const float width = Arg_GetFloat(args, 2), height = Arg_GetFloat(args, 3);
    const float angle = argc > 4 ? Arg_GetFloat(args, 4) : 0;
    const int32_t target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
    const float speedX = argc > 6 ? Arg_GetFloat(args, 6) : -1, speedY = argc > 7 ? Arg_GetFloat(args, 7) : -1;
    const float borderX = argc > 8 ? Arg_GetFloat(args, 8) : 0, borderY = argc > 9 ? Arg_GetFloat(args, 9) : 0;
    CCamera* camera = CCameraManager::NewCamera();
    RValue_ReplaceWithReal(result, camera->GetID());
    camera->viewX = x;
    camera->viewY = y;
    camera->viewWidth = width;
    camera->viewHeight = height;
    camera->angle = angle;
    camera->target = target;
    camera->speedX = speedX;
    camera->speedY = speedY;
    camera->borderX = borderX;
    camera->borderY = borderY;
    // The fields are written directly, without the dirty flag, so the matrices are rebuilt here to
    // match them.
    camera->RebuildMatrices();
}

void F_CameraDestroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // Destroying goes by id, and the pointer is not used afterwards.
    if (CCamera* camera = ArgCamera(result, "camera_destroy", argc, args, 1))
        CCameraManager::DestroyCamera(camera->GetID());
}

void F_CameraApply(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CCamera* camera = ArgCamera(result, "camera_apply", argc, args, 1)) camera->Begin();
}

// Arguments are ignored and no count is checked; -1 is the answer while no camera is active.
void F_CameraGetActive(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args) {
    const CCamera* active = CCameraManager::GetActive();
    RValue_ReplaceWithReal(result, active ? active->GetID() : -1);
}

void F_CameraGetDefault(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args) {
    // The default is held as an id, not a pointer, so it can name a camera that is gone; the
    // lookup turns that case into -1.
    const CCamera* camera = CCameraManager::GetCamera(g_DefaultCameraID);
    RValue_ReplaceWithReal(result, camera ? camera->GetID() : -1);
}

void F_CameraSetDefault(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (argc < 1) return;
    // Only an existing camera can become the default; for an unknown id the old default stays. The
    // result is not touched, and a missing argument raises no error.
    if (const CCamera* camera = CCameraManager::GetCamera(Arg_GetInt32(args, 0)))
        g_DefaultCameraID = camera->GetID();
}

// The matrix setters: an array of 16 numbers, row by row.
void SetMatrix(RValue* result, int32_t argc, Args args, const char* name,
               void (CCamera::*set)(const Matrix4&)) {
    CCamera* camera = ArgCamera(result, name, argc, args, 2);
    if (!camera) return;
    // A value of another kind is treated like an array value with a null pointer, and both raise
    // the same error.
    RefDynamicArrayOfRValue* array = RValue_GetKind(&args[1]) == RVK_ARRAY ? args[1].arr : nullptr;
    if (!array) {
        Code_RaiseError("%s() - array invalid (has it been created properly?)", name);
        return;
    }
    if (RefArray_GetLength(array) != 16) {
        Code_RaiseError("%s() - must be 16 entries in array", name);
        return;
    }
    // Converting a struct entry runs script code, which may shrink the array or destroy the camera: each
    // entry is read while the array still holds it, and the camera is found again after.
    const int32_t id = camera->GetID();
    // Arg_GetFloat expects an argument list and an index, so each item is passed as a list of one
    // with index 0. Entries that vanish during the loop count as 0: if the array shrinks to 10
    // items, the last six elements are 0.
    Matrix4 matrix;
    for (int32_t i = 0; i < 16; ++i)
        matrix.m[i] = i < RefArray_GetLength(array) ? Arg_GetFloat(RefArray_GetItem(array, i), 0) : 0;
    camera = CCameraManager::GetCamera(id);
    if (!camera) return;
    // A pending rebuild is done now, ahead of the new matrix, so that the rebuild does not come
    // after it and work from the fields again.
    camera->RebuildIfDirty();
    (camera->*set)(matrix);
}

// The view and projection setters differ only in the member function they pass; checks and
// conversion are shared in SetMatrix.
void F_CameraSetViewMat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetMatrix(result, argc, args, "camera_set_view_mat", &CCamera::SetViewMat);
}

void F_CameraSetProjMat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetMatrix(result, argc, args, "camera_set_proj_mat", &CCamera::SetProjMat);
}

void F_CameraGetViewMat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    CCamera* camera = ArgCamera(result, "camera_get_view_mat", argc, args, 1);
    if (!camera) return;
    // camera_set_view_pos and its like only mark the camera dirty, so without this the answer
    // could be a matrix from before the last change.
    camera->RebuildIfDirty();
    SetMatrixResult(result, camera->GetViewMat());
}

void F_CameraGetProjMat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    CCamera* camera = ArgCamera(result, "camera_get_proj_mat", argc, args, 1);
    if (!camera) return;
    camera->RebuildIfDirty();
    // The answer depends on the current render target as well as on the camera: the same camera
    // can give opposite signs in elements 1, 5, 9 and 13.
    SetMatrixResult(result, ProjectionForTarget(*camera));
}

void SetScript(RValue* result, int32_t argc, Args args, const char* name,
               void (CCamera::*set)(const RValue*, const char*)) {
    // The script value is handed over unconverted, so no script code runs between lookup and use
    // here, and one lookup is enough. The name goes along as the second parameter of the member
    // function.
    if (CCamera* camera = ArgCamera(result, name, argc, args, 2)) (camera->*set)(&args[1], name);
}

void F_CameraSetUpdateScript(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetScript(result, argc, args, "camera_set_update_script", &CCamera::SetUpdateScript);
}

void F_CameraSetBeginScript(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetScript(result, argc, args, "camera_set_begin_script", &CCamera::SetBeginScript);
}

void F_CameraSetEndScript(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetScript(result, argc, args, "camera_set_end_script", &CCamera::SetEndScript);
}

// The member pointer selects which of the three scripts is copied out; with no camera the result
// stays at -1.
void GetScript(RValue* result, int32_t argc, Args args, const char* name, RValue CCamera::*script) {
    if (const CCamera* camera = ArgCamera(result, name, argc, args, 1))
        RValue_Copy(result, &(camera->*script));
}

void F_CameraGetUpdateScript(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    GetScript(result, argc, args, "camera_get_update_script", &CCamera::updateScript);
}

void F_CameraGetBeginScript(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    GetScript(result, argc, args, "camera_get_begin_script", &CCamera::beginScript);
}

void F_CameraGetEndScript(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    GetScript(result, argc, args, "camera_get_end_script", &CCamera::endScript);
}

// A setter of two float fields (x and y of a pair), marking the camera dirty when asked.
void SetPair(RValue* result, int32_t argc, Args args, const char* name, float CCamera::*first,
             float CCamera::*second, bool dirty) {
    float a = 0, b = 0;
    // The values are read inside the callback, so they are converted only once the camera is known
    // to exist, and both are read before the second lookup. Neither field changes if the camera
    // has gone by then.
    CCamera* camera = ArgCameraAfter(result, name, argc, args, 3, [&] {
        a = Arg_GetFloat(args, 1);
        b = Arg_GetFloat(args, 2);
    });
    if (!camera) return;
    camera->*first = a;
    camera->*second = b;
    // Only marks the camera; the rebuild waits for the next RebuildIfDirty. Setting position and
    // then size this way needs one rebuild, not two.
    if (dirty) camera->dirty = 1;
}

void F_CameraSetViewPos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // Position, like size below, is an input of the matrices, hence the true.
    SetPair(result, argc, args, "camera_set_view_pos", &CCamera::viewX, &CCamera::viewY, true);
}

void F_CameraSetViewSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetPair(result, argc, args, "camera_set_view_size", &CCamera::viewWidth, &CCamera::viewHeight, true);
}

void F_CameraSetViewSpeed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // Speed and border are stored without asking for a rebuild, so a matrix set by the script is
    // not put in question by them.
    SetPair(result, argc, args, "camera_set_view_speed", &CCamera::speedX, &CCamera::speedY, false);
}

void F_CameraSetViewBorder(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetPair(result, argc, args, "camera_set_view_border", &CCamera::borderX, &CCamera::borderY, false);
}

void F_CameraSetViewAngle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    float angle = 0;
    // The same pattern as SetPair with a single value: the count is 2, the camera and the angle.
    CCamera* camera = ArgCameraAfter(result, "camera_set_view_angle", argc, args, 2, [&] { angle = Arg_GetFloat(args, 1); });
    if (!camera) return;
    camera->angle = angle;
    camera->dirty = 1;
}

void F_CameraSetViewTarget(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // The starting -1 is never stored: the field is written only after the callback has replaced
    // it. No rebuild is asked for, since the target is just recorded here.
    int32_t target = -1;
    if (CCamera* camera =
            ArgCameraAfter(result, "camera_set_view_target", argc, args, 2, [&] { target = Arg_GetInt32(args, 1); }))
        camera->target = target;
}

void GetField(RValue* result, int32_t argc, Args args, const char* name, float CCamera::*field) {
    // Reads the stored field and not a matrix, so a dirty camera needs no rebuild first.
    if (const CCamera* camera = ArgCamera(result, name, argc, args, 1))
        RValue_ReplaceWithReal(result, camera->*field);
}

// Defines a complete built-in for one float field. The script name is passed in as well because
// GetField needs it for the error about the argument count.
#define CAMERA_FIELD_GETTER(function, name, field)                                                           \
    void function(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {                   \
        GetField(result, argc, args, name, &CCamera::field);                                                 \
    }

// The setters take these fields in pairs, but each one is read by a function of its own.
CAMERA_FIELD_GETTER(F_CameraGetViewX, "camera_get_view_x", viewX)
CAMERA_FIELD_GETTER(F_CameraGetViewY, "camera_get_view_y", viewY)
CAMERA_FIELD_GETTER(F_CameraGetViewWidth, "camera_get_view_width", viewWidth)
CAMERA_FIELD_GETTER(F_CameraGetViewHeight, "camera_get_view_height", viewHeight)
CAMERA_FIELD_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", speedX)
CAMERA_FIELD_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", speedY)
CAMERA_FIELD_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", borderX)
CAMERA_FIELD_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", borderY)
CAMERA_FIELD_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", angle)

#undef CAMERA_FIELD_GETTER

void F_CameraGetViewTarget(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    const CCamera* camera = ArgCamera(result, "camera_get_view_target", argc, args, 1);
    if (!camera) return;
    // An id of 0 or more is answered as an instance reference, a negative one as a plain number:
    // target 100004 gives a reference, -1 gives the number -1.
    if (camera->target >= 0)
        Room_SetInstanceRef(result, camera->target);
    else
        RValue_ReplaceWithReal(result, camera->target);
}

// --- views ---

// The view built-ins read and write the current room's views through the view variables (view_xport
// and the others), so both answer alike: index 8 or more, or negative, is view 0, values are taken to
// the nearest integer, and without a room reads answer what the variable answers. With fewer arguments
// than they read they do nothing.
void GetView(RValue* result, int32_t argc, Args args, const char* variable) {
    // Looked up by name on each call; a negative id means that no such variable is registered.
    // Unlike the camera functions, the result is not set to -1 first, so it keeps its value when
    // nothing is read.
    const int32_t id = Variable_BuiltIn_Find(variable);
    if (argc < 1 || id < 0) return;
    // A temporary receives whatever the variable holds, and only its number goes into the result.
    // It is freed on both paths, whether or not the read succeeded.
    RValue value{};
    if (Variable_GetBuiltIn(nullptr, id, Arg_GetInt32(args, 0), &value))
        RValue_ReplaceWithReal(result, RValue_ToReal(&value));
    RValue_Free(&value);
}

void SetView(QXObjectBase* self, int32_t argc, Args args, const char* variable) {
    const int32_t id = Variable_BuiltIn_Find(variable);
    // A variable registered without a setter is read-only, so the write is skipped instead of
    // calling a null pointer.
    if (argc < 2 || id < 0 || !g_BuiltinVariables[id].setter) return;
    RValue value{};
    // The value is reduced to a plain number first, and the view index is converted after it; both
    // conversions are over before the setter runs. The setter is called straight from the table
    // and does its own rounding and choice of view.
    RValue_SetReal(&value, Arg_GetReal(args, 1));
    g_BuiltinVariables[id].setter(self, Arg_GetInt32(args, 0), &value);
}

// Makes a getter and a setter from one variable name, so the two cannot end up on different
// variables. The setter passes on the calling object, while GetView reads with none.
#define VIEW_ACCESSORS(getter, setter, variable)                                                             \
    void getter(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {                     \
        GetView(result, argc, args, variable);                                                               \
    }                                                                                                        \
    void setter(RValue*, QXObjectBase* self, QXObjectBase*, int32_t argc, Args args) {                       \
        SetView(self, argc, args, variable);                                                                 \
    }

// The pairs differ only in the variable named; a new view property needs a line here and its two
// registrations below.
VIEW_ACCESSORS(F_ViewGetCamera, F_ViewSetCamera, "view_camera")
VIEW_ACCESSORS(F_ViewGetVisible, F_ViewSetVisible, "view_visible")
VIEW_ACCESSORS(F_ViewGetXPort, F_ViewSetXPort, "view_xport")
VIEW_ACCESSORS(F_ViewGetYPort, F_ViewSetYPort, "view_yport")
VIEW_ACCESSORS(F_ViewGetWPort, F_ViewSetWPort, "view_wport")
VIEW_ACCESSORS(F_ViewGetHPort, F_ViewSetHPort, "view_hport")
VIEW_ACCESSORS(F_ViewGetSurfaceId, F_ViewSetSurfaceId, "view_surface_id")

#undef VIEW_ACCESSORS

} // namespace

// The number after each function is its argument count. For functions that use ArgCamera it must
// agree with the count they check themselves, and the names given here are repeated in their error
// messages.
void Camera_InitFunctions() {
    Function_Add("camera_create", F_CameraCreate, 0);
    // Registered with 4, the fewest arguments accepted; the function reads up to ten.
    Function_Add("camera_create_view", F_CameraCreateView, 4);
    Function_Add("camera_destroy", F_CameraDestroy, 1);
    Function_Add("camera_apply", F_CameraApply, 1);
    Function_Add("camera_get_active", F_CameraGetActive, 0);
    Function_Add("camera_get_default", F_CameraGetDefault, 0);
    Function_Add("camera_set_default", F_CameraSetDefault, 1);
    Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2);
    Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2);
    Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1);
    Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1);
    Function_Add("camera_set_update_script", F_CameraSetUpdateScript, 2);
    Function_Add("camera_set_begin_script", F_CameraSetBeginScript, 2);
    Function_Add("camera_set_end_script", F_CameraSetEndScript, 2);
    Function_Add("camera_get_update_script", F_CameraGetUpdateScript, 1);
    Function_Add("camera_get_begin_script", F_CameraGetBeginScript, 1);
    Function_Add("camera_get_end_script", F_CameraGetEndScript, 1);
    Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3);
    Function_Add("camera_set_view_size", F_CameraSetViewSize, 3);
    Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3);
    Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3);
    Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2);
    Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2);
    Function_Add("camera_get_view_x", F_CameraGetViewX, 1);
    Function_Add("camera_get_view_y", F_CameraGetViewY, 1);
    Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1);
    Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1);
    Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1);
    Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1);
    Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1);
    Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1);
    Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1);
    Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1);
    // These find their variables when they are called and not here, so the view variables need not
    // be registered before this runs.
    Function_Add("view_get_camera", F_ViewGetCamera, 1);
    Function_Add("view_get_visible", F_ViewGetVisible, 1);
    Function_Add("view_get_xport", F_ViewGetXPort, 1);
    Function_Add("view_get_yport", F_ViewGetYPort, 1);
    Function_Add("view_get_wport", F_ViewGetWPort, 1);
    Function_Add("view_get_hport", F_ViewGetHPort, 1);
    Function_Add("view_get_surface_id", F_ViewGetSurfaceId, 1);
    // Two arguments, the view index and the value; with fewer, SetView returns without doing
    // anything or raising an error.
    Function_Add("view_set_camera", F_ViewSetCamera, 2);
    Function_Add("view_set_visible", F_ViewSetVisible, 2);
    Function_Add("view_set_xport", F_ViewSetXPort, 2);
    Function_Add("view_set_yport", F_ViewSetYPort, 2);
    Function_Add("view_set_wport", F_ViewSetWPort, 2);
    Function_Add("view_set_hport", F_ViewSetHPort, 2);
    Function_Add("view_set_surface_id", F_ViewSetSurfaceId, 2);
}
