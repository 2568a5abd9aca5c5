/*
 * Script-callable wrappers over the motion planners and the planning grids. Each wrapper converts
 * its arguments into typed locals, checks what it needs, passes the values to a core function and,
 * where there is an answer, writes it to result. Built-ins with the same argument layout share one
 * template, whose parameter picks the core function or the form at compile time. Grids travel as
 * plain ids, and so do paths except in F_GridPath, which hands on the pointer. The wrappers keep
 * no state between calls.
 */
#include "instance/builtins/mp_builtins.h"

#include "instance/builtins/builtin_support.h"
#include "instance/commands/target_iterator.h"
#include "instance/instances/instance.h"
#include "instance/motion_planning/motion_planner.h"
#include "instance/motion_planning/mp_grid.h"
#include "instance/path/path_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// Stands in for an object id in the forms that name none; checkAll then decides which instances
// count.
constexpr int32_t kTargetAll = -3;

// The path of that id; null, after raising the path error, when it is not a path. The built-ins read
// every argument before they look for it (a struct's conversion runs script code, which may delete it);
// the planners find it again by its id.
CPath* RequirePath(int32_t id) {
    CPath* path = Path_Find(id);
    // The callers test the returned pointer as well, so they do not rely on the raise alone to
    // stop the built-in.
    if (path == nullptr) Code_RaiseError("Trying to assign to a non-existing path.");
    return path;
}

// mp_linear_step and mp_potential_step (goal, step size, check all) and their object forms (goal, step
// size, object; every instance of the object counts). Every argument is read, also for a struct self.
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool WithObject>
void F_PlannerStep(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    // These three positions are common to both forms; only argument 3 changes its meaning.
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), stepSize = Arg_GetFloat(args, 2);
    const int32_t object = WithObject ? Arg_GetInt32(args, 3) : kTargetAll;
    // The || stops before Arg_GetBool in the object form, so argument 3 is converted once, either
    // as an id or as a truth value. With last argument 7 the object form passes object 7 and
    // checkAll true; with last argument false the plain form passes -3 and false.
    const bool checkAll = WithObject || Arg_GetBool(args, 3);
    CInstance* instance = Builtin_SelfInstance(self);
    // Without an instance there is nothing to move, and result keeps the value it came in with.
    if (instance == nullptr) return;
    RValue_ReplaceWithBool(result, Step(instance, x, y, stepSize, object, checkAll));
}

// Same scheme as F_PlannerStep, but the path id comes first and shifts the rest by one, so the
// argument with two meanings is number 4.
template <bool WithObject>
void F_LinearPath(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t path = Arg_GetInt32(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), stepSize = Arg_GetFloat(args, 3);
    const int32_t object = WithObject ? Arg_GetInt32(args, 4) : kTargetAll;
    const bool checkAll = WithObject || Arg_GetBool(args, 4);
    // The path is checked before self is looked at, so a bad id raises its error even when self is
    // not an instance. Only the existence is kept, because the planner takes the id.
    const bool found = RequirePath(path) != nullptr;
    CInstance* instance = Builtin_SelfInstance(self);
    if (!found || instance == nullptr) return;
    RValue_ReplaceWithBool(result, Motion_LinearPath(instance, path, x, y, stepSize, object, checkAll));
}

// Like F_LinearPath with one more number, factor, at position 4. That moves the object or
// check-all argument to position 5 and makes six arguments in all.
template <bool WithObject>
void F_PotentialPath(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t path = Arg_GetInt32(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), stepSize = Arg_GetFloat(args, 3);
    const float factor = Arg_GetFloat(args, 4);
    const int32_t object = WithObject ? Arg_GetInt32(args, 5) : kTargetAll;
    const bool checkAll = WithObject || Arg_GetBool(args, 5);
    const bool found = RequirePath(path) != nullptr;
    CInstance* instance = Builtin_SelfInstance(self);
    if (!found || instance == nullptr) return;
    RValue_ReplaceWithBool(result,
                           Motion_PotentialPath(instance, path, x, y, stepSize, factor, object, checkAll));
}

// Neither self nor result is used: the four settings go on in one call that carries no instance,
// so nothing here ties them to the caller.
void F_PotentialSettings(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float maxRotation = Arg_GetFloat(args, 0), rotateStep = Arg_GetFloat(args, 1),
                ahead = Arg_GetFloat(args, 2);
    const bool onSpot = Arg_GetBool(args, 3);
    Motion_PotentialSettings(maxRotation, rotateStep, ahead, onSpot);
}

// The cell counts come before the cell sizes: 0, 0, 20, 15, 32, 32 asks for 20 by 15 cells of 32
// by 32, an area of 640 by 480 from the origin. The value returned by MPGrid_Create is answered as
// a real.
void F_GridCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t left = Arg_GetInt32(args, 0), top = Arg_GetInt32(args, 1), hcells = Arg_GetInt32(args, 2),
                  vcells = Arg_GetInt32(args, 3), cellWidth = Arg_GetInt32(args, 4),
                  cellHeight = Arg_GetInt32(args, 5);
    RValue_ReplaceWithReal(result, MPGrid_Create(left, top, hcells, vcells, cellWidth, cellHeight));
}

// The cores that take only the grid id.
template <void (*Core)(int32_t)>
void F_GridById(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Core(Arg_GetInt32(args, 0));
}

