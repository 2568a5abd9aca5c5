// The high-score file reader over any bytes: HighScore_Decode must read or refuse every input
// without a crash or a read outside it, and whatever table it leaves, written and read back, must
// give the same table (an empty name read back as none) and, when no name was empty, the same bytes.
// Then the table is used as a game uses it: drawn (every text the drawing hands over read whole, its
// rows inside the area), and a new score entered, which must land where its value belongs and read
// back from the saved table.
#include "builtins/highscore/highscore.h"

#include <cstdlib>
#include <cstring>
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

volatile size_t s_sink = 0;

// Text operations that read every text whole, and check where it goes.
void Draw(float x, float y, const char* text) {
    if (!(x >= 0 && x <= 640 && y >= 0 && y < 480)) std::abort();
    s_sink = s_sink + std::strlen(text);
}
int32_t Width(const char* text) {
    return static_cast<int32_t>(std::strlen(text));
}

void Use() {
    HighScore_Draw(0, 0, 640, 480, HighScoreTextOps{Draw, Width});
    int32_t place = 1;
    while (place <= kHighScorePlaces && HighScore_GetValue(place) >= 1000)
        ++place;
    const bool entered = place <= kHighScorePlaces;
    HighScore_Add("newcomer", 1000);
    const std::vector<uint8_t> saved = HighScore_Encode();
    HighScore_Clear();
    HighScore_Decode(saved.data(), saved.size());
    if (entered && (HighScore_GetName(place) != "newcomer" || HighScore_GetValue(place) != 1000)) std::abort();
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
    Use();
    return 0;
}
