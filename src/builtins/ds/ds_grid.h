// CDS_Grid: the two-dimensional container behind ds_grid ids, width x height cells stored row by row
// (cell (x, y) is element x + y * width).
//
// A grid whose width or height is below 1 has no cells but keeps the size it was given; every walk
// of such a grid covers nothing. A size whose cell count does not fit the storage is refused: the
// grid is left without cells and of size 0 x 0.
//
// Rectangles are given by two corners in any order and clamped to the grid; a disk of centre (cx, cy)
// and radius r covers the cells within its clamped bounding box whose squared distance from the
// centre is at most r * r. Every walk visits columns from left to right and, within a column, cells
// from top to bottom: that order decides which cell a search finds and which of equal extremes wins.
// Values are held as counted copies (ds_value.h), comparisons use the ds precision. Main thread only.
#pragma once

#include <cstdint>

class DS_GCProxy;
struct RValue;

// Whether the grid extremes warn about strings mixed with numbers: on until release mode is turned
// on (DS_UseReleaseGridAccessors).
extern bool g_DSGridWarnings;

// The clamped cells of a rectangle or disk, walked column by column.
struct DsGridArea {
    int64_t x0, x1, y0, y1; // inclusive; empty when x0 > x1 or y0 > y1
    bool disk;
    double cx, cy, r;

    bool Covers(int64_t x, int64_t y) const;
};

class CDS_Grid {
  public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell and gives the grid the new size with every cell the number 0; false, with
    // the grid as it was, when the size is refused (memory included).
    bool Resize(int32_t newWidth, int32_t newHeight);
    // The same keeping the cells that lie inside both sizes; a refused size changes nothing.
    void ResizeWorker(int32_t newWidth, int32_t newHeight);
    // Releases every cell, frees them, size 0 x 0, detaches the proxy.
    void Free();
    // Makes this grid a copy of source; a copy onto itself changes nothing.
    void Assign(const CDS_Grid* source);
    // Every cell becomes a copy of value.
    void Clear(const RValue* value);

    // The cell at (x, y), or null outside the grid.
    RValue* Cell(int64_t x, int64_t y) const;
    // cell := value, with the proxy as the current owner when the value is collectable.
    void StoreCell(RValue* cell, const RValue* value);

    // DS_CombineValues (mode 1 set, 2 add, 3 multiply) on one cell; outside the grid nothing is
    // written and the release console gets "Grid %d, index out of bounds writing [%d,%d] - size is
    // [%d,%d]\n" with gridId.
    void ApplyCell(int32_t gridId, int32_t mode, int32_t x, int32_t y, const RValue* value);
    // DS_CombineValues on every cell of a region or disk of the grid of gridId (this one).
    void ApplyArea(int32_t gridId, int32_t mode, const DsGridArea& area, const RValue* value);
    // Combines the clamped region (x1, y1)-(x2, y2) of source (the grid of sourceId) into this grid (of
    // gridId) with its top-left corner at (x, y); source may be this grid (the walk then never reads a
    // cell it has already written).
    //
    // A multiply of a struct cell runs its valueOf, script code that may resize or destroy either
    // grid: the three stop at once when a grid is no longer the one of its id, and find every cell
    // again after such a call. this may be gone when they return.
    void ApplyGridRegion(int32_t gridId, int32_t mode, int32_t sourceId, const CDS_Grid* source, int32_t x1,
                         int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y);

    DsGridArea Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    DsGridArea Disk(double cx, double cy, double r) const;

    // *result := a copy of the area's largest / smallest cell (the earliest of equals); untouched for
    // an empty area. name is the built-in named by the mixed-kinds warning.
    void GetExtreme(RValue* result, const DsGridArea& area, int32_t sign, const char* name) const;
    // *result := the mean of the area's unmarked number cells (0 for none).
    void GetMean(RValue* result, const DsGridArea& area) const;
    // *result := the sum of the disk's unmarked number cells (0 for none).
    void GetDiskSum(RValue* result, const DsGridArea& area) const;
    // *result := the sum of the region's cells, each read as a number argument is (a cell that cannot
    // be raises that reader's error).
    void GetSum(RValue* result, const DsGridArea& area) const;
    // The first cell of the area that compares equal to value: whether there is one, its x, its y
    // (-1 when none).
    bool Search(const DsGridArea& area, const RValue* value, int64_t* x, int64_t* y) const;

    // Sorts the rows by the cells of one column (+1 ascending, -1 descending); a column outside the
    // grid changes nothing.
    void Sort(int32_t column, int32_t direction);
    // 8 x width x height swaps of two cells drawn with the engine's random generator.
    void Shuffle();

    // The text form (version 603): a new memory-manager text the caller frees.
    char* WriteString() const;
    // Refills the grid from a text of versions 601 to 603 (legacy: every value read as its string);
    // false, with the grid untouched, for another version or a text refused by the reader.
    bool ReadString(const char* text, bool legacy);

    // The number of cells the grid holds.
    int64_t CellCount() const { return cells != nullptr ? int64_t{width} * height : 0; }

    RValue* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    DS_GCProxy* proxy = nullptr;

  private:
    template <typename F> void Walk(const DsGridArea& area, F visit) const;
    // Combines cell (x, y) of this grid with value; false, touching nothing more, when a multiply's
    // valueOf left this grid (or source, when given) no longer the grid of its id.
    bool CombineCell(int32_t gridId, int32_t sourceId, const CDS_Grid* source, int32_t mode, int64_t x, int64_t y,
                     const RValue* value);
};

// The grid table's entry for native callers: a new grid of width x height cells in a free grid id; -1,
// with no grid made, when its cells cannot be had (past INT32_MAX cells too), after the out-of-memory
// report, which raises in a game.
int32_t DS_CreateGrid(int32_t width, int32_t height);
