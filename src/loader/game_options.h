// The game's options as the options chunk ("OPTN") and its defaults set them; the loader fills the
// record, the runner reads it. What the layers below the loader follow (audio, the collision mode, the
// file sandbox, the draw colour) the loader keeps in runtime/state/loaded_game.h as well.
#pragma once

#include <cstdint>

// Option bits (the low 32 bits of the chunk's option word).
enum : uint32_t {
    OPTION_FULLSCREEN = 1u << 0,
    OPTION_AUDIO = 1u << 2, // the sound device opens and audio groups ("AGRP") are read
    OPTION_SHOW_CURSOR = 1u << 4,
    OPTION_ALT_ENTER_FULLSCREEN = 1u << 9,
    OPTION_PAUSE_UNFOCUSED = 1u << 15,
    OPTION_ABORT_ON_ERROR = 1u << 21,
    OPTION_COLLISION_TEST_MODE = 1u << 27,
    OPTION_FILE_SANDBOX_OFF = 1u << 28,
    OPTION_ARRAY_COPY_ON_WRITE = 1u << 29,
};

struct OptionConstant {
    char* name; // memory-manager copies
    char* value;
};

struct GameOptions {
    uint32_t bits = 0;
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t stored36 = 0;
    uint32_t stored40 = 0;
    const char* stored52 = nullptr;
    uint8_t flag56 = 255;
    uint32_t constantCount = 0;
    // The constants other than "@@SleepMargin" and "@@DrawColour", in file order.
    OptionConstant* table = nullptr;
    uint32_t tableCount = 0;
    int32_t versionMajor = 0; // "VersionMajor" and "VersionMinor", for the debug overlay's banner
    int32_t versionMinor = 0;
    uint8_t errorDialog = 1; // errors are shown
};

extern GameOptions g_Options;
