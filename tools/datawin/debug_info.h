// Writer of the debug-information file's chunks: "DBGI" (code index -> debug-entry index, and the
// entries), "SCPT" and "INST".
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <vector>

// The entries are written as given; codeToEntry holds an entry index per code index.
void DataWin_WriteDebugInfo(CDataWinWriter& w, const std::vector<uint32_t>& codeToEntry,
                            const std::vector<std::vector<uint8_t>>& entries);
