// The grid container and the ds_grid built-ins: clamped regions and disks walked column by column,
// statistics and searches, grid-region copies, sorting, sizes, and the fast accessors of release mode.
#include "builtins/ds/ds_grid.h"
#include "builtins/ds_functions/ds_grid_builtins.h"
#include "support/ds_world.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;
using testvalues::TextOf;

namespace {

// Helpers over the ds_grid built-ins. Grids are mostly driven through the built-ins by id, while
// their contents are read directly from the container, so a wrong getter cannot hide a wrong cell.
class DsGrid : public DsWorld {
  protected:
    // A grid through ds_grid_create; its id.
    static int32_t NewGrid(int32_t width, int32_t height) {
        // The id is -1 when no grid could be made.
        return static_cast<int32_t>(
            CallBuiltinNumber("ds_grid_create", Reals({double(width), double(height)})));
    }
    // The pointer belongs to the table and must not be used after ds_grid_destroy.
    static CDS_Grid* Grid(int32_t id) { return DS_GridTable.Get(id); }
    // The cells as text, row by row ("a b / c d").
    static std::string Cells(const CDS_Grid* grid) {
        std::string text;
        // Rows are the outer loop here, while the built-ins walk columns first; the text shows the
        // layout, not the order of the walk.
        for (int32_t y = 0; y < grid->height; ++y) {
            if (y > 0) text += " / ";
            for (int32_t x = 0; x < grid->width; ++x)
                text += (x > 0 ? " " : "") + TextOf(*grid->Cell(x, y));
        }
        return text;
    }
    static std::string Written(const CDS_Grid& grid) {
        // The returned text must be released by the caller through MemoryManager_Free, so it is
        // copied first.
        char* text = grid.WriteString();
        std::string copy = text;
        MemoryManager_Free(text);
        return copy;
    }
    // Cells numbered 0, 1, 2 ... row by row.
    static void Number(CDS_Grid* grid) {
        // Cells are stored row by row, so index i is column i % width of row i / width: in a grid
        // 4 wide, cell (1, 1) gets 5.
        for (int64_t i = 0; i < grid->CellCount(); ++i)
            RValue_SetReal(&grid->cells[i], static_cast<double>(i));
    }
};

} // namespace

TEST_F(DsGrid, RegionsAndDisksAreClamped) {
    const int32_t id = NewGrid(4, 4);
    // The corners (5, 5) and (2, 2) are put in order and then clamped to the last index, 3, which
    // leaves columns and rows 2 to 3.
    CallBuiltin("ds_grid_set_region", {Real(id), Real(5), Real(5), Real(2), Real(2), Real(1)});
    EXPECT_EQ(Cells(Grid(id)), "0 0 0 0 / 0 0 0 0 / 0 0 1 1 / 0 0 1 1") << "corners in any order";

    // A cell belongs to the disk when its distance from the centre is at most the radius. Around
    // (1, 1) with radius 1 the direct neighbours count, but the diagonal ones, at about 1.414, do
    // not. From (1.5, 1.5) the nearest cell is about 0.707 away, so radius 0 reaches nothing.
    const struct {
        double cx, cy, r;
        const char* cells;
    } disks[] = {
        {1, 1, 1, "0 1 0 0 / 1 1 1 0 / 0 1 0 0 / 0 0 0 0"},     // five cells, the boundary included
        {2, 2, 0, "0 0 0 0 / 0 0 0 0 / 0 0 1 0 / 0 0 0 0"},     // radius 0 on a cell centre
        {1.5, 1.5, 0, "0 0 0 0 / 0 0 0 0 / 0 0 0 0 / 0 0 0 0"}, // radius 0 off-centre
        {-3, -3, 2, "0 0 0 0 / 0 0 0 0 / 0 0 0 0 / 0 0 0 0"},
    };
    for (const auto& disk : disks) {
        // Clears the previous disk, so each expected text shows one disk alone.
        CallBuiltin("ds_grid_clear", {Real(id), Real(0)});
        CallBuiltin("ds_grid_set_disk", {Real(id), Real(disk.cx), Real(disk.cy), Real(disk.r), Real(1)});
        EXPECT_EQ(Cells(Grid(id)), disk.cells) << disk.cx << "," << disk.cy << " r " << disk.r;
    }
    // The last disk touched nothing, so this starts from zeros. Radius 1.5 takes in the diagonal
    // cell (1, 1), giving a 2 by 2 block of 2. The multiplication then covers column 0 over all
    // four rows and turns its 2s into 20.
    CallBuiltin("ds_grid_add_disk", {Real(id), Real(0), Real(0), Real(1.5), Real(2)});
    CallBuiltin("ds_grid_multiply_region", {Real(id), Real(0), Real(0), Real(0), Real(3), Real(10)});
    EXPECT_EQ(Cells(Grid(id)), "20 2 0 0 / 20 2 0 0 / 0 0 0 0 / 0 0 0 0");
}

