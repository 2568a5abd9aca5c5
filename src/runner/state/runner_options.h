// The start-up settings of the command line that only the runner reads: crash reports, the game run
// next, legacy input recording, the profile dump, devices and the window, and the options that are
// only recorded. The command-line parser sets them; texts are memory-manager copies, null when not
// given. The settings the layers below read are in runtime/state/runner_settings.h.
#pragma once

#include <cstdint>

struct RunnerOptions {
    bool minidump = false;          // -minidump: crash reports on (also with -fullminidump and -headless)
    bool fullMinidump = false;      // -fullminidump: the crash report adds the process's memory map
    char* minidumpFolder = nullptr; // -minidumpdir: null for the save area
    char* exitFilePath = nullptr;   // -exit: the game file run next in the same process
    char* folder = nullptr;         // -dir
    char* debugPath = nullptr;      // -qxdebugpath
    char* recordPath = nullptr;     // -record: legacy input recording
    char* playbackPath = nullptr;   // -playback: legacy input playback
    char* profileDumpPath = nullptr; // -profiledump file seconds
    int32_t profileDumpSeconds = 0;
    bool byteCodeTrace = false;    // -vmtrace
    bool noDirectInput = false;    // -nodirectinput: device changes are not enumerated
    bool wallpaper = false;        // -wallpaper: the window covers the primary display, borderless
    bool softwareRenderer = false; // -software: recorded
    bool intelAdapter = false;     // -intel: recorded (with the second flag)
    bool intelAdapterChosen = false;
    bool vanillaGraphics = false;  // -vanillaGFX: recorded
    bool compressTextures = false; // -compresstextures: recorded
    bool runTest = false;          // -runTest: recorded
};

extern RunnerOptions g_RunnerOptions;
