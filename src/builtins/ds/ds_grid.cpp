/*
 * Holds a two-dimensional grid of RValue cells in one array, row after row, with cell (x, y) at x
 * + y * width. Region and Disk turn script coordinates into a clamped DsGridArea, which the
 * queries visit through Walk and the writes go through cell by cell. Before a collectable value is
 * stored the grid gets its proxy, and the stores run inside a GCOwnerScope on it. Multiplying can
 * run script code that resizes or destroys a grid, so CombineCell looks everything up again
 * afterwards and tells its callers when to stop.
 */
#include "builtins/ds/ds_grid.h"

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"
#include "base/numbers/random.h"
#include "builtins/arrays/array_support.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/gc/gc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

bool g_DSGridWarnings = true;

// Tests the cell's index against the circle, edge included: with centre (2, 2) and r = 1, cell (3,
// 2) gives 1 <= 1 and is in, while (3, 3) gives 2 and is out.
bool DsGridArea::Covers(int64_t x, int64_t y) const {
    if (!disk) return true;
    const double dx = static_cast<double>(x) - cx;
    const double dy = static_cast<double>(y) - cy;
    return dx * dx + dy * dy <= r * r;
}

CDS_Grid::CDS_Grid(int32_t newWidth, int32_t newHeight) {
    Resize(newWidth, newHeight);
}

CDS_Grid::~CDS_Grid() {
    Free();
}

namespace {

void ReleaseCells(RValue* cells, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        DS_RemoveValue(&cells[i]);
}

// Storage for width x height cells, all the number 0; null for a size without cells. *refused is set
// when the size has cells but they cannot be held, after the out-of-memory report (which may raise):
// past INT32_MAX cells the report is made here, as for a request the heap refused.
RValue* NewCells(int32_t width, int32_t height, bool* refused) {
    *refused = false;
    if (width < 1 || height < 1) return nullptr;
    // Multiplied in 64 bits, so that 50000 x 50000 gives 2500000000 and fails the test below
    // instead of wrapping to a size that passes.
    const int64_t count = int64_t{width} * height;
    if (count > INT32_MAX) {
        *refused = true;
        const auto most = static_cast<int64_t>(SIZE_MAX / sizeof(RValue));
        MemoryManager_ReportOutOfMemory(count > most ? SIZE_MAX
                                                     : static_cast<size_t>(count) * sizeof(RValue));
        return nullptr;
    }
    RValue* cells = nullptr;
    if (!DS_ResizeSlots(&cells, count)) {
        *refused = true;
        return nullptr;
    }
    // Gives the stores and releases that follow a valid value in each slot.
    std::memset(static_cast<void*>(cells), 0, sizeof(RValue) * static_cast<size_t>(count));
    return cells;
}

// Clamps a double to the index range [low, high] (NaN gives low); high may be below low.
int64_t ClampIndex(double x, int64_t low, int64_t high) {
    // Negated so that NaN, for which the comparison is false, also ends here; it would otherwise
    // reach the cast, which is undefined for it.
    if (!(x > static_cast<double>(low))) return low;
    if (x > static_cast<double>(high)) return high;
    return static_cast<int64_t>(x);
}

} // namespace

// Drops the old contents; ResizeWorker is the one that keeps them. The new cells are made first,
// so a refused size leaves the grid as it was and answers false. A width or height below 1 is not
// a refusal but gives a grid without cells.
bool CDS_Grid::Resize(int32_t newWidth, int32_t newHeight) {
    bool refused = false;
    RValue* fresh = NewCells(newWidth, newHeight, &refused);
    if (refused) return false;
    // Must come before width and height change, since the count has to match the old array.
    ReleaseCells(cells, CellCount());
    DS_ResizeSlots(&cells, 0);
    cells = fresh;
    width = newWidth;
    height = newHeight;
    return true;
}

