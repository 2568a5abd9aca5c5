// The fields of one row of a comma-separated text file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The fields of a row (a line without its line end). Fields are cut at commas outside quoted fields; a
// quote at the start of a field opens a quoted field and a quote followed by a comma or the end of the
// row closes it (neither is stored); every other quote is one of a pair, of which the second is stored,
// the pairing running on across the fields of the row. Nothing is trimmed. At least one field.
std::vector<std::string> CSV_SplitRow(std::string_view row);
