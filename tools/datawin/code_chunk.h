// Writer of the code chunk ("CODE"): a list of code entries, each naming a piece of game code and
// holding its byte code.
//
// Newer layout (byte-code version 15 and later): {name, u32 size, u16 locals count, u16 argument
// word, i32 offset of the first instruction relative to this field, u32 entry position}, the
// instruction words of all entries written before the entries. Older layout: {name, u32 size} with
// the instruction words right after.
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct CodeEntryInfo {
    std::string name; // empty: no name
    std::vector<uint32_t> words;
    uint16_t localsCount = 0;
    uint16_t argumentWord = 0; // low 13 bits the argument count, top 3 bits flags
    uint32_t entryPosition = 0;
};

// Answers the position of each entry's first instruction word in the file.
std::vector<uint32_t> DataWin_WriteCode(CDataWinWriter& w, const std::vector<CodeEntryInfo>& entries,
                                        uint8_t bytecodeVersion);
