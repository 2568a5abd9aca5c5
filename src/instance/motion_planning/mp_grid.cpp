/*
 * Keeps a table of cell grids laid over the room and marks their cells free or blocked, one at a
 * time, by room rectangle or by the shape of an instance. Functions that take an id look the grid
 * up through MPGrid_Get and then work on its CGrid. For areas, IndexOf turns room positions into
 * cell ranges and ClampRange cuts these to the grid, so the loops need no bounds tests. The table
 * owns its grids, except that one destroyed during MPGrid_AddInstances passes to the Pin there,
 * which deletes it.
 */
#include "instance/motion_planning/mp_grid.h"

#include "base/console/console_printf.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_tables.h"
#include "gfx/draw/primitives.h"
#include "instance/collision/collision_mode.h"
#include "instance/instances/instance.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace {

// Negative, so it stays apart from the positive distances of a search; resetting the values above
// 0 leaves blocked cells alone.
constexpr int32_t kBlocked = -1;
constexpr uint32_t kBlockedColour = 0x0000FF;
constexpr uint32_t kFreeColour = 0x008000;

// The index is the grid's id and a null entry is a free slot. Single entries are emptied, not
// erased, since erasing would shift the ids of later grids.
std::vector<std::unique_ptr<CGrid>> g_Grids;

