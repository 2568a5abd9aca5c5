// The general header of the loaded game as a record: its identity, window size and flags and the newer
// format switch. The loader reads it from the general header chunk ("GEN8"); what the layers below the
// loader read of it (the debugger-off flag, the byte-code and major versions, the layout switch, the
// names, the clock, the usage bits and the roaming save flag) it keeps in runtime/state/loaded_game.h
// instead.
//
// Offsets from the chunk's data: 0 debugger-off flag, 1 byte-code version v, 8 configuration name,
// 12 last instance id, 16 last tile id, 20 game id and four stored words, 40 game name, 44 major
// version, 60/64/68 window width, height and flags and 72 the game speed (v >= 8), 100 display name
// (v >= 10), 104 a stored u64 (v >= 11), 112 the code's usage bits (v >= 12, else all set), 120 and
// 124 stored words (v >= 13, v >= 14). The room order that follows belongs to the room module.
#pragma once

#include <cstdint>

// Window flags of the header.
enum : uint32_t {
    WINDOW_FLAG_FULLSCREEN = 0x1,
    WINDOW_FLAG_KEEP_ASPECT = 0x10,
    WINDOW_FLAG_SHOW_CURSOR = 0x20,
    WINDOW_FLAG_RESIZABLE = 0x40,
    WINDOW_FLAG_STORE_PLATFORM = 0x1000,
    WINDOW_FLAG_ROAMING_SAVE = 0x2000,
    WINDOW_FLAG_BORDERLESS = 0x4000,
};

struct GeneralHeader {
    const uint8_t* data = nullptr; // the chunk's data in the image
    uint32_t size = 0;
    const char* configName = "Default";
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t words20[5] = {}; // game id, then four stored words
    bool newerFormat = false; // v >= 15: the newer FUNC, VARI and CODE layouts
    uint32_t width = 0;       // also the game's base size
    uint32_t height = 0;
    uint32_t windowFlags = 0;
    uint64_t stored104 = 0;
    uint32_t stored120 = 0;
    uint32_t stored124 = 0;

    uint32_t GameId() const { return words20[0]; }
};

extern GeneralHeader g_GeneralHeader;