// Keeps the cells that lie in both sizes at their coordinates; added cells are 0 and the ones cut
// off are released. A refused size changes nothing.
void CDS_Grid::ResizeWorker(int32_t newWidth, int32_t newHeight) {
    bool refused = false;
    RValue* grown = NewCells(newWidth, newHeight, &refused);
    if (refused) return;
    const int64_t keepWidth = cells != nullptr ? std::min(width, newWidth) : 0;
    const int64_t keepHeight = cells != nullptr ? std::min(height, newHeight) : 0;
    if (grown != nullptr && keepWidth > 0 && keepHeight > 0) {
        GCOwnerScope owner(proxy);
        // Copied cell by cell because the row length differs: going from 3 x 2 to 5 x 2, cell (1,
        // 1) moves from index 1 + 1 * 3 = 4 to 1 + 1 * 5 = 6.
        for (int64_t y = 0; y < keepHeight; ++y)
            for (int64_t x = 0; x < keepWidth; ++x)
                DS_StoreValue(&grown[x + y * newWidth], &cells[x + y * width]);
    }
    ReleaseCells(cells, CellCount());
    DS_ResizeSlots(&cells, 0);
    cells = grown;
    width = newWidth;
    height = newHeight;
}

void CDS_Grid::Free() {
    ReleaseCells(cells, CellCount());
    DS_ResizeSlots(&cells, 0);
    width = height = 0;
    DS_DetachProxy(&proxy);
}

void CDS_Grid::Assign(const CDS_Grid* source) {
    // Without this, Resize would release the very cells that are to be copied.
    if (source == this) return;
    // A source with a proxy may hold collectable values, so this grid gets one too, before the
    // owner scope is opened on it.
    if (proxy == nullptr && source->proxy != nullptr) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
    if (!Resize(source->width, source->height)) return;
    GCOwnerScope owner(proxy);
    for (int64_t i = 0; i < CellCount(); ++i)
        DS_StoreValue(&cells[i], &source->cells[i]);
}

