/*
 * Gives scripts access to paths by id: reading, editing, creating, copying and deleting them. Most
 * built-ins read their trailing arguments into locals and pass a small lambda to AnswerOrMinusOne
 * or EditPath, which converts argument 0, finds the path and runs the lambda only if there is one.
 * Argument 0 is therefore converted last in those functions, directly before the lookup, and no
 * conversion can run script code between finding a path and using it. The built-ins that raise
 * errors for a missing path do their own checks instead.
 */
#include "instance/builtins/path_builtins.h"

#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// Call this after all other arguments have been read, because the pointer may not outlive a later
// conversion. It is null when no path has the id.
CPath* ArgPath(RValue* args) {
    return Path_Find(Arg_GetInt32(args, 0));
}

// A getter of the path: the value read from it, or -1 for a missing path.
template <typename Read> void AnswerOrMinusOne(RValue* result, RValue* args, Read read) {
    const CPath* path = ArgPath(args);
    // The -1.0 makes the whole expression a double, so the same template serves int and float
    // readers: a precision of 4 is answered as 4.0. The lambda runs before this call returns, so
    // it may capture locals freely.
    RValue_ReplaceWithReal(result, path != nullptr ? read(*path) : -1.0);
}

// An edit of the path; nothing for a missing path.
template <typename Edit> void EditPath(RValue* args, Edit edit) {
    // The lambda takes a reference and so needs no null test of its own.
    if (CPath* path = ArgPath(args)) edit(*path);
}

void F_PathExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithBool(result, ArgPath(args) != nullptr);
}

// Hands the id straight to Path_GetName and so also gets the text for a missing path from there.
void F_PathGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetString(result, Path_GetName(Arg_GetInt32(args, 0)));
}

void F_PathGetLength(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The stored length is read as it stands; nothing is measured again here.
    AnswerOrMinusOne(result, args, [](const CPath& path) { return path.length; });
}

void F_PathGetKind(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    AnswerOrMinusOne(result, args, [](const CPath& path) { return path.kind; });
}

void F_PathGetClosed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CPath* path = ArgPath(args);
    // Does not use AnswerOrMinusOne because the answer is a boolean. A missing path and an open
    // one both give false.
    RValue_ReplaceWithBool(result, path != nullptr && path->closed);
}

void F_PathGetPrecision(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    AnswerOrMinusOne(result, args, [](const CPath& path) { return path.precision; });
}

void F_PathGetNumber(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Counts the control points, the ones that path_get_point_x and its siblings address by
    // number.
    AnswerOrMinusOne(result, args, [](const CPath& path) { return path.PointCount(); });
}

// A field of control point n (argument 1).
template <float PathPoint::*Field>
void F_PathGetPointField(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Read ahead of the path, which AnswerOrMinusOne looks up afterwards.
    const int32_t n = Arg_GetInt32(args, 1);
    // Field is a pointer to member fixed at compile time, so one template serves x, y and speed.
    // Each call fetches the whole point and picks one float from it.
    AnswerOrMinusOne(result, args, [n](const CPath& path) { return path.GetPoint(n).*Field; });
}

// A field of the point at position t (argument 1).
template <float PathPoint::*Field>
void F_PathGetPositionField(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // A float position along the path, in contrast to the integer point number taken by
    // F_PathGetPointField.
    const float t = Arg_GetFloat(args, 1);
    AnswerOrMinusOne(result, args, [t](const CPath& path) { return path.GetPosition(t).*Field; });
}

void F_PathSetKind(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t kind = Arg_GetInt32(args, 1);
    // Goes through the path's own method instead of writing the kind field that the getter reads;
    // closed and precision are set in the same way.
    EditPath(args, [kind](CPath& path) { path.SetKind(kind); });
}

void F_PathSetClosed(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const bool closed = Arg_GetBool(args, 1);
    EditPath(args, [closed](CPath& path) { path.SetClosed(closed); });
}

void F_PathSetPrecision(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t precision = Arg_GetInt32(args, 1);
    EditPath(args, [precision](CPath& path) { path.SetPrecision(precision); });
}

// Reads no arguments; the value of Path_Add is answered as a real.
void F_PathAdd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, Path_Add());
}

void F_PathDuplicate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    // The check comes first so that a missing source raises an error and answers 0 without
    // Path_Duplicate being called.
    if (!Path_Exists(id)) {
        Code_RaiseError("Trying to duplicate non-existing path.");
        RValue_ReplaceWithReal(result, 0);
        return;
    }
    RValue_ReplaceWithReal(result, Path_Duplicate(id));
}

void F_PathAssign(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The destination comes first and the source second, so the path named by argument 0 is the
    // one being assigned to.
    const int32_t destination = Arg_GetInt32(args, 0), source = Arg_GetInt32(args, 1);
    // No lookup is done here: Path_Assign reports failure with false, which gives one common
    // message whatever the cause and is also the answer.
    const bool assigned = Path_Assign(destination, source);
    if (!assigned) Code_RaiseError("Error assigning a path.");
    RValue_ReplaceWithBool(result, assigned);
}

void F_PathAppend(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Both ids are read first: reading a struct argument runs script code, which may delete a path.
    const int32_t target = Arg_GetInt32(args, 0), from = Arg_GetInt32(args, 1);
    // The target is checked before the source, so when both are missing the script gets the
    // message about the target.
    CPath* path = Path_Find(target);
    if (path == nullptr) {
        Code_RaiseError("Appending to non-existing path.");
        return;
    }
    // A lookup converts no argument, so the target pointer found above still holds. When both ids
    // are equal, source and path are the same object and Append works on its own points.
    const CPath* source = Path_Find(from);
    if (source == nullptr) {
        Code_RaiseError("Appending a non-existing path.");
        return;
    }
    path->Append(source);
}

