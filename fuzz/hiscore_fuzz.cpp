// The high-score file reader over any bytes: HighScore_Decode must read or refuse every input
// without a crash or a read outside it, and whatever table it leaves, written and read back, must
// give the same table (an empty name read back as none) and, when no name was empty, the same bytes.
#include "builtins/highscore/highscore.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Row {
    std::optional<std::string> name;
    int32_t value;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Table() {
    std::vector<Row> rows;
    for (int32_t place = 1; place <= kHighScorePlaces; ++place)
        rows.push_back({HighScore_GetName(place), HighScore_GetValue(place)});
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HighScore_Clear();
    HighScore_Decode(data, size);
    if (HighScore_Changed()) std::abort();
    const std::vector<uint8_t> saved = HighScore_Encode();
    std::vector<Row> table = Table();
    // An entry without a name is written with 0; one whose name is empty is written with its value and a
    // name of length 0, which reads back as no name.
    bool emptyName = false;
    for (Row& row : table)
        if (!row.name) row.value = 0;
    for (Row& row : table)
        if (row.name && row.name->empty()) {
            row.name.reset();
            emptyName = true;
        }
    HighScore_Clear();
    HighScore_Decode(saved.data(), saved.size());
    if (Table() != table) std::abort();
    // Written again, an empty name that became no name is written with 0.
    if (!emptyName && HighScore_Encode() != saved) std::abort();
    return 0;
}