// Serves as the bounds check as well: null means outside the grid or no cells. The 64-bit
// coordinates keep callers' sums from overflowing before the test.
RValue* CDS_Grid::Cell(int64_t x, int64_t y) const {
    if (cells == nullptr || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &cells[x + y * width];
}

void CDS_Grid::StoreCell(RValue* cell, const RValue* value) {
    DS_StoreHeld(cell, value, {&proxy, DS_KIND_GRID, this});
}

void CDS_Grid::Clear(const RValue* value) {
    if (DS_IsCollectable(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
    GCOwnerScope owner(proxy);
    for (int64_t i = 0; i < CellCount(); ++i)
        DS_StoreValue(&cells[i], value);
}

// The corners may come in either order and both are included. A region beside the grid ends up
// with its start past its end, so loops over it do nothing: at width 10, columns 12 to 15 become
// x0 = 12 and x1 = 9.
DsGridArea CDS_Grid::Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    DsGridArea area{};
    area.x0 = std::max<int64_t>(0, std::min(x1, x2));
    area.x1 = std::min<int64_t>(int64_t{width} - 1, std::max(x1, x2));
    area.y0 = std::max<int64_t>(0, std::min(y1, y2));
    area.y1 = std::min<int64_t>(int64_t{height} - 1, std::max(y1, y2));
    return area;
}

DsGridArea CDS_Grid::Disk(double cx, double cy, double r) const {
    DsGridArea area{};
    area.disk = true;
    area.cx = cx;
    area.cy = cy;
    area.r = r;
    // The box is rounded outwards and Covers removes the excess: cx = 2.5 with r = 1 gives columns
    // 1 to 4, of which 2 and 3 can pass. The limits differ so that a disk beside the grid gives an
    // empty range: x0 = width on the right, x1 = -1 on the left. NaN gives 0 to -1, also empty.
    area.x0 = ClampIndex(std::floor(cx - r), 0, width);
    area.x1 = ClampIndex(std::ceil(cx + r), -1, int64_t{width} - 1);
    area.y0 = ClampIndex(std::floor(cy - r), 0, height);
    area.y1 = ClampIndex(std::ceil(cy + r), -1, int64_t{height} - 1);
    return area;
}

// Goes down each column before the next, until visit returns false. The area must come from this
// grid at its present size, and visit must not resize the grid, because the cells are indexed
// without another bounds check.
template <typename F> void CDS_Grid::Walk(const DsGridArea& area, F visit) const {
    if (cells == nullptr) return;
    for (int64_t x = area.x0; x <= area.x1; ++x)
        for (int64_t y = area.y0; y <= area.y1; ++y)
            if (area.Covers(x, y) && !visit(x, y, &cells[x + y * width])) return;
}

// Combines value into one cell. False means that one of the grids is gone and the caller must stop
// without touching either; a cell outside the grid is skipped with true, so the walk goes on.
// Callers without a source grid pass null, and sourceId is then not used.
bool CDS_Grid::CombineCell(int32_t gridId, int32_t sourceId, const CDS_Grid* source, int32_t mode, int64_t x,
                           int64_t y, const RValue* value) {
    RValue* cell = Cell(x, y);
    if (cell == nullptr) return true;
    double product = 0;
    if (!DS_MultiplyByScript(mode, cell, value, &product)) {
        // hazards: no-script: a struct or method multiplied was read above; the rest need no script code.
        DS_CombineValues(mode, cell, value);
        return true;
    }
    // The valueOf may have resized or destroyed either grid: go on only while both are the grids of
    // their ids, with the cell found again.
    if (DS_GridTable.Get(gridId) != this || (source != nullptr && DS_GridTable.Get(sourceId) != source))
        return false;
    // If the grid has shrunk past this cell, the product is dropped.
    if (RValue* found = Cell(x, y)) DS_StoreNumber(found, product);
    return true;
}

void CDS_Grid::ApplyCell(int32_t gridId, int32_t mode, int32_t x, int32_t y, const RValue* value) {
    if (Cell(x, y) == nullptr) {
        ReleaseConsole().Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridId, x,
                                y, width, height);
        return;
    }
    if (DS_IsCollectable(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
    GCOwnerScope owner(proxy);
    CombineCell(gridId, -1, nullptr, mode, x, y, value);
}

void CDS_Grid::ApplyArea(int32_t gridId, int32_t mode, const DsGridArea& area, const RValue* value) {
    if (DS_IsCollectable(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
    GCOwnerScope owner(proxy);
    // Each cell is found again, since a multiply may run script code that resizes the grid.
    for (int64_t x = area.x0; x <= area.x1; ++x)
        for (int64_t y = area.y0; y <= area.y1; ++y)
            if (area.Covers(x, y) && !CombineCell(gridId, -1, nullptr, mode, x, y, value)) return;
}

// Combines a rectangle of source into this grid with its corner at (x, y), cutting off on both
// sides whatever falls outside. The source may be this same grid.
void CDS_Grid::ApplyGridRegion(int32_t gridId, int32_t mode, int32_t sourceId, const CDS_Grid* source, int32_t x1,
                               int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y) {
    if (cells == nullptr || source->cells == nullptr) return;
    int64_t sx0 = std::max<int64_t>(0, std::min(x1, x2));
    int64_t sx1 = std::min<int64_t>(int64_t{source->width} - 1, std::max(x1, x2));
    int64_t sy0 = std::max<int64_t>(0, std::min(y1, y2));
    int64_t sy1 = std::min<int64_t>(int64_t{source->height} - 1, std::max(y1, y2));
    const int64_t dx0 = std::max<int64_t>(0, x);
    const int64_t dy0 = std::max<int64_t>(0, y);
    // Cells that would land left of or above the grid are skipped in the source: with x = -2,
    // source columns 0 to 4 become 2 to 4 and land on 0 to 2.
    if (x < 0) sx0 -= x;
    if (y < 0) sy0 -= y;
    // Cuts the far side: at width 10 with dx0 = 8, source columns 0 to 4 reach 12, so sx1 becomes
    // 9 - 8 + 0 = 1 and columns 8 and 9 are written.
    if (dx0 + (sx1 - sx0) > int64_t{width} - 1) sx1 = int64_t{width} - 1 - dx0 + sx0;
    if (dy0 + (sy1 - sy0) > int64_t{height} - 1) sy1 = int64_t{height} - 1 - dy0 + sy0;
    if (sx0 > sx1 || sy0 > sy1) return;
    if (proxy == nullptr && source->proxy != nullptr) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
    GCOwnerScope owner(proxy);
    // Within one grid the walk runs away from the destination, so no cell is read after it was written.
    // Both cells are found again for each pair, since a multiply may run script code that resizes
    // either grid.
    const int64_t stepX = dx0 <= sx0 ? 1 : -1;
    const int64_t stepY = dy0 <= sy0 ? 1 : -1;
    // Tests both ends because the step may be negative: moving columns 0 to 3 to column 2 of the
    // same grid reads 3, 2, 1, 0.
    for (int64_t sx = stepX > 0 ? sx0 : sx1; sx >= sx0 && sx <= sx1; sx += stepX) {
        for (int64_t sy = stepY > 0 ? sy0 : sy1; sy >= sy0 && sy <= sy1; sy += stepY) {
            // The source still exists here, since CombineCell has answered true for the pairs
            // before; null means it has shrunk.
            const RValue* from = source->Cell(sx, sy);
            if (from != nullptr && !CombineCell(gridId, sourceId, source, mode, sx + dx0 - sx0, sy + dy0 - sy0, from))
                return;
        }
    }
}

// Finds the largest cell for sign 1 and the smallest for sign -1. An area without cells leaves
// result untouched.
void CDS_Grid::GetExtreme(RValue* result, const DsGridArea& area, int32_t sign, const char* name) const {
    const RValue* best = nullptr;
    bool mixed = false;
    Walk(area, [&](int64_t, int64_t, const RValue* cell) {
        if (best == nullptr) {
            best = cell;
            return true;
        }
        // Comparing with best alone finds every mix: best can change from string to number or back
        // only through a cell that sets the flag here.
        if ((RValue_GetKind(best) == RVK_STRING) != (RValue_GetKind(cell) == RVK_STRING)) mixed = true;
        // With sign 1, best 3 against cell 5 compares below 0 and 5 takes over. Equal cells do
        // not, so the first one visited stays.
        if (RValue_Compare(best, cell, g_DSPrecision, false) * sign < 0) best = cell;
        return true;
    });
    if (mixed && g_DSGridWarnings)
        ReleaseConsole().Output("Warning:: %s called on grid with mix of strings and numerical values\n",
                                name);
    if (best != nullptr) DS_StoreValue(result, best);
}

void CDS_Grid::GetMean(RValue* result, const DsGridArea& area) const {
    double sum = 0;
    int64_t count = 0;
    Walk(area, [&](int64_t, int64_t, const RValue* cell) {
        // Other kinds count neither in the sum nor in the divisor: 2, a string and 4 give 6 / 2 =
        // 3. Without numbers the mean is 0.
        if (RValue_GetKind(cell) == RVK_NUMBER) {
            sum += cell->val;
            ++count;
        }
        return true;
    });
    DS_RemoveValue(result);
    RValue_SetReal(result, count > 0 ? sum / static_cast<double>(count) : 0);
}

// Adds only cells of the number kind and converts none, unlike GetSum, so no script code runs
// here.
void CDS_Grid::GetDiskSum(RValue* result, const DsGridArea& area) const {
    double sum = 0;
    Walk(area, [&](int64_t, int64_t, const RValue* cell) {
        if (RValue_GetKind(cell) == RVK_NUMBER) sum += cell->val;
        return true;
    });
    DS_RemoveValue(result);
    RValue_SetReal(result, sum);
}

void CDS_Grid::GetSum(RValue* result, const DsGridArea& area) const {
    DS_RemoveValue(result);
    RValue_SetReal(result, 0);
    // A struct cell is read as a number through its valueOf, script code that may resize or destroy
    // this grid: with one in the region the cells are copied first, and the grid is not touched again.
    bool structs = false;
    Walk(area, [&](int64_t, int64_t, const RValue* cell) {
        // Stops at the first struct, so a later cell cannot set the flag back to false.
        structs = RValue_GetKind(cell) == RVK_OBJECT;
        return !structs;
    });
    double sum = 0;
    if (!structs) {
        Walk(area, [&](int64_t, int64_t, const RValue* cell) {
            sum += Arg_GetReal(cell, 0);
            return true;
        });
    } else {
        arrays::ValueList copies;
        Walk(area, [&](int64_t, int64_t, const RValue* cell) {
            copies.Add(cell);
            return true;
        });
        for (int32_t i = 0; i < copies.Count(); ++i)
            sum += Arg_GetReal(copies.At(i), 0);
    }
    result->val = sum;
}

// Finds the first match in Walk's column order: if (0, 3) and (1, 0) both match, the answer is (0,
// 3). Without a match x and y are both -1.
bool CDS_Grid::Search(const DsGridArea& area, const RValue* value, int64_t* x, int64_t* y) const {
    *x = *y = -1;
    Walk(area, [&](int64_t cellX, int64_t cellY, const RValue* cell) {
        if (RValue_Compare(cell, value, g_DSPrecision, false) != 0) return true;
        *x = cellX;
        *y = cellY;
        return false;
    });
    return *x >= 0;
}

// Orders whole rows by their value in one column. Row numbers are sorted first and the cells moved
// once afterwards, so the comparisons read an unchanged grid. A column outside the grid does
// nothing.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (cells == nullptr || column < 0 || column >= width) return;
    std::vector<int32_t> rows(static_cast<size_t>(height));
    std::iota(rows.begin(), rows.end(), 0);
    DS_MergeSort(rows.data(), height, [&](int32_t a, int32_t b) {
        return DS_CompareValues(&cells[column + int64_t{a} * width], &cells[column + int64_t{b} * width],
                                direction) < 0;
    });
    const size_t rowBytes = sizeof(RValue) * static_cast<size_t>(width);
    // Rows are overwritten while later ones still need their old contents: if rows is {1, 2, 0},
    // row 0 is replaced first, yet row 2 is filled from it. As rows is a permutation, each value
    // ends up in exactly one row and the bytes can be moved without storing or releasing values.
    std::vector<RValue> scratch(cells, cells + CellCount());
    for (int32_t j = 0; j < height; ++j)
        if (rows[static_cast<size_t>(j)] != j)
            std::memcpy(
                static_cast<void*>(&cells[int64_t{j} * width]),
                &scratch[static_cast<size_t>(rows[static_cast<size_t>(j)]) * static_cast<size_t>(width)],
                rowBytes);
}

void CDS_Grid::Shuffle() {
    if (cells == nullptr) return;
    // Eight random swaps for each cell, 48 for a 3 x 2 grid. The four draws come before the
    // same-cell test, so their number depends only on the grid's size.
    const int64_t swaps = 8 * CellCount();
    for (int64_t i = 0; i < swaps; ++i) {
        const int64_t x1 = Random_IRandom(width);
        const int64_t x2 = Random_IRandom(width);
        const int64_t y1 = Random_IRandom(height);
        const int64_t y2 = Random_IRandom(height);
        if (x1 == x2 && y1 == y2) continue;
        RValue* a = &cells[x1 + y1 * width];
        RValue* b = &cells[x2 + y2 * width];
        RValue held = *a;
        // held now has the value, so a is blanked to keep the store into it from releasing that
        // value; held gives it up at the end, after b has been stored.
        RValue_SetUndefined(a);
        StoreCell(a, b);
        StoreCell(b, &held);
        DS_RemoveValue(&held);
    }
}

// Answers the new grid's id, or -1 if the size is refused. The grid starts empty because a
// constructor cannot report a refusal, while Resize can.
int32_t DS_CreateGrid(int32_t width, int32_t height) {
    auto grid = std::make_unique<CDS_Grid>(0, 0);
    if (!grid->Resize(width, height)) return -1;
    const int32_t id = DS_GridTable.Add(grid.get());
    // The table owns the grid only once it has given an id; with a negative one the unique_ptr
    // still deletes it.
    if (id >= 0) grid.release();
    return id;
}
