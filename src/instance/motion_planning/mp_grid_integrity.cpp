/*
 * Walks every slot of the grid table and reports each grid whose size, cell values or destruction
 * state breaks the rules that hold between searches and adds of instances. It changes no grid, and
 * one grid can give several reports.
 */
#include "instance/motion_planning/mp_grid_integrity.h"

#include "base/integrity/integrity_check.h"
#include "instance/motion_planning/mp_grid.h"

void MPGrid_CheckIntegrity(IntegrityReport& report) {
    int32_t highest = -1, length = 0;
    MPGrid_Count(&highest, &length);
    for (int32_t id = 0; id < length; ++id) {
        const CGrid* grid = MPGrid_Get(id);
        if (grid == nullptr) continue;
        if (grid->columns < 1 || grid->rows < 1 || grid->cellWidth == 0 || grid->cellHeight == 0)
            report.Broken(id, "the grid has %d x %d cells of %d x %d", grid->columns, grid->rows, grid->cellWidth,
                          grid->cellHeight);
        // Counts below 1 are taken as 0 here, since a negative one would turn into a huge size_t.
        const size_t expected = static_cast<size_t>(grid->columns > 0 ? grid->columns : 0) *
                                static_cast<size_t>(grid->rows > 0 ? grid->rows : 0);
        if (grid->cells.size() != expected)
            report.Broken(id, "the grid of %d x %d holds %zu cells", grid->columns, grid->rows, grid->cells.size());
        // Counted first, so that a grid gives one report and not one per cell.
        size_t stray = 0;
        for (const int32_t cell : grid->cells)
            if (cell != 0 && cell != -1) ++stray;
        if (stray != 0) report.Broken(id, "%zu cells of the grid hold neither 0 nor -1: a search left them", stray);
        if (grid->inUse != 0) report.Broken(id, "the grid counts %d adds of instances in progress", grid->inUse);
        if (grid->destroyed) report.Broken(id, "the grid is marked destroyed but is still in the table");
    }
}
