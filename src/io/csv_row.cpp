/*
 * Splits a row in one pass over its bytes, appending to the last field and steering by three
 * flags: inside quotes, at a field's start, and halfway through a pair of quotes.
 */
#include "io/csv_row.h"

std::vector<std::string> CSV_SplitRow(std::string_view row) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    bool fieldStart = true;
    bool pairOpen = false; // the first quote of a pair was dropped
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        const bool closes = i + 1 == row.size() || row[i + 1] == ',';
        if (c == '"' && fieldStart && !quoted) {
            quoted = true;
            fieldStart = false;
            continue;
        }
        fieldStart = false;
        if (c == '"' && quoted && closes) {
            quoted = false;
            continue;
        }
        if (c == '"') {
            // In "a""b" the third character is dropped and the fourth stored, giving a"b.
            if (pairOpen) fields.back() += c;
            pairOpen = !pairOpen;
            continue;
        }
        if (c == ',' && !quoted) {
            fields.emplace_back();
            fieldStart = true;
            continue;
        }
        fields.back() += c;
    }
    return fields;
}
