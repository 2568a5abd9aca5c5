#include "io/csv_file.h"

#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_tables.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every field of a row but its last takes at least its comma, and the last its line end, so a file
// whose rows are as wide as its first holds no more cells than bytes. Rows far shorter than the first
// are allowed up to this many cells per byte; a grid past that would cost memory out of all proportion
// to the file (a first row of commas over a column of one-character lines) and is refused.
constexpr int64_t kCellsPerByte = 8;

} // namespace

void CSV_SetCell(CDS_Grid* grid, int32_t column, int32_t row, const char* text) {
    if (grid == nullptr || text == nullptr) return;
    RValue* cell = grid->Cell(column, row);
    if (cell == nullptr) return;
    RValue value{};
    RValue_SetString(&value, text);
    grid->StoreCell(cell, &value);
    RValue_Free(&value);
}

bool CSV_FillGrid(const char* const* lines, int32_t lineCount, int32_t columnCount, int32_t gridId) {
    CDS_Grid* grid = DS_GridTable.Get(gridId);
    if (lines == nullptr || grid == nullptr) return false;
    for (int32_t row = 0; row < lineCount; ++row) {
        const std::vector<std::string> fields = CSV_SplitRow(lines[row]);
        for (size_t column = 0; column < fields.size() && static_cast<int64_t>(column) < columnCount; ++column)
            CSV_SetCell(grid, static_cast<int32_t>(column), row, fields[column].c_str());
    }
    return true;
}

int32_t CSV_Load(const char* name) {
    uint32_t size = 0;
    uint8_t* block = nullptr;
    if (LoadSave_SaveFileExists(name))
        block = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name))
        block = LoadSave_ReadBundleFile(name, &size);
    if (block == nullptr) return -1;
    // The block ends with a zero byte after the data: the text ends at its first zero byte.
    char* text = reinterpret_cast<char*>(block);
    std::vector<const char*> lines;
    for (char* at = text; *at != '\0';) {
        const size_t length = std::strcspn(at, "\r\n");
        char* end = at + length;
        if (length > 0) lines.push_back(at);
        if (*end == '\0') break;
        at = end + std::strspn(end, "\r\n");
        *end = '\0';
    }
    int32_t id = -1;
    if (!lines.empty()) {
        const auto columns = static_cast<int32_t>(CSV_SplitRow(lines[0]).size());
        const auto rows = static_cast<int64_t>(lines.size());
        if (columns * rows <= kCellsPerByte * static_cast<int64_t>(size))
            id = DS_CreateGrid(columns, static_cast<int32_t>(rows));
        if (id >= 0 && !CSV_FillGrid(lines.data(), static_cast<int32_t>(lines.size()), columns, id)) {
            delete DS_GridTable.Take(id);
            id = -1;
        }
    }
    MemoryManager_Free(block);
    return id;
}
