// The "motion grids" family: whole grids (after a search) break no rule, and cells that do not fit the
// grid's size, distances a search left and pins left set are reported.
#include "base/integrity/integrity_check.h"
#include "instance/motion_planning/mp_grid.h"
#include "instance/motion_planning/mp_grid_integrity.h"
#include "instance/path/path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Joins the rule texts of the reported faults, one to a line; an empty string means that the check
// found nothing.
std::string GridRules() {
    IntegrityReport report;
    MPGrid_CheckIntegrity(report);
    std::string text;
    for (const IntegrityFault& fault : report.Faults())
        text += fault.rule + "\n";
    return text;
}

TEST(MPGridIntegrity, WholeGridsBreakNoRuleAndEachBrokenCellArrayOrPinIsReported) {
    // The search runs from cell (0, 0) to cell (3, 2), since 56 / 16 and 40 / 16 round down to 3
    // and 2. The report after it must be empty, which shows that the search took its distances out
    // again.
    const int32_t id = MPGrid_Create(0, 0, 4, 3, 16, 16);
    CGrid* grid = MPGrid_Get(id);
    MPGrid_SetCellBlocked(id, 1, 1);
    CPath path;
    EXPECT_TRUE(MPGrid_Path(id, &path, 8, 8, 56, 40, false));
    EXPECT_EQ(GridRules(), "");
    const struct {
        const char* name;
        std::function<void()> breakIt, mend;
        const char* rule;
    } cases[] = {
        {"cells short of the size", [&] { grid->cells.pop_back(); }, [&] { grid->cells.push_back(0); },
         "the grid of 4 x 3 holds 11 cells"},
        {"no rows", [&] { grid->rows = 0; }, [&] { grid->rows = 3; }, "the grid has 4 x 0 cells of 16 x 16"},
        {"a distance left by a search", [&] { grid->cells[0] = 3; }, [&] { grid->cells[0] = 0; },
         "1 cells of the grid hold neither 0 nor -1"},
        {"an add of instances left pinned", [&] { ++grid->inUse; }, [&] { --grid->inUse; },
         "counts 1 adds of instances in progress"},
        {"a destroyed grid in the table", [&] { grid->destroyed = true; }, [&] { grid->destroyed = false; },
         "marked destroyed"},
    };
    // A row breaks one thing and must mend it exactly, or the next row starts from a broken grid.
    // Pushing back 0 does so because the last cell, (3, 2), was free.
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.name);
        broken.breakIt();
        const std::string text = GridRules();
        // An EXPECT lets the loop go on after a mismatch, so the mend below still runs.
        EXPECT_NE(text.find(broken.rule), std::string::npos) << text;
        broken.mend();
        EXPECT_EQ(GridRules(), "");
    }
    MPGrid_FreeAll();
}

} // namespace
