// Comma-separated text files read into data-structure grids of strings (load_csv).
//
// Rows are the non-empty lines (a line ends at CR, LF or CR LF; the text at its first zero byte). The
// first row's field count is the grid's width. Fields are cut at commas outside quoted fields; a quote
// at the start of a field opens a quoted field and a quote followed by a comma or the end of the row
// closes it (neither is stored); every other quote is one of a pair, of which the second is stored, the
// pairing running on across the fields of a row (csv_row.h). Nothing is trimmed; every cell is a
// string. Extra fields of a row are dropped; missing ones leave the grid's initial value. A grid of
// more than eight cells per byte of the file is refused: only rows far shorter than the first make one.
#pragma once

#include "io/csv_row.h"

#include <cstdint>

class CDS_Grid;

// The file (the save area first, then the game's folder) as a new grid; its id, or -1 for a missing or
// empty file (also one whose first byte is zero, or that holds only line ends), or one whose grid would
// pass the bound on cells.
int32_t CSV_Load(const char* name);

// Fills the grid of gridId from the rows: row i's fields go to (field, i). False for a missing table
// or a grid id that is not live.
bool CSV_FillGrid(const char* const* lines, int32_t lineCount, int32_t columnCount, int32_t gridId);

// Stores a string of the text in the cell, releasing its old value; a missing grid or text, or a cell
// outside the grid, is ignored.
void CSV_SetCell(CDS_Grid* grid, int32_t column, int32_t row, const char* text);