TEST_F(DsGrid, SearchesAndExtremesWalkColumnByColumn) {
    const int32_t id = NewGrid(4, 3);
    // The two sevens tell the orders apart: a walk by columns meets (1, 2) first, a walk by rows
    // would meet (3, 0).
    CallBuiltin("ds_grid_set", {Real(id), Real(3), Real(0), Real(7)});
    CallBuiltin("ds_grid_set", {Real(id), Real(1), Real(2), Real(7)});
    // The corners (0, 0) and (3, 2) cover the whole grid, and the last argument is the value
    // sought.
    const std::vector<RValue> whole = {Real(id), Real(0), Real(0), Real(3), Real(2), Real(7)};
    EXPECT_EQ(CallBuiltinNumber("ds_grid_value_x", whole), 1);
    EXPECT_EQ(CallBuiltinNumber("ds_grid_value_y", whole), 2);
    EXPECT_EQ(CallBuiltinNumber("ds_grid_value_exists", whole), 1);
    EXPECT_EQ(CallBuiltinNumber("ds_grid_value_disk_x", {Real(id), Real(3), Real(0), Real(1), Real(7)}), 3);
    EXPECT_EQ(CallBuiltinNumber("ds_grid_value_disk_exists", {Real(id), Real(0), Real(0), Real(1), Real(7)}),
              0);
    // A position search that finds nothing answers -1, while the exists form answers 0.
    EXPECT_EQ(CallBuiltinNumber("ds_grid_value_disk_y", {Real(id), Real(0), Real(0), Real(1), Real(7)}), -1);

    // A tie keeps the first cell of the walk: (0, 1) before (2, 0).
    const int32_t tie = NewGrid(3, 2);
    // Held here for the mixed-types check further down.
    Held tagA = Held::Text("a");
    RValue five = Real(5);
    DS_GridTable.Get(tie)->StoreCell(DS_GridTable.Get(tie)->Cell(2, 0), &five);
    DS_GridTable.Get(tie)->StoreCell(DS_GridTable.Get(tie)->Cell(0, 1), &five);
    DS_GridTable.Get(tie)->Cell(0, 1)->flags = 1; // tells the two fives apart
    Held best = CallBuiltin("ds_grid_get_max", {Real(tie), Real(0), Real(0), Real(2), Real(1)});
    EXPECT_EQ(best->val, 5);
    EXPECT_EQ(best->flags, 1u) << "the max keeps (0, 1)";
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get_min", {Real(tie), Real(0), Real(0), Real(2), Real(1)}), 0);
    // The disk takes in (0, 0), (1, 0) and (0, 1), but not the other five at (2, 0).
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get_disk_max", {Real(tie), Real(0), Real(0), Real(1)}), 5);
    EXPECT_EQ(CallBuiltin("ds_grid_get_max", {Real(tie), Real(5), Real(5), Real(6), Real(6)})->kind,
              RVK_UNDEFINED)
        << "an empty region leaves the result as it was";

    // Strings among numbers: one warning line on the release console, while release mode is off.
    CallBuiltin("ds_grid_set", {Real(tie), Real(1), Real(1), *tagA});
    // Three calls meet the text at (1, 1), but only two lines are expected, since the third runs
    // in release mode.
    testing::internal::CaptureStdout();
    CallBuiltin("ds_grid_get_min", {Real(tie), Real(0), Real(0), Real(2), Real(1)});
    CallBuiltin("ds_grid_get_disk_min", {Real(tie), Real(1), Real(1), Real(1)});
    // The argument reads the other way round from the name: 0 turns release mode on and 1 turns it
    // off again.
    DS_UseReleaseGridAccessors(0);
    CallBuiltin("ds_grid_get_max", {Real(tie), Real(0), Real(0), Real(2), Real(1)});
    DS_UseReleaseGridAccessors(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n"
              "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
}

TEST_F(DsGrid, MeansSkipWhatSumsRefuse) {
    const int32_t id = NewGrid(3, 1);
    CallBuiltin("ds_grid_set", {Real(id), Real(0), Real(0), Real(2)});
    CallBuiltin("ds_grid_set", {Real(id), Real(1), Real(0), Real(4)});
    CallBuiltin("ds_grid_set", {Real(id), Real(2), Real(0), Text("x")});
    const std::vector<RValue> region = {Real(id), Real(0), Real(0), Real(2), Real(0)};
    // The text is left out of the count as well as of the total: (2 + 4) / 2 is 3, where counting
    // it would give 2.
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get_mean", region), 3);
    // The disk covers all three cells. Its sum passes over the text, whereas the region's sum
    // below raises an error for the same cell.
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get_disk_sum", {Real(id), Real(1), Real(0), Real(1)}), 6);
    // The disk lies outside the grid. With no cells to count, the mean is 0 and not a division by
    // zero.
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get_disk_mean", {Real(id), Real(9), Real(9), Real(1)}), 0);
    EXPECT_NE(testvalues::ErrorOf([&] { CallBuiltin("ds_grid_get_sum", region); }).find("expecting a Number"),
              std::string::npos);
    CallBuiltin("ds_grid_set", {Real(id), Real(2), Real(0), Text("5")});
    // 2 + 4 + 5, the last read from the text "5".
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get_sum", region), 11)
        << "a string starting with a digit reads as a number";

    // Combining cells: strings concatenate, a number replaces a string, multiplying a string keeps it.
    CallBuiltin("ds_grid_add", {Real(id), Real(2), Real(0), Text("a")});
    EXPECT_EQ(TextOf(*Grid(id)->Cell(2, 0)), "5a");
    CallBuiltin("ds_grid_multiply", {Real(id), Real(2), Real(0), Real(2)});
    EXPECT_EQ(TextOf(*Grid(id)->Cell(2, 0)), "5a");
    // The number does not combine with the "5a" in the cell but takes its place, so the result is
    // 1 and not 6.
    CallBuiltin("ds_grid_add", {Real(id), Real(2), Real(0), Real(1)});
    EXPECT_EQ(TextOf(*Grid(id)->Cell(2, 0)), "1");
}

// Does each copy twice, once from the grid onto itself and once from an identical second grid, and
// expects equal cells. The second has no overlap, so it gives the right answer for the first.
TEST_F(DsGrid, GridRegionsCopyWithinOneGridAsFromADuplicate) {
    struct Case {
        int32_t x1, y1, x2, y2, x, y;
    };
    // The shifts go in different directions, and some run off the edge. In the first case a plain
    // forward copy would put cell (0, 0) into (1, 1) before (1, 1) is read, so (2, 2) would get 0
    // instead of 5.
    const Case cases[] = {{0, 0, 2, 2, 1, 1},
                          {1, 1, 3, 3, 0, 0},
                          {0, 1, 3, 2, 1, 0},
                          {1, 0, 2, 3, -1, 2},
                          {0, 0, 3, 3, -2, -1}};
    for (const Case& c : cases) {
        const int32_t self = NewGrid(4, 4);
        const int32_t copy = NewGrid(4, 4);
        const int32_t source = NewGrid(4, 4);
        Number(Grid(self));
        Number(Grid(copy));
        Number(Grid(source));
        const auto args = [&](int32_t from) {
            return Reals({double(from), double(c.x1), double(c.y1), double(c.x2), double(c.y2), double(c.x),
                          double(c.y)});
        };
        std::vector<RValue> own = args(self), other = args(source);
        // The destination goes in front of the source id, followed by the source corners and the
        // target position.
        own.insert(own.begin(), Real(self));
        other.insert(other.begin(), Real(copy));
        CallBuiltin("ds_grid_set_grid_region", own);
        CallBuiltin("ds_grid_set_grid_region", other);
        EXPECT_EQ(Cells(Grid(self)), Cells(Grid(copy))) << c.x1 << "," << c.y1 << " at " << c.x << "," << c.y;
        for (int32_t id : {self, copy, source})
            CallBuiltin("ds_grid_destroy", {Real(id)});
    }
    const int32_t a = NewGrid(2, 2);
    CallBuiltin("ds_grid_clear", {Real(a), Real(3)});
    const int32_t b = NewGrid(3, 3);
    // The 2 by 2 source lands with its corner at (2, -1). Its top row falls above the grid and its
    // right column beyond it, so only source cell (0, 1) arrives, at (2, 0).
    CallBuiltin("ds_grid_add_grid_region", Reals({double(b), double(a), 0, 0, 1, 1, 2, -1}));
    EXPECT_EQ(Cells(Grid(b)), "0 0 3 / 0 0 0 / 0 0 0") << "only the part that lands inside";
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  // The destination exists but the source, 9, does not, so the source id is
                  // checked too.
                  CallBuiltin("ds_grid_set_grid_region", Reals({double(b), 9, 0, 0, 1, 1, 0, 0}));
              }),
              "Data structure with index does not exist.");
}

