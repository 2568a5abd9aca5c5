// The game's options: the options chunk ("OPTN") with the defaults that hold before it is read, and
// the keys of options.ini beside the game file.
//
// Sleep margin precedence: -sleepmargin on the command line beats "SleepMargin" of options.ini (the
// key is then not read); the chunk's constant "@@SleepMargin", read later with the game data,
// overrides both.
#pragma once

#include "base/data/data_image.h"
#include "loader/game_options.h"

#include <cstdint>

class IniFile;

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
// leaves every default in force. The copy-on-write switch of script arrays follows option bit 29;
// "@@DrawColour" also becomes the current draw colour.
// Faults of the data, and memory refused for the constants, go to the image.
bool Options_LoadChunk(CDataReader& body, uint8_t bytecodeVersion);

// The pre-graphics libraries of options.ini (every section's "PreGraphicsInitFile", in file order),
// then the "Windows" keys: "VertexBufferMethod", "AlternateSyncMethod" and "SleepMargin", each unless
// the command line fixed that setting.
void Options_ApplyWindowsIni(const IniFile& ini);

// Options_ApplyWindowsIni, then the "DEFAULT" keys: the four orientations, "Debug" and "Trace".
void RunnerLoadGame_ReadOptionsIni(const IniFile& ini);