// A room coordinate's column or row, truncated towards zero (not yet clamped). Computed wide: the
// difference of two 32-bit coordinates need not fit 32 bits.
int64_t IndexOf(double coordinate, int32_t origin, int32_t cellSize) {
    const double index = std::trunc((coordinate - origin) / cellSize);
    // The negated comparison also catches NaN, which fails every comparison; casting it to an
    // integer would be undefined. With origin 0 and cells of 32, a coordinate of -5 still gives
    // index 0, while -40 gives -1.
    if (!(index > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (!(index < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(index);
}

// The range [first, last] raised to 0 and lowered to count - 1.
void ClampRange(int64_t* first, int64_t* last, int32_t count) {
    *first = std::max<int64_t>(*first, 0);
    *last = std::min<int64_t>(*last, count - 1);
}

} // namespace

CGrid::CGrid(int32_t gridLeft, int32_t gridTop, int32_t columnCount, int32_t rowCount, int32_t width,
             int32_t height)
    : left(gridLeft), top(gridTop), columns(columnCount), rows(rowCount), cellWidth(width),
      cellHeight(height), cells(static_cast<size_t>(columnCount) * static_cast<size_t>(rowCount), 0) {}

// Outside counts as blocked, which lets a search probe neighbours beyond the border without a
// bounds test of its own; Cell makes no such test.
int32_t CGrid::Get(int32_t h, int32_t v) const {
    return Contains(h, v) ? cells[static_cast<size_t>(h) * rows + v] : kBlocked;
}

void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    int64_t h1 = IndexOf(std::min(x1, x2), left, cellWidth), h2 = IndexOf(std::max(x1, x2), left, cellWidth);
    int64_t v1 = IndexOf(std::min(y1, y2), top, cellHeight), v2 = IndexOf(std::max(y1, y2), top, cellHeight);
    // A range wholly outside comes out with first above last, so the loops run zero times: with 10
    // columns, 12 to 15 becomes 12 to 9.
    ClampRange(&h1, &h2, columns);
    ClampRange(&v1, &v2, rows);
    for (int64_t h = h1; h <= h2; ++h)
        for (int64_t v = v1; v <= v2; ++v)
            Cell(static_cast<int32_t>(h), static_cast<int32_t>(v)) = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
    if (instance->flags & INSTANCE_BBOX_DIRTY) instance->ComputeBoundingBox(true);
    // Pulls each edge of the box inwards so that one lying exactly on a cell border does not claim
    // the next cell: with left 0 and cells of 32, a right edge of 64 becomes 63.9999 and gives
    // column 1, not 2. With integer bounds the edges are used as they are.
    const double e = Collision_IntegerBounds() ? 0.0 : 0.0001;
    int64_t h1 = IndexOf(instance->bbox_left + e, left, cellWidth);
    int64_t h2 = IndexOf(instance->bbox_right - e, left, cellWidth);
    int64_t v1 = IndexOf(instance->bbox_top + e, top, cellHeight);
    int64_t v2 = IndexOf(instance->bbox_bottom - e, top, cellHeight);
    ClampRange(&h1, &h2, columns);
    ClampRange(&v1, &v2, rows);
    // The upright box of a turned rectangle also covers cells its shape misses, so such a sprite
    // gets the per-cell test even when the caller did not ask for it.
    if (!precise && instance->mask_index < 0) {
        const CSprite* sprite = Sprite_Get(instance->sprite_index);
        precise = sprite != nullptr && sprite->GetCollisionKind() == SPRITE_COLLISION_ROTATED_RECT;
    }
    for (int64_t h = h1; h <= h2; ++h) {
        for (int64_t v = v1; v <= v2; ++v) {
            // The reference stays valid across the collision test because cells keeps its size
            // from construction on and MPGrid_AddInstances holds the grid alive.
            int32_t& cell = Cell(static_cast<int32_t>(h), static_cast<int32_t>(v));
            if (!precise) {
                cell = kBlocked;
                continue;
            }
            if (cell == kBlocked) continue;
            const float cellLeft = static_cast<float>(left + h * cellWidth);
            const float cellTop = static_cast<float>(top + v * cellHeight);
            // The far edges are inclusive, hence the - 1: a 32 wide cell starting at 64 is tested
            // from 64 to 95.
            if (instance->CollisionRectangle(cellLeft, cellTop, cellLeft + cellWidth - 1,
                                             cellTop + cellHeight - 1, true))
                cell = kBlocked;
        }
    }
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                      int32_t cellHeight) {
    if (columns < 1 || rows < 1 || cellWidth == 0 || cellHeight == 0) return -1;
    // Multiplied in 64 bits, since 65536 x 65536 would not fit 32. The limit also lets a search
    // keep a cell's index, h * rows + v, in an int32_t.
    if (int64_t{columns} * rows > std::numeric_limits<int32_t>::max()) return -1;
    std::unique_ptr<CGrid> grid;
    try {
        grid = std::make_unique<CGrid>(left, top, columns, rows, cellWidth, cellHeight);
    } catch (const std::bad_alloc&) {
        // A legal size may still need more memory than there is (up to 8 GB of cells).
        Console_Printf("mp_grid_create: no memory for %d x %d cells\n", columns, rows);
        return -1;
    }
    // Reusing a slot means that the id of a destroyed grid can later name a different one.
    for (size_t i = 0; i < g_Grids.size(); ++i) {
        if (!g_Grids[i]) {
            g_Grids[i] = std::move(grid);
            return static_cast<int32_t>(i);
        }
    }
    g_Grids.push_back(std::move(grid));
    return static_cast<int32_t>(g_Grids.size() - 1);
}

CGrid* MPGrid_Get(int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < g_Grids.size() ? g_Grids[id].get() : nullptr;
}

void MPGrid_Destroy(int32_t id) {
    CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr) return;
    if (grid->inUse == 0) {
        g_Grids[id].reset();
        return;
    }
    // Its instances are being added: it leaves the table now and goes once that is done.
    grid->destroyed = true;
    // release empties the slot without deleting, so the id is free at once; the last Pin in
    // MPGrid_AddInstances deletes the grid. A reset here would free cells that AddInstance is
    // still writing.
    static_cast<void>(g_Grids[id].release());
}

int32_t MPGrid_Count(int32_t* highest, int32_t* length) {
    int32_t count = 0;
    *highest = -1;
    *length = static_cast<int32_t>(g_Grids.size());
    // With slots 0 and 2 live in a table of 4, this gives count 2, highest 2 and length 4.
    for (size_t i = 0; i < g_Grids.size(); ++i) {
        if (g_Grids[i] == nullptr) continue;
        ++count;
        *highest = static_cast<int32_t>(i);
    }
    return count;
}

void MPGrid_ClearAll(int32_t id) {
    if (CGrid* grid = MPGrid_Get(id)) std::fill(grid->cells.begin(), grid->cells.end(), 0);
}

void MPGrid_SetCellBlocked(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MPGrid_Get(id);
    if (grid != nullptr && grid->Contains(h, v)) grid->Cell(h, v) = kBlocked;
}

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MPGrid_Get(id);
    if (grid != nullptr && grid->Contains(h, v)) grid->Cell(h, v) = 0;
}

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v) {
    const CGrid* grid = MPGrid_Get(id);
    // -1 stands for a blocked cell, a cell outside and an unknown grid alike; the caller cannot
    // tell them apart.
    return grid != nullptr ? grid->Get(h, v) : -1;
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) grid->FillRectangle(x1, y1, x2, y2, kBlocked);
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) grid->FillRectangle(x1, y1, x2, y2, 0);
}

