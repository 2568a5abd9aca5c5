// What the layers below the loader read of the loaded game: the general header's format switches, names
// and clock, and the options that the services follow. The loader fills it as it reads the general header
// chunk and the options chunk (the options' part goes back to its defaults before each game's options are
// read); the audio clears `audio` when the command line asks for no audio. Main thread only.
#pragma once

#include <cstdint>

struct LoadedGame {
    // The general header's.
    bool debuggerOff = false;
    uint8_t bytecodeVersion = 0;
    uint32_t majorVersion = 0;
    bool newerLayout = false; // major version above 1: newer record layouts, cameras and game clock
    uint32_t gameId = 0;
    const char* gameName = nullptr;
    const char* displayName = nullptr;
    uint32_t gameSpeed = 0;            // frames per second of the game clock; 0 when the header has none
    uint64_t usageBits = ~uint64_t{0}; // bit 2 gamepad polling, bit 57 the collision-pair set-up
    bool roamingSave = false;          // window flag 0x2000: the save area lies in the roaming data folder

    // The options'.
    bool audio = false; // option bit 2: the sound device opens and audio groups are read
    // Option bit 27 (collision test mode), for the life of the process: boxes lie on whole pixels with
    // inclusive right and bottom edges; clear, they stay fractional with exclusive right and bottom edges.
    bool integerBounds = false;
    bool fileSandboxOff = false; // option bit 28: paths outside the save area and the game's folder are kept
    bool drawColourSet = false;  // "@@DrawColour": for the current and the default draw colour
    uint32_t drawColour = 0;
};

extern LoadedGame g_LoadedGame;

// The byte-code format version of the loaded game; 15 and later select the newer code, function
// and variable layouts. Before a game is loaded it names the newest format.
extern int32_t g_ByteCodeVersion;
