// The game's options: the options chunk ("OPTN") with the defaults that hold before it is read, and
// the keys of options.ini beside the game file.
//
// Sleep margin precedence: -sleepmargin on the command line beats "SleepMargin" of options.ini (the
// key is then not read); the chunk's constant "@@SleepMargin", read later with the game data,
// overrides both.
#pragma once

#include "base/data_image.h"

#include <cstdint>

class IniFile;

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
    bool drawColourSet = false; // "@@DrawColour": for the current and the default draw colour
    uint32_t drawColour = 0;
    int32_t versionMajor = 0; // "VersionMajor" and "VersionMinor", for the debug overlay's banner
    int32_t versionMinor = 0;
    uint8_t errorDialog = 1; // errors are shown
};

extern GameOptions g_Options;

// Section "DEFAULT" of options.ini: the four orientations, stored and not used on this platform.
struct OptionsIniOrientation {
    int32_t landscape = 0;
    int32_t landscapeFlipped = 0;
    int32_t portrait = 0;
    int32_t portraitFlipped = 0;
};

extern OptionsIniOrientation g_OptionsIniOrientation;

// The defaults before the chunk is read (frees an earlier options table).
void Options_SetDefaults();

// Reads the chunk in either layout; false only for a newer layout whose version is not 2, which
// leaves every default in force. The copy-on-write switch of script arrays follows option bit 29.
// Faults of the data go to the image.
bool Options_LoadChunk(CDataReader& body, uint8_t bytecodeVersion);

// The "Windows" keys of options.ini: "VertexBufferMethod", "AlternateSyncMethod" and "SleepMargin",
// each unless the command line fixed that setting.
void Options_ApplyWindowsIni(const IniFile& ini);

// Options_ApplyWindowsIni, then the "DEFAULT" keys: the four orientations, "Debug" and "Trace".
void RunnerLoadGame_ReadOptionsIni(const IniFile& ini);