TEST_F(DsGrid, SizesCopiesSortsAndTheirEdges) {
    const int32_t id = NewGrid(3, 3);
    Number(Grid(id));
    // Cells keep their column and row, not their index: column 2 with 2, 5 and 8 is dropped, and
    // the new fourth row is filled with 0.
    CallBuiltin("ds_grid_resize", Reals({double(id), 2, 4}));
    EXPECT_EQ(Cells(Grid(id)), "0 1 / 3 4 / 6 7 / 0 0");

    CDS_Grid* grid = Grid(id);
    // Source and destination are one object, so releasing the old cells before copying would
    // destroy the source.
    grid->Assign(grid);
    EXPECT_EQ(Cells(grid), "0 1 / 3 4 / 6 7 / 0 0") << "a copy onto itself changes nothing";
    CallBuiltin("ds_grid_copy", {Real(id), Real(id)});
    EXPECT_EQ(Cells(grid), "0 1 / 3 4 / 6 7 / 0 0");

    // Whole rows move with their key in column 0.
    CallBuiltin("ds_grid_sort", {Real(id), Real(0), testvalues::Bool(0)});
    EXPECT_EQ(Cells(grid), "6 7 / 3 4 / 0 1 / 0 0") << "descending by column 0";
    // Columns outside 0 to 1 leave the order alone.
    for (double column : {5.0, -1.0}) {
        CallBuiltin("ds_grid_sort", {Real(id), Real(column), testvalues::Bool(1)});
        EXPECT_EQ(Cells(grid), "6 7 / 3 4 / 0 1 / 0 0") << "column " << column;
    }

    // Sizes without cells: negative, and too many cells to hold.
    CDS_Grid negative(-2, -3);
    EXPECT_EQ(negative.cells, nullptr);
    EXPECT_EQ(negative.width, -2) << "the size is kept";
    EXPECT_EQ(negative.CellCount(), 0);
    // With no cells, shuffling and sorting must return without touching the null array.
    negative.Shuffle();
    negative.Sort(0, 1);
    // The text ends with the width and height as little-endian 32-bit values, FEFFFFFF for -2 and
    // FDFFFFFF for -3, and no cells follow.
    EXPECT_EQ(Written(negative), "5B020000FEFFFFFFFDFFFFFF");
    int32_t highest = -1, length = 0;
    // Counted before the refused creations, so that a table entry left behind by one of them would
    // show.
    const int32_t grids = DS_CountGrids(&highest, &length);
    EXPECT_EQ(NewGrid(100000, 100000), -1) << "too many cells to hold: no grid";
    EXPECT_EQ(DS_CountGrids(&highest, &length), grids);
    // In a game, out of memory is a script error, and no grid is made either.
    MemoryManager_SetOutOfMemoryHandler(heapcountdown::RaiseOutOfMemory);
    // 65536 times 65536 is 4294967296 cells, at 16 bytes each. The cell count alone is one more
    // than 32 bits can hold, so the size must be computed in 64 bits.
    EXPECT_EQ(testvalues::ErrorOf([] { NewGrid(65536, 65536); }),
              "Memory allocation failed: Attempting to allocate 68719476736 bytes\n");
    // The handler is global. It is removed here so that the oversized resize below is refused
    // without a script error.
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    EXPECT_EQ(DS_CountGrids(&highest, &length), grids);
    CallBuiltin("ds_grid_resize", Reals({double(id), 70000, 70000}));
    EXPECT_EQ(grid->width, 2) << "a refused resize changes nothing";
    // The new cells must be obtained before the old ones are given up, or a refusal would lose
    // these.
    EXPECT_EQ(Cells(grid), "6 7 / 3 4 / 0 1 / 0 0");
}

