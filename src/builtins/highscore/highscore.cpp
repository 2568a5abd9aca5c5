#include "builtins/highscore/highscore.h"

#include <cstdio>
#include <cstring>

namespace {

struct HighScoreEntry {
    std::optional<std::string> name;
    int32_t value = 0;
};

constexpr char kDefaultName[] = "<nobody>";
constexpr uint8_t kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint8_t kPadding = 0xF0;

HighScoreEntry s_table[kHighScorePlaces] = {
    {kDefaultName, 0}, {kDefaultName, 0}, {kDefaultName, 0}, {kDefaultName, 0}, {kDefaultName, 0},
    {kDefaultName, 0}, {kDefaultName, 0}, {kDefaultName, 0}, {kDefaultName, 0}, {kDefaultName, 0},
};
bool s_changed = false;
// Whether the values descend from place 1, as adds keep them: after a clear, and after a load that read
// them so (a file may hold its places in any order).
bool s_inOrder = true;

uint32_t ReadU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

size_t Padding(size_t length) {
    return (4 - length % 4) % 4;
}

// Reads one record at data[*offset]; false when it names too long a name or runs past size.
bool ReadRecord(const uint8_t* data, size_t size, size_t* offset, HighScoreEntry* entry) {
    if (size - *offset < 4) return false;
    const uint32_t length = ReadU32(data + *offset);
    if (length > kHighScoreNameMax) return false;
    const size_t recordSize = 4 + length + Padding(length) + 4;
    if (size - *offset < recordSize) return false;
    const char* name = reinterpret_cast<const char*>(data + *offset + 4);
    if (length == 0) {
        entry->name.reset();
    } else {
        entry->name = std::string(name, strnlen(name, length));
    }
    entry->value = static_cast<int32_t>(ReadU32(data + *offset + recordSize - 4));
    *offset += recordSize;
    return true;
}

// The name as the table keeps it: at most the bytes a load reads back, cut before a character that would
// not fit whole, so that a long name never ends the next start's load.
std::string KeptName(const char* name) {
    size_t length = strnlen(name, kHighScoreNameMax + 1);
    if (length > kHighScoreNameMax) {
        length = kHighScoreNameMax;
        // Back to the first byte of the character the cut falls in.
        while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    return std::string(name, length);
}

bool Descends() {
    for (int32_t place = 1; place < kHighScorePlaces; ++place)
        if (s_table[place].value > s_table[place - 1].value) return false;
    return true;
}

} // namespace

void HighScore_Clear() {
    for (HighScoreEntry& entry : s_table)
        entry = {kDefaultName, 0};
    s_inOrder = true;
}

void HighScore_Add(const char* name, int32_t value) {
    int32_t place = 0;
    while (place < kHighScorePlaces && s_table[place].value >= value)
        ++place;
    if (place == kHighScorePlaces) return;
    // The name is made before any place moves: a refusal of its memory leaves the table as it was.
    std::string kept = KeptName(name != nullptr ? name : "");
    for (int32_t below = kHighScorePlaces - 1; below > place; --below)
        s_table[below] = std::move(s_table[below - 1]);
    s_table[place] = {std::move(kept), value};
    s_changed = true;
}

std::optional<std::string> HighScore_GetName(int32_t place) {
    if (place < 1 || place > kHighScorePlaces) return std::nullopt;
    return s_table[place - 1].name;
}

int32_t HighScore_GetValue(int32_t place) {
    return place < 1 || place > kHighScorePlaces ? 0 : s_table[place - 1].value;
}

bool HighScore_Changed() {
    return s_changed;
}

HighScorePlaceView HighScore_PlaceView(int32_t place) {
    if (place < 1 || place > kHighScorePlaces) return {};
    const HighScoreEntry& entry = s_table[place - 1];
    return {entry.name ? &*entry.name : nullptr, entry.value};
}

bool HighScore_KeptInOrder() {
    return s_inOrder;
}

void HighScore_Decode(const uint8_t* data, size_t size) {
    s_changed = false;
    if (data == nullptr || size < 8 || std::memcmp(data, kMagic, 4) != 0 || ReadU32(data + 4) > size) return;
    size_t offset = 8;
    for (HighScoreEntry& entry : s_table) {
        HighScoreEntry read;
        if (!ReadRecord(data, size, &offset, &read)) break;
        entry = std::move(read);
    }
    s_inOrder = Descends();
}

std::vector<uint8_t> HighScore_Encode() {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    WriteU32(out, 0);
    for (const HighScoreEntry& entry : s_table) {
        const std::string& name = entry.name ? *entry.name : std::string();
        WriteU32(out, static_cast<uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), Padding(name.size()), kPadding);
        WriteU32(out, entry.name ? static_cast<uint32_t>(entry.value) : 0);
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    s_changed = false;
    return out;
}

void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const HighScoreTextOps& ops) {
    const int64_t rowHeight = (static_cast<int64_t>(y2) - y1) / 10;
    for (int32_t place = 0; place < kHighScorePlaces; ++place) {
        const float y = static_cast<float>(y1 + place * rowHeight);
        if (s_table[place].name) ops.draw(static_cast<float>(x1), y, s_table[place].name->c_str());
        char value[256];
        std::snprintf(value, sizeof value, "%d", s_table[place].value);
        ops.draw(static_cast<float>(static_cast<int64_t>(x2) - ops.width(value)), y, value);
    }
}