// The cores of one cell (grid, h, v).
template <void (*Core)(int32_t, int32_t, int32_t)>
void F_GridCell(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Separate declarations fix the conversion order from left to right. Written directly as
    // arguments of Core, the conversions would run in an order that C++ leaves unspecified, which
    // matters when one of them runs script code.
    const int32_t grid = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
    Core(grid, h, v);
}

// The cores of a rectangle (grid, x1, y1, x2, y2).
template <void (*Core)(int32_t, int32_t, int32_t, int32_t, int32_t)>
void F_GridRectangle(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The corners are passed in the order given; they are not sorted here.
    const int32_t grid = Arg_GetInt32(args, 0), x1 = Arg_GetInt32(args, 1), y1 = Arg_GetInt32(args, 2),
                  x2 = Arg_GetInt32(args, 3), y2 = Arg_GetInt32(args, 4);
    Core(grid, x1, y1, x2, y2);
}

// Kept apart from F_GridCell because this core returns a value that has to reach result.
void F_GridGetCell(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t grid = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
    RValue_ReplaceWithReal(result, MPGrid_GetCell(grid, h, v));
}

// The target is resolved against self and other by the iterator, so one call may add several
// instances. If nothing matches, the loop body does not run and the grid is not touched.
void F_GridAddInstances(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const int32_t grid = Arg_GetInt32(args, 0), target = Arg_GetInt32(args, 1);
    const bool precise = Arg_GetBool(args, 2);
    TargetIterator iterator;
    iterator.Init(target, self, other, false);
    // Advance runs after the body, so the iterator moves on only once the current entry has been
    // dealt with.
    for (QXObjectBase* entry; (entry = iterator.Get()) != nullptr; iterator.Advance()) {
        CInstance* instance = Builtin_SelfInstance(entry);
        // Entries that are not instances give null here, and instances that are no longer live are
        // skipped, so neither kind marks the grid.
        if (instance != nullptr && instance->IsLive()) MPGrid_AddInstances(grid, instance, precise);
    }
}

void F_GridPath(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Start and goal are converted to integers here, while the step and path planners above take
    // floats.
    const int32_t grid = Arg_GetInt32(args, 0), pathId = Arg_GetInt32(args, 1), xStart = Arg_GetInt32(args, 2),
                  yStart = Arg_GetInt32(args, 3), xGoal = Arg_GetInt32(args, 4), yGoal = Arg_GetInt32(args, 5);
    const bool diagonal = Arg_GetBool(args, 6);
    // MPGrid_Path receives this pointer itself, not the id, so the lookup has to stay behind the
    // last conversion: script code run by a later one could delete the path and leave the pointer
    // dangling.
    CPath* path = RequirePath(pathId);
    if (path == nullptr) return;
    RValue_ReplaceWithBool(result, path != nullptr && MPGrid_Path(grid, path, xStart, yStart, xGoal, yGoal, diagonal));
}

void F_GridToDSGrid(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Tested before args is touched, so a call with the wrong count converts nothing.
    if (argc != 2) {
        Code_RaiseError("mp_grid_to_ds_grid() - wrong number of arguments");
        return;
    }
    const int32_t grid = Arg_GetInt32(args, 0), dsGrid = Arg_GetInt32(args, 1);
    MPGrid_ToDSGrid(grid, dsGrid);
}

} // namespace

// The number after each function is its argument count and has to agree with the highest index the
// function reads: F_PotentialPath reads arguments 0 to 5 and is registered with 6.
void MotionPlanning_InitFunctions() {
    Function_Add("mp_linear_step", F_PlannerStep<Motion_LinearStep, false>, 4);
    Function_Add("mp_linear_path", F_LinearPath<false>, 5);
    // The object form has the same count as the plain one, since the object takes the place of the
    // check-all argument.
    Function_Add("mp_linear_step_object", F_PlannerStep<Motion_LinearStep, true>, 4);
    Function_Add("mp_linear_path_object", F_LinearPath<true>, 5);
    Function_Add("mp_potential_settings", F_PotentialSettings, 4);
    Function_Add("mp_potential_step", F_PlannerStep<Motion_PotentialStep, false>, 4);
    Function_Add("mp_potential_path", F_PotentialPath<false>, 6);
    Function_Add("mp_potential_step_object", F_PlannerStep<Motion_PotentialStep, true>, 4);
    Function_Add("mp_potential_path_object", F_PotentialPath<true>, 6);
    Function_Add("mp_grid_create", F_GridCreate, 6);
    Function_Add("mp_grid_destroy", F_GridById<MPGrid_Destroy>, 1);
    Function_Add("mp_grid_clear_all", F_GridById<MPGrid_ClearAll>, 1);
    Function_Add("mp_grid_clear_cell", F_GridCell<MPGrid_ClearCell>, 3);
    Function_Add("mp_grid_clear_rectangle", F_GridRectangle<MPGrid_ClearRectangle>, 5);
    Function_Add("mp_grid_add_cell", F_GridCell<MPGrid_SetCellBlocked>, 3);
    Function_Add("mp_grid_get_cell", F_GridGetCell, 3);
    Function_Add("mp_grid_add_rectangle", F_GridRectangle<MPGrid_AddRectangle>, 5);
    Function_Add("mp_grid_add_instances", F_GridAddInstances, 3);
    Function_Add("mp_grid_path", F_GridPath, 7);
    Function_Add("mp_grid_draw", F_GridById<MPGrid_DrawCells>, 1);
    Function_Add("mp_grid_to_ds_grid", F_GridToDSGrid, 2);
}