void MPGrid_AddInstances(int32_t id, CInstance* instance, bool precise) {
    CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr || instance == nullptr) return;
    // The collision tests run a skeleton's animation events, whose scripts may destroy the grid: it
    // lives until the tests are done, also when they raise.
    struct Pin {
        CGrid* grid;
        // A count, not a flag, so that nested adds to the same grid each hold it and only the last
        // one to finish deletes it.
        explicit Pin(CGrid* pinned) : grid(pinned) { ++grid->inUse; }
        ~Pin() {
            if (--grid->inUse == 0 && grid->destroyed) delete grid;
        }
        // A copy would lower inUse a second time without having raised it.
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
    } pin(grid);
    grid->AddInstance(instance, precise);
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                 bool diagonal) {
    CGrid* grid = MPGrid_Get(id);
    return grid != nullptr && grid->FindPath(path, xStart, yStart, xGoal, yGoal, diagonal);
}

void MPGrid_DrawCells(int32_t id) {
    CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr) return;
    for (int32_t h = 0; h < grid->columns; ++h) {
        for (int32_t v = 0; v < grid->rows; ++v) {
            const uint32_t colour = grid->Cell(h, v) == kBlocked ? kBlockedColour : kFreeColour;
            const float x1 = static_cast<float>(grid->left + int64_t{h} * grid->cellWidth);
            const float y1 = static_cast<float>(grid->top + int64_t{v} * grid->cellHeight);
            GR_Draw_RectangleColour(x1, y1, x1 + grid->cellWidth, y1 + grid->cellHeight, colour, colour,
                                    colour, colour, false);
        }
    }
}

void MPGrid_ToDSGrid(int32_t id, int32_t dsGridId) {
    CGrid* grid = MPGrid_Get(id);
    int32_t length = 0;
    CDS_Grid** table = DS_GetGridTable(&length);
    CDS_Grid* target = dsGridId >= 0 && dsGridId < length ? table[dsGridId] : nullptr;
    if (grid == nullptr || target == nullptr) {
        Code_RaiseError("Invalid source or destination grid");
        return;
    }
    // The loops below index both grids with the same h and v, so width and height must both match.
    if (target->width != grid->columns || target->height != grid->rows) {
        Code_RaiseError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t h = 0; h < grid->columns; ++h) {
        for (int32_t v = 0; v < grid->rows; ++v) {
            RValue number{};
            RValue_SetReal(&number, grid->Cell(h, v));
            target->StoreCell(target->Cell(h, v), &number);
        }
    }
}

int32_t MPGrid_CountActive(int32_t* highest) {
    int32_t count = 0;
    *highest = -1;
    for (size_t i = 0; i < g_Grids.size(); ++i) {
        if (!g_Grids[i]) continue;
        ++count;
        *highest = static_cast<int32_t>(i);
    }
    return count;
}

void MPGrid_FreeAll() {
    g_Grids.clear();
    g_Grids.shrink_to_fit();
}
