// The "motion grids" family of the integrity check.
#pragma once

class IntegrityReport;

// Reports every broken rule of the grid table: a grid has at least one column and one row, cells of a
// size other than 0 and exactly columns x rows cells, each free (0) or blocked (-1): a search leaves no
// distance behind; no add of instances is in progress (in use 0) and no grid in the table is marked
// destroyed.
void MPGrid_CheckIntegrity(IntegrityReport& report);
