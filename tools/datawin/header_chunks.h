// Writers of the general header ("GEN8") and the options chunk ("OPTN").
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Empty texts are written as string fields of 0.
struct GeneralHeaderInfo {
    uint8_t debuggerOff = 1;
    uint8_t bytecodeVersion = 17;
    std::string configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    uint32_t stored[4] = {};
    std::string gameName = "Game";
    uint32_t majorVersion = 2;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t windowFlags = 0;
    uint32_t gameSpeed = 60;
    std::string displayName = "Game";
    uint64_t stored104 = 0;
    uint64_t usageBits = ~uint64_t{0};
    uint32_t stored120 = 0;
    uint32_t stored124 = 0;
    std::vector<uint32_t> roomOrder; // room indices in play order
};

// The header under tag ("GEN8", "GEN7" or "GENL"): its fields up to where the byte-code version puts
// the room order (byte 44 up to version 7, then 100, 104, 112, 120, 124 and from version 14 byte 128),
// then the order: a count and the room indices.
void DataWin_WriteGeneralHeader(CDataWinWriter& w, const GeneralHeaderInfo& info, const char* tag = "GEN8");

struct OptionsInfo {
    uint32_t version = 2; // newer layout only: any other value makes the loader ignore the chunk
    uint32_t bits = 0;
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t stored36 = 0;
    uint32_t stored40 = 0;
    std::string stored52;
    uint32_t flag56 = 0;
    std::vector<std::pair<std::string, std::string>> constants; // (name, value)
};

// The newer layout (negative marker, version, option bits).
void DataWin_WriteOptions(CDataWinWriter& w, const OptionsInfo& info);
// The older layout: one word per setting (bit n of info.bits in its own word).
void DataWin_WriteOptionsOlderLayout(CDataWinWriter& w, const OptionsInfo& info);