void F_PathDelete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Path_Delete itself tells whether there was a path to delete, so no separate lookup is
    // needed.
    if (!Path_Delete(Arg_GetInt32(args, 0))) {
        Code_RaiseError("Trying to delete non-existing path.");
        RValue_ReplaceWithBool(result, false);
        return;
    }
    RValue_ReplaceWithBool(result, true);
}

void F_PathAddPoint(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), speed = Arg_GetFloat(args, 3);
    // The values are captured by copy and the path arrives as the lambda's parameter; the edits
    // below follow the same pattern.
    EditPath(args, [=](CPath& path) { path.AddPoint(x, y, speed); });
}

void F_PathInsertPoint(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The point number sits directly after the path id and moves the coordinates and speed to
    // arguments 2 to 4, one further than in F_PathAddPoint.
    const int32_t n = Arg_GetInt32(args, 1);
    const float x = Arg_GetFloat(args, 2), y = Arg_GetFloat(args, 3), speed = Arg_GetFloat(args, 4);
    EditPath(args, [=](CPath& path) { path.InsertPoint(n, x, y, speed); });
}

// Takes its arguments in the same layout as F_PathInsertPoint, so n again comes before the new
// values.
void F_PathChangePoint(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 1);
    const float x = Arg_GetFloat(args, 2), y = Arg_GetFloat(args, 3), speed = Arg_GetFloat(args, 4);
    EditPath(args, [=](CPath& path) { path.ChangePoint(n, x, y, speed); });
}

void F_PathDeletePoint(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 1);
    EditPath(args, [n](CPath& path) { path.DeletePoint(n); });
}

// An edit without arguments of its own.
template <void (CPath::*Edit)()>
void F_PathEdit(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The parentheses around path.*Edit are required, since a call binds tighter than .* does.
    // Edit is a template argument, so the lambda has nothing to capture.
    EditPath(args, [](CPath& path) { (path.*Edit)(); });
}

void F_PathRotate(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The angle is passed on as converted, without any change of unit.
    const float angle = Arg_GetFloat(args, 1);
    EditPath(args, [angle](CPath& path) { path.Rotate(angle); });
}

// path_rescale and path_shift: an edit with two numbers.
template <void (CPath::*Edit)(float, float)>
void F_PathEditTwo(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Both numbers are passed on in script order; what they do depends on the method given as
    // Edit.
    const float a = Arg_GetFloat(args, 1), b = Arg_GetFloat(args, 2);
    EditPath(args, [a, b](CPath& path) { (path.*Edit)(a, b); });
}

} // namespace

// Each count includes the path id: path_insert_point takes the id and four more values and is
// registered with 5. A function that starts to read a further argument needs its count raised here
// too.
void Path_InitFunctions() {
    Function_Add("path_exists", F_PathExists, 1);
    Function_Add("path_get_name", F_PathGetName, 1);
    Function_Add("path_get_length", F_PathGetLength, 1);
    Function_Add("path_get_kind", F_PathGetKind, 1);
    Function_Add("path_get_closed", F_PathGetClosed, 1);
    Function_Add("path_get_precision", F_PathGetPrecision, 1);
    Function_Add("path_get_number", F_PathGetNumber, 1);
    // These three take a point number, while the three after them take a position; the names
    // differ only by the word point.
    Function_Add("path_get_point_x", F_PathGetPointField<&PathPoint::x>, 2);
    Function_Add("path_get_point_y", F_PathGetPointField<&PathPoint::y>, 2);
    Function_Add("path_get_point_speed", F_PathGetPointField<&PathPoint::speed>, 2);
    Function_Add("path_get_x", F_PathGetPositionField<&PathPoint::x>, 2);
    Function_Add("path_get_y", F_PathGetPositionField<&PathPoint::y>, 2);
    Function_Add("path_get_speed", F_PathGetPositionField<&PathPoint::speed>, 2);
    Function_Add("path_set_kind", F_PathSetKind, 2);
    Function_Add("path_set_closed", F_PathSetClosed, 2);
    Function_Add("path_set_precision", F_PathSetPrecision, 2);
    Function_Add("path_add", F_PathAdd, 0);
    Function_Add("path_duplicate", F_PathDuplicate, 1);
    Function_Add("path_assign", F_PathAssign, 2);
    Function_Add("path_append", F_PathAppend, 2);
    Function_Add("path_delete", F_PathDelete, 1);
    Function_Add("path_add_point", F_PathAddPoint, 4);
    Function_Add("path_insert_point", F_PathInsertPoint, 5);
    Function_Add("path_change_point", F_PathChangePoint, 5);
    Function_Add("path_delete_point", F_PathDeletePoint, 2);
    // Four edits that need nothing but the path share one template, each with its own method as
    // the parameter.
    Function_Add("path_clear_points", F_PathEdit<&CPath::Clear>, 1);
    Function_Add("path_reverse", F_PathEdit<&CPath::Reverse>, 1);
    Function_Add("path_mirror", F_PathEdit<&CPath::Mirror>, 1);
    Function_Add("path_flip", F_PathEdit<&CPath::Flip>, 1);
    Function_Add("path_rotate", F_PathRotate, 2);
    Function_Add("path_rescale", F_PathEditTwo<&CPath::Rescale>, 3);
    Function_Add("path_shift", F_PathEditTwo<&CPath::Shift>, 3);
}