TEST_F(DsGrid, SingleCellsAndTheReleaseAccessors) {
    const int32_t id = NewGrid(2, 2);
    // The post form answers the value held before the write, here the initial 0; the pre form
    // answers the value just written.
    EXPECT_EQ(CallBuiltinNumber("ds_grid_set_post", {Real(id), Real(0), Real(0), Real(4)}), 0);
    EXPECT_EQ(CallBuiltinNumber("ds_grid_set_pre", {Real(id), Real(0), Real(0), Real(5)}), 5);
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get", {Real(id), Real(0), Real(0)}), 5);
    testing::internal::CaptureStdout();
    // An index equal to the width is already outside. The read gives undefined and the write below
    // is dropped, each with a line on the console but no script error.
    EXPECT_EQ(CallBuiltin("ds_grid_get", {Real(id), Real(2), Real(0)})->kind, RVK_UNDEFINED);
    CallBuiltin("ds_grid_set", {Real(id), Real(0), Real(-1), Real(1)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Grid 0, index out of bounds writing [2,0] - size is [2,2]\n"
              "Grid 0, index out of bounds writing [0,-1] - size is [2,2]\n");

    // Release mode puts the fast forms in: the same answers, no message, and no access outside.
    const BuiltinFunctionPtr validatingGet = BuiltinByName("ds_grid_get");
    // Swaps the function pointers behind the two names, so a lookup by name must give the fast
    // forms from here until the switch back.
    DS_UseReleaseGridAccessors(0);
    EXPECT_EQ(BuiltinByName("ds_grid_get"), DS_GridGetFast);
    EXPECT_EQ(BuiltinByName("ds_grid_set"), DS_GridSetFast);
    testing::internal::CaptureStdout();
    CallBuiltin("ds_grid_set", {Real(id), Real(1), Real(1), Real(9)});
    EXPECT_EQ(CallBuiltinNumber("ds_grid_get", {Real(id), Real(1), Real(1)}), 9);
    CallBuiltin("ds_grid_set", {Real(id), Real(5), Real(1), Real(9)});
    // An id that no grid has, and a negative one below: the fast forms must check the id as well
    // as the cell before they touch memory.
    CallBuiltin("ds_grid_set", {Real(77), Real(0), Real(0), Real(9)});
    EXPECT_EQ(CallBuiltin("ds_grid_get", {Real(id), Real(-1), Real(0)})->kind, RVK_UNDEFINED);
    EXPECT_EQ(CallBuiltin("ds_grid_get", {Real(-4), Real(0), Real(0)})->kind, RVK_UNDEFINED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The table is shared, so the validating forms must be back before other tests look them up.
    DS_UseReleaseGridAccessors(1);
    EXPECT_EQ(BuiltinByName("ds_grid_get"), validatingGet)
        << "release mode off restores the validating forms";

    // Destroyed grids: every built-in raises, the width answers 0; destroying twice raises.
    CallBuiltin("ds_grid_destroy", {Real(id)});
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_grid_width", {Real(id)}); }),
              "Data structure with index does not exist.");
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_grid_destroy", {Real(id)}); }),
              "Data structure with index does not exist.");
    // With errors muted the call returns after reporting, which lets its fallback value be read.
    testvalues::MutedErrors muted;
    EXPECT_EQ(CallBuiltinNumber("ds_grid_width", {Real(id)}), 0);
}
