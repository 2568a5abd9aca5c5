// The high-score table: the ten best scores, each a player name (or none) and a signed 32-bit value,
// best first, and its file form.
//
// File form (little-endian): "HISC", the file's total size (u32), then ten records of a name length
// n (u32, 0 for no name), the n name bytes, 0xF0 padding up to a multiple of 4, and the value (i32,
// written as 0 for an entry without a name; an empty name is a name, and reads back as none).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int32_t kHighScorePlaces = 10;
// The longest name a record may carry; a longer one ends a load.
constexpr uint32_t kHighScoreNameMax = 256;

// Every entry becomes "<nobody>" with 0; the changed flag is left as it is.
void HighScore_Clear();

// Enters the name with the value at the first place whose value is lower, moving the places below
// down by one (the tenth drops out), and sets the changed flag. A value that beats no place changes
// nothing; an equal value goes below those already there. A name is kept to its first
// kHighScoreNameMax bytes (whole characters), the longest a load reads back.
void HighScore_Add(const char* name, int32_t value);

// The name of place 1 to 10 (none for an entry without a name, and for any other place).
std::optional<std::string> HighScore_GetName(int32_t place);
// The value of place 1 to 10; 0 for any other place.
int32_t HighScore_GetValue(int32_t place);

// Whether an add changed the table since the last load or save.
bool HighScore_Changed();

// Place 1 to 10 as the table holds it, read in place (name null for an entry without a name; a place
// outside gives both empty).
struct HighScorePlaceView {
    const std::string* name = nullptr;
    int32_t value = 0;
};
HighScorePlaceView HighScore_PlaceView(int32_t place);
// Whether the values descend from place 1 as adds keep them: true after a clear, and after a load whose
// places descend (a file may hold them in any order); adds keep it as it is.
bool HighScore_KeptInOrder();

// Reads a table from the bytes of a file. Nothing changes when the data is shorter than the header,
// its magic is not "HISC", or its stored size exceeds the data. Otherwise the records replace the
// places in order until one names more than 256 bytes or is cut by the end of the data: that place
// and the ones after keep their entries. A name of length 0 becomes none; a name holding a zero byte
// is kept up to it. The changed flag is cleared in every case.
void HighScore_Decode(const uint8_t* data, size_t size);

// The table in file form; clears the changed flag.
std::vector<uint8_t> HighScore_Encode();

// How the table is drawn: text at a position with the current font, colour and alignment, and the
// width of a text.
struct HighScoreTextOps {
    void (*draw)(float x, float y, const char* text);
    int32_t (*width)(const char* text);
};

// Draws the ten places in rows (y2 - y1) / 10 high from y1: each name at x1 (none for an entry without
// a name), each value ending at x2.
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const HighScoreTextOps& ops);
