// The start-up settings of the command line that the layers below the runner read: the game data loader
// and the options, the interpreter, the save area, audio, networking, the debugger's queries and
// rollback. The command-line parser sets them; the loader reads them and the options files may change
// the ones that the command line did not fix. The settings only the runner reads are its own
// (runner/state/runner_options.h).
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
    bool debugMark = false;     // -debug, or "Debug" of options.ini
    bool trace = false;         // -trace, or "Trace" of options.ini
    bool noErrors = false;      // -noerrors: run-time errors are logged but no dialog is shown
    bool extensionsOff = false; // -ext: native extension functions are not called
    bool noAudio = false;       // -noaudio
    bool networkDebug = false;  // -networkdebug: the socket layer logs what it sends
};

extern RunnerSettings g_RunnerSettings;
