// The start-up settings of the command line that the game data loader and the options read. The
// command-line parser sets them; the loader reads them and the options files may change the ones
// that the command line did not fix.
#pragma once

#include <cstdint>

struct RunnerSettings {
    char* gameFilePath = nullptr; // memory-manager text, absolute; null until found or given
    bool headless = false;        // -headless: no open-file dialog when the game file is missing
    bool inAWindow = false;       // -inawindow: the full-screen settings of the game data are ignored
    bool storePlatform = false;   // -steam, or window flag 0x1000 of the general header
    bool sleepMarginFromCommandLine = false; // -sleepmargin was given: options.ini leaves the margin
    int32_t vertexBufferMethod = 0;          // 0 default, 1 multiple buffers (-multivb), 2 none (-novb)
    bool vertexBufferMethodFromCommandLine = false;
    bool manualVsync = false; // -manualvsync, or "AlternateSyncMethod" of options.ini
    bool manualVsyncFromCommandLine = false;
    bool debugMark = false;         // -debug, or "Debug" of options.ini
    bool trace = false;             // -trace, or "Trace" of options.ini
    bool noErrors = false;          // -noerrors: run-time errors are logged but no dialog is shown
    bool minidump = false;          // -minidump: crash reports on (also with -fullminidump and -headless)
    bool fullMinidump = false;      // -fullminidump: the crash report adds the process's memory map
    char* minidumpFolder = nullptr; // -minidumpdir: memory-manager text; null for the save area
    // The other options of the command line, kept for the subsystems that read them. Texts are
    // memory-manager copies, null when not given.
    char* exitFilePath = nullptr;    // -exit: the game file run next in the same process
    char* folder = nullptr;          // -dir
    char* debugPath = nullptr;       // -qxdebugpath
    char* recordPath = nullptr;      // -record: legacy input recording
    char* playbackPath = nullptr;    // -playback: legacy input playback
    char* profileDumpPath = nullptr; // -profiledump file seconds
    int32_t profileDumpSeconds = 0;
    bool byteCodeTrace = false;    // -vmtrace
    bool extensionsOff = false;    // -ext: native extension functions are not called
    bool noAudio = false;          // -noaudio
    bool networkDebug = false;     // -networkdebug: the socket layer logs what it sends
    bool noDirectInput = false;    // -nodirectinput: device changes are not enumerated
    bool wallpaper = false;        // -wallpaper: the window covers the primary display, borderless
    bool softwareRenderer = false; // -software: recorded
    bool intelAdapter = false;     // -intel: recorded (with the second flag)
    bool intelAdapterChosen = false;
    bool vanillaGraphics = false;  // -vanillaGFX: recorded
    bool compressTextures = false; // -compresstextures: recorded
    bool runTest = false;          // -runTest: recorded
};

extern RunnerSettings g_RunnerSettings;
