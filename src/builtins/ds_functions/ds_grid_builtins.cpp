// The ds_grid built-ins that make, size and copy grids and read and write single cells, and the swap
// between the validating and the fast forms of ds_grid_get and ds_grid_set. Main thread only, no lock.
#include "builtins/ds_functions/ds_grid_builtins.h"

#include "base/console/console.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_value.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "builtins/ds_functions/ds_families.h"
#include "runtime/registries/code_function.h"

namespace {

using Grids = DsBuiltins<CDS_Grid, DS_GridTable>;

void Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    DS_ReturnNumber(result, DS_CreateGrid(width, height));
}

void Resize(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t width = Arg_GetInt32(args, 1);
    const int32_t height = Arg_GetInt32(args, 2);
    if (CDS_Grid* grid = Grids::Live(args)) grid->ResizeWorker(width, height);
}

void Width(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_ReturnNumber(result, 0);
    if (const CDS_Grid* grid = Grids::Live(args)) result->val = grid->width;
}

void Height(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_ReturnNumber(result, 0);
    if (const CDS_Grid* grid = Grids::Live(args)) result->val = grid->height;
}

void Clear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Grid* grid = Grids::Live(args)) grid->Clear(&args[1]);
}

// The cell (x, y) of the grid of args[0], and that grid; a null cell, after the id error or the
// release-console line for a cell outside the grid, when there is none. The quiet form makes neither.
RValue* CellOf(RValue* args, bool quiet, CDS_Grid** grid) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    *grid = quiet ? DS_GridTable.Get(id) : DS_Live(DS_GridTable, id);
    if (*grid == nullptr) return nullptr;
    RValue* cell = (*grid)->Cell(x, y);
    if (cell == nullptr && !quiet)
        ReleaseConsole().Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y,
                                (*grid)->width, (*grid)->height);
    return cell;
}

// cell (x, y) := args[3], with the grid's proxy as the current owner; *previous, when given, receives
// the cell's old value first. False when there is no such cell.
bool StoreInCell(RValue* args, bool quiet, RValue* previous) {
    CDS_Grid* grid = nullptr;
    RValue* cell = CellOf(args, quiet, &grid);
    if (cell == nullptr) return false;
    if (previous != nullptr) DS_ReturnCopy(previous, cell);
    grid->StoreCell(cell, &args[3]);
    return true;
}

// A copy of the cell; undefined for a cell outside the grid.
void ReadCell(RValue* result, RValue* args, bool quiet) {
    CDS_Grid* grid = nullptr;
    DS_ReturnSlot(result, CellOf(args, quiet, &grid));
}

void Set(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    StoreInCell(args, false, nullptr);
}

void SetPre(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (StoreInCell(args, false, nullptr)) DS_ReturnCopy(result, &args[3]);
}

void SetPost(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    StoreInCell(args, false, result);
}

void Get(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    ReadCell(result, args, false);
}

// ds_grid_add / ds_grid_multiply (grid, x, y, value).
template <int32_t mode> void ApplyCell(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    if (CDS_Grid* grid = DS_Live(DS_GridTable, id)) grid->ApplyCell(id, mode, x, y, &args[3]);
}

void Shuffle(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Grid* grid = Grids::Live(args)) grid->Shuffle();
}

// ds_grid_sort(grid, column, ascending).
void Sort(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t column = Arg_GetInt32(args, 1);
    const bool ascending = Arg_GetBool(args, 2);
    if (CDS_Grid* grid = Grids::Live(args)) grid->Sort(column, ascending ? 1 : -1);
}

} // namespace

void DS_GridGetFast(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    ReadCell(result, args, true);
}

void DS_GridSetFast(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    StoreInCell(args, true, nullptr);
}

void DS_UseReleaseGridAccessors(uint8_t validate) {
    Function_Replace("ds_grid_set", validate != 0 ? Set : DS_GridSetFast);
    Function_Replace("ds_grid_get", validate != 0 ? Get : DS_GridGetFast);
    g_DSGridWarnings = validate != 0;
}

void DS_AddGridFunctions() {
    Function_Add("ds_grid_create", Create, 2);
    Function_Add("ds_grid_destroy", Grids::Destroy, 1);
    Function_Add("ds_grid_copy", Grids::Copy, 2);
    Function_Add("ds_grid_resize", Resize, 3);
    Function_Add("ds_grid_width", Width, 1);
    Function_Add("ds_grid_height", Height, 1);
    Function_Add("ds_grid_clear", Clear, 2);
    Function_Add("ds_grid_set", Set, 4);
    Function_Add("ds_grid_set_pre", SetPre, 4);
    Function_Add("ds_grid_set_post", SetPost, 4);
    Function_Add("ds_grid_add", ApplyCell<2>, 4);
    Function_Add("ds_grid_multiply", ApplyCell<3>, 4);
    DS_AddGridAreaFunctions();
    Function_Add("ds_grid_get", Get, 3);
    DS_AddGridStatisticFunctions();
    Function_Add("ds_grid_shuffle", Shuffle, 1);
    Function_Add("ds_grid_write", Grids::Write, 1);
    Function_Add("ds_grid_read", Grids::Read, 2);
    Function_Add("ds_grid_sort", Sort, 3);
}
