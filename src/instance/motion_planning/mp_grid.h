// Motion-planning grids: rectangles of cells over the room, each free (0) or blocked (-1), searched
// breadth-first for a path between two room positions.
//
// Cells are stored column by column (cell (h, v) at h * rows + v). During a search positive values are
// distances from the start cell; every search sets them back to 0 before it returns. Grid ids are
// slots of the grid table; a new grid takes the first empty slot. Every core does nothing (answers -1
// or false) for an id that names no grid, and the cell operations ignore cells outside the grid.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

class CGrid {
  public:
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    bool Contains(int32_t h, int32_t v) const { return h >= 0 && h < columns && v >= 0 && v < rows; }
    int32_t& Cell(int32_t h, int32_t v) { return cells[static_cast<size_t>(h) * rows + v]; }
    // The value of a cell, -1 outside the grid.
    int32_t Get(int32_t h, int32_t v) const;
    // Fills the clamped cells between the room positions (corners in either order) with value.
    void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Blocks the cells that the instance's box covers; precise (or a rotated-rectangle sprite without
    // a mask) blocks only those whose area the instance's shape meets.
    void AddInstance(CInstance* instance, bool precise);
    // Breadth-first search from the start to the goal (room positions); on success the path becomes
    // straight and open, running from the start through the centres of the cells passed to the goal.
    bool FindPath(CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal, bool diagonal);

    int32_t left, top;
    int32_t columns, rows;
    int32_t cellWidth, cellHeight;
    std::vector<int32_t> cells;
    // Adds of instances in progress; a grid destroyed meanwhile has left the table and goes after them.
    int32_t inUse = 0;
    bool destroyed = false;
};

// A new grid with every cell free; -1 (and no grid) for columns or rows below 1, a cell count beyond
// 32 bits, a cell size of 0, or cells that memory cannot hold (with a console line).
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                      int32_t cellHeight);
CGrid* MPGrid_Get(int32_t id);
void MPGrid_Destroy(int32_t id);
// Live grids, with the highest live id (-1 when none) and the table's length.
int32_t MPGrid_Count(int32_t* highest, int32_t* length);
void MPGrid_ClearAll(int32_t id);
void MPGrid_SetCellBlocked(int32_t id, int32_t h, int32_t v);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddInstances(int32_t id, CInstance* instance, bool precise);
bool MPGrid_Path(int32_t id, CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                 bool diagonal);
// Every cell as a filled rectangle, red (0x0000FF) when blocked, green (0x008000) when free.
void MPGrid_DrawCells(int32_t id);
// Copies the cells into a data-structure grid of the same size as numbers. Raises "Invalid source or
// destination grid" when either id names no grid, and "Error, grid sizes do not match
// (mp_grid_to_ds_grid) " when the sizes differ.
void MPGrid_ToDSGrid(int32_t id, int32_t dsGridId);
// The number of grids, with the highest id in use (-1 when none).
int32_t MPGrid_CountActive(int32_t* highest);
// Deletes every grid (shut-down).
void MPGrid_FreeAll();
