// The high-score file reader over any bytes: HighScore_Decode must read or refuse every input
// without a crash or a read outside it, and whatever table it leaves, written and read back, must
// give the same table and the same bytes again.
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
    // An entry whose name is empty is written without a name and with 0.
    for (Row& row : table)
        if (row.name && row.name->empty()) row = {std::nullopt, 0};
    for (Row& row : table)
        if (!row.name) row.value = 0;
    HighScore_Clear();
    HighScore_Decode(saved.data(), saved.size());
    if (Table() != table) std::abort();
    if (HighScore_Encode() != saved) std::abort();
    return 0;
}
