// The ds_grid built-ins over rectangles and disks: combining a value or another grid's region into
// them, their statistics and their searches. Every argument is converted before the grid id is tested.
#include "builtins/ds/ds_grid.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "builtins/ds_functions/ds_grid_builtins.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

// (grid, x1, y1, x2, y2, ...): the grid and its clamped region; *id, when given, the grid's id.
CDS_Grid* RegionOf(RValue* args, DsGridArea* area, int32_t* id = nullptr) {
    const int32_t gridId = Arg_GetInt32(args, 0);
    const int32_t x1 = Arg_GetInt32(args, 1);
    const int32_t y1 = Arg_GetInt32(args, 2);
    const int32_t x2 = Arg_GetInt32(args, 3);
    const int32_t y2 = Arg_GetInt32(args, 4);
    // Looked up only after the conversions: a struct argument's valueOf is script code and could
    // destroy the grid, leaving an earlier pointer dangling.
    CDS_Grid* grid = DS_Live(DS_GridTable, gridId);
    // A dead id leaves *area unwritten, so callers test the returned grid before they use the
    // area.
    if (grid != nullptr) *area = grid->Region(x1, y1, x2, y2);
    if (id != nullptr) *id = gridId;
    return grid;
}

// (grid, xm, ym, r, ...): the grid and its clamped disk; *id, when given, the grid's id.
CDS_Grid* DiskOf(RValue* args, DsGridArea* area, int32_t* id = nullptr) {
    const int32_t gridId = Arg_GetInt32(args, 0);
    // Centre and radius stay real numbers, so their fractions reach Disk, while RegionOf reads its
    // corners as int32.
    const double cx = Arg_GetReal(args, 1);
    const double cy = Arg_GetReal(args, 2);
    const double r = Arg_GetReal(args, 3);
    CDS_Grid* grid = DS_Live(DS_GridTable, gridId);
    if (grid != nullptr) *area = grid->Disk(cx, cy, r);
    if (id != nullptr) *id = gridId;
    return grid;
}

// Mode 1 sets, 2 adds and 3 multiplies, the numbering of DS_CombineValues. The value is handed on
// unconverted, so a string reaches the grid as a string. It follows the shape's arguments: args[5]
// after the grid and four corners, args[4] after the grid, centre and radius.
template <int32_t mode, bool disk>
void ApplyArea(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DsGridArea area;
    int32_t id = -1;
    if (CDS_Grid* grid = disk ? DiskOf(args, &area, &id) : RegionOf(args, &area, &id))
        grid->ApplyArea(id, mode, area, &args[disk ? 4 : 5]);
}

// (grid, source grid, x1, y1, x2, y2, xpos, ypos): both grids must be live.
template <int32_t mode> void ApplyGridRegion(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Holds the arguments in order: 0 the destination grid, 1 the source grid, 2 to 5 the
    // rectangle, 6 and 7 the position. All eight are converted before either lookup, and the
    // coordinates are passed on unclamped.
    int32_t number[8];
    for (int i = 0; i < 8; ++i)
        number[i] = Arg_GetInt32(args, i);
    CDS_Grid* grid = DS_Live(DS_GridTable, number[0]);
    if (grid == nullptr) return;
    // The two ids may be equal, and then source and grid are the same object.
    if (const CDS_Grid* source = DS_Live(DS_GridTable, number[1]))
        grid->ApplyGridRegion(number[0], mode, number[1], source, number[2], number[3], number[4], number[5],
                              number[6], number[7]);
}

// A sign of 1 asks for the maximum, -1 for the minimum.
template <int32_t sign, bool disk>
void Extreme(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DsGridArea area;
    const CDS_Grid* grid = disk ? DiskOf(args, &area) : RegionOf(args, &area);
    // DS_Live has already raised the error, and result stays as it was.
    if (grid == nullptr) return;
    const char* name = sign > 0 ? "ds_grid_get_max" : disk ? "ds_grid_get_disk_min" : "ds_grid_get_min";
    grid->GetExtreme(result, area, sign, name);
}

void Sum(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DsGridArea area;
    if (const CDS_Grid* grid = RegionOf(args, &area)) grid->GetSum(result, area);
}

// Region and disk sums call different grid methods, so they are two functions instead of one
// template over the shape, as Mean is.
void DiskSum(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DsGridArea area;
    if (const CDS_Grid* grid = DiskOf(args, &area)) grid->GetDiskSum(result, area);
}

template <bool disk> void Mean(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DsGridArea area;
    if (const CDS_Grid* grid = disk ? DiskOf(args, &area) : RegionOf(args, &area))
        grid->GetMean(result, area);
}

enum Answer { EXISTS, X, Y };

// (grid, area..., value): whether a cell equals the value (1 or 0), or the first such cell's x or y (-1).
template <Answer answer, bool disk>
void Search(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DsGridArea area;
    const CDS_Grid* grid = disk ? DiskOf(args, &area) : RegionOf(args, &area);
    if (grid == nullptr) return;
    // Preset to -1, the x and y answers when no cell matches.
    int64_t x = -1, y = -1;
    const bool found = grid->Search(area, &args[disk ? 4 : 5], &x, &y);
    // With the first match at (3, 5), EXISTS answers 1, X answers 3 and Y answers 5.
    DS_ReturnNumber(result, answer == EXISTS ? (found ? 1 : 0) : static_cast<double>(answer == X ? x : y));
}

} // namespace

// Registration order fixes the ids, so a row inserted or moved here shifts others. The counts are
// grid, four corners and value (6), or grid, centre, radius and value (5).
void DS_AddGridAreaFunctions() {
    Function_Add("ds_grid_set_region", ApplyArea<1, false>, 6);
    Function_Add("ds_grid_add_region", ApplyArea<2, false>, 6);
    Function_Add("ds_grid_multiply_region", ApplyArea<3, false>, 6);
    Function_Add("ds_grid_set_disk", ApplyArea<1, true>, 5);
    Function_Add("ds_grid_add_disk", ApplyArea<2, true>, 5);
    Function_Add("ds_grid_multiply_disk", ApplyArea<3, true>, 5);
    Function_Add("ds_grid_set_grid_region", ApplyGridRegion<1>, 8);
    Function_Add("ds_grid_add_grid_region", ApplyGridRegion<2>, 8);
    Function_Add("ds_grid_multiply_grid_region", ApplyGridRegion<3>, 8);
}

// The statistics take no value, so a region needs 5 arguments and a disk 4; the searches take one
// again, making 6 and 5.
void DS_AddGridStatisticFunctions() {
    Function_Add("ds_grid_get_sum", Sum, 5);
    Function_Add("ds_grid_get_max", Extreme<1, false>, 5);
    Function_Add("ds_grid_get_min", Extreme<-1, false>, 5);
    Function_Add("ds_grid_get_mean", Mean<false>, 5);
    Function_Add("ds_grid_get_disk_sum", DiskSum, 4);
    Function_Add("ds_grid_get_disk_max", Extreme<1, true>, 4);
    Function_Add("ds_grid_get_disk_min", Extreme<-1, true>, 4);
    Function_Add("ds_grid_get_disk_mean", Mean<true>, 4);
    Function_Add("ds_grid_value_exists", Search<EXISTS, false>, 6);
    Function_Add("ds_grid_value_x", Search<X, false>, 6);
    Function_Add("ds_grid_value_y", Search<Y, false>, 6);
    Function_Add("ds_grid_value_disk_exists", Search<EXISTS, true>, 5);
    Function_Add("ds_grid_value_disk_x", Search<X, true>, 5);
    Function_Add("ds_grid_value_disk_y", Search<Y, true>, 5);
}
