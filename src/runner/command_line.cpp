/*
 * Works out which game file to run and turns the process arguments into settings. Options live in
 * a table that pairs each name with its argument count and an action, and the parser looks up each
 * token there and steps over the arguments. Results go to g_RunnerSettings and a few globals of
 * other subsystems. The default game file has to be set before parsing if -debug is to take it
 * into account, and a relative path is made absolute after parsing, once -game has had its say.
 */
#include "runner/command_line.h"

#include "base/memory_manager.h"
#include "base/timing.h"
#include "debug/debug_overlay.h"
#include "io/file_system.h"
#include "runtime/gc_thread.h"
#include "runtime/runner_settings.h"
#include "script/code.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* CopyText(const char* text, size_t length) {
    // Only length bytes are copied below, so the closing zero has to come from the allocation
    // itself.
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

void ReplacePath(char*& slot, const char* text) {
    // The copy is made before the old value is freed, so text may point into the string being
    // replaced. If the allocation fails, the slot ends up null.
    char* copy = CopyText(text, std::strlen(text));
    MemoryManager_Free(slot);
    slot = copy;
}

// atol with the result held to 32 bits.
int32_t TextToInt(const char* text) {
    // Text without a leading number gives 0 and trailing text is ignored: "12ms" gives 12. Where
    // long has 64 bits, "3000000000" is cut to 2147483647.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The parser calls apply only when that many tokens follow, so an action may read a[0] up to
// a[arguments - 1] without a check.
struct CommandLineOption {
    const char* name;
    int arguments;
    void (*apply)(const char* const* arguments); // null: the option has no effect yet
};

RunnerSettings& Settings() {
    return g_RunnerSettings;
}

constexpr CommandLineOption kOptions[] = {
    {"-game", 1, [](const char* const* a) { ReplacePath(Settings().gameFilePath, a[0]); }},
    {"-debug", 0,
     [](const char* const*) {
         // A game file known at this point (given earlier or beside the program) leaves -debug off.
         if (Settings().gameFilePath != nullptr) return;
         Settings().debugMark = true;
         g_DebugOverlayFlags = DEBUG_OVERLAY_ON;
     }},
    {"-trace", 0, [](const char* const*) { Settings().trace = true; }},
    {"-noerrors", 0, [](const char* const*) { Settings().noErrors = true; }},
    {"-oldexec", 0, [](const char* const*) { g_EventExecutionOff = true; }},
    {"-inawindow", 0, [](const char* const*) { Settings().inAWindow = true; }},
    {"-minidump", 0, [](const char* const*) { Settings().minidump = true; }},
    {"-fullminidump", 0, [](const char* const*) { Settings().fullMinidump = true; }},
    {"-minidumpdir", 1, [](const char* const* a) { ReplacePath(Settings().minidumpFolder, a[0]); }},
    {"-steam", 0, [](const char* const*) { Settings().storePlatform = true; }},
    {"-audiodebug", 0, [](const char* const*) { g_DebugOverlayFlags |= DEBUG_OVERLAY_AUDIO; }},
    {"-headless", 0,
     [](const char* const*) {
         Settings().headless = true;
         GC_SetHeadless(true);
     }},
    {"-sleepmargin", 1,
     [](const char* const* a) {
         g_SleepMargin = TextToInt(a[0]);
         Settings().sleepMarginFromCommandLine = true;
     }},
    {"-multivb", 0,
     [](const char* const*) {
         Settings().vertexBufferMethod = 1;
         Settings().vertexBufferMethodFromCommandLine = true;
     }},
    {"-novb", 0,
     [](const char* const*) {
         // Shares its field with -multivb, so the later of the two on the command line wins.
         Settings().vertexBufferMethod = 2;
         Settings().vertexBufferMethodFromCommandLine = true;
     }},
    {"-manualvsync", 0,
     [](const char* const*) {
         Settings().manualVsync = true;
         Settings().manualVsyncFromCommandLine = true;
     }},
    {"-exit", 1, nullptr},
    {"-dir", 1, nullptr},
    {"-qxdebugpath", 1, nullptr},
    {"-record", 1, nullptr},
    {"-playback", 1, nullptr},
    {"-output", 1, nullptr},
    {"-debugoutput", 1, nullptr},
    {"-profiledump", 2, nullptr},
};

const CommandLineOption* FindOption(const char* token) {
    for (const CommandLineOption& option : kOptions)
        if (std::strcmp(option.name, token) == 0) return &option;
    return nullptr;
}

} // namespace

void Runner_SetDefaultGameFile(const char* programFolder) {
    if (programFolder == nullptr || *programFolder == '\0') return;
    // Joined without adding a separator: "/opt/game/" gives "/opt/game/data.win".
    const std::string path = std::string(programFolder) + "data.win";
    if (!IO_FileExists(path.c_str())) return;
    ReplacePath(g_RunnerSettings.gameFilePath, path.c_str());
}

void Runner_ParseCommandLine(int argc, const char* const* argv) {
    RunnerSettings& settings = g_RunnerSettings;
    // Only these four are reset. The game file path must survive, since a default set earlier is
    // what -game replaces and -debug tests.
    settings.debugMark = false;
    settings.inAWindow = false;
    g_DebugOverlayFlags = 0;
    g_EventExecutionOff = false;

    for (int i = 1; i < argc; ++i) {
        const CommandLineOption* option = FindOption(argv[i]);
        if (option == nullptr) continue;
        // With too few tokens left the option cannot be complete, and parsing ends there.
        if (argc - 1 - i < option->arguments) break;
        if (option->apply != nullptr) option->apply(argv + i + 1);
        // Steps over the arguments; the loop adds one for the option itself. For "-game a.win
        // -trace", i goes from 1 to 2 and then to 3, so a.win is never looked up as an option.
        i += option->arguments;
    }
}

void Runner_MakeGameFileAbsolute() {
    // A reference to the setting itself, so ReplacePath below updates it in place.
    char*& path = g_RunnerSettings.gameFilePath;
    if (path == nullptr || path[0] == '/' || path[0] == '\\') return;
    char* folder = IO_GetCurrentDirectory();
    if (folder != nullptr && *folder != '\0') {
        std::string absolute(folder);
        if (absolute.back() != '/') absolute += '/';
        absolute += path;
        ReplacePath(path, absolute.c_str());
    }
    // The folder text belongs to this function and is released whether or not it was used.
    MemoryManager_Free(folder);
}
