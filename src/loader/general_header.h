// The general header of the loaded game as a record: its identity, window size and flags, the byte-code
// format version and the layout switches. The loader reads it from the general header chunk ("GEN8").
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
    bool debuggerOff = false;
    uint8_t bytecodeVersion = 0;
    const char* configName = "Default";
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t words20[5] = {}; // game id, then four stored words
    const char* gameName = nullptr;
    uint32_t majorVersion = 0;
    bool newerLayout = false; // major version above 1: newer record layouts, cameras and game clock
    bool newerFormat = false; // v >= 15: the newer FUNC, VARI and CODE layouts
    uint32_t width = 0;       // also the game's base size
    uint32_t height = 0;
    uint32_t windowFlags = 0;
    uint32_t gameSpeed = 0; // frames per second of the game clock; 0 when the header has none
    const char* displayName = nullptr;
    uint64_t stored104 = 0;
    uint64_t usageBits = ~uint64_t{0}; // bit 2 gamepad polling, bit 57 the collision-pair set-up
    uint32_t stored120 = 0;
    uint32_t stored124 = 0;

    uint32_t GameId() const { return words20[0]; }
};

extern GeneralHeader g_GeneralHeader;

// The byte-code format version of the loaded game; 15 and later select the newer code, function
// and variable layouts. Before a game is loaded it names the newest format.
extern int32_t g_ByteCodeVersion;
