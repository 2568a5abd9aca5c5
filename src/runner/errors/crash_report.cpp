/*
 * Reports a fatal signal: the script call stack goes to standard output, then a text report with
 * signal, address, script stack and backtrace goes to a file. Runner_InstallCrashHandlers prepares
 * the working folder and the report kind in globals, and OnFatalSignal later reads them through
 * Runner_WriteMinidump. The fault may have struck inside the allocator, so the handler's side
 * works with fixed buffers and PlatformCrash_ output calls, and changes here must keep to that.
 */
#include "runner/errors/crash_report.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/console/console.h"
#include "platform/files/platform_files.h"
#include "platform/system/crash_signals.h"
#include "runner/state/runner_options.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/state/runner_settings.h"
#include "storage/game_paths.h"

namespace {

constexpr int kStdout = 1;
// Counts the closing zero, so the longest path has 4095 characters.
constexpr size_t kPathSize = 4096;

// Everything the handler needs is prepared here, so that it allocates nothing.
char g_workingFolder[kPathSize];
bool g_fullReport = false;

// The script call stack, innermost first, as debug_get_callstack gives it: the name, and ":" with
// the line + 1 when the line is known.
void WriteScriptStack(int fd) {
    // An empty stack has a null head and prints nothing, but g_ppStackTraceHead itself must point
    // at a head before a handler can run.
    for (const StackTraceFrame* frame = *g_ppStackTraceHead; frame != nullptr; frame = frame->previous) {
        PlatformCrash_Write(fd, frame->name != nullptr ? frame->name : "");
        if (frame->line >= 0) {
            PlatformCrash_Write(fd, ":");
            PlatformCrash_WriteDecimal(fd, static_cast<int64_t>(frame->line) + 1);
        }
        PlatformCrash_Write(fd, "\n");
    }
}

bool Append(char* path, size_t* length, const char* text) {
    const size_t add = std::strlen(text);
    // Keeps a byte for the closing zero: at length 4090, five more characters fit and six are
    // refused. A refused text leaves path and length as they were.
    if (*length + add >= kPathSize) return false;
    std::memcpy(path + *length, text, add + 1);
    *length += add;
    return true;
}

// The report's folder: -minidumpdir, else the save area once known, else the working folder.
const char* ReportFolder() {
    if (g_RunnerOptions.minidumpFolder != nullptr && *g_RunnerOptions.minidumpFolder != '\0')
        return g_RunnerOptions.minidumpFolder;
    const char* saveArea = IO_CachedSavePrePend();
    // May still be an empty string, when the working folder could not be stored; the report name
    // is then relative.
    return *saveArea != '\0' ? saveArea : g_workingFolder;
}

void OnFatalSignal(int signal, const void* address) {
    PlatformCrash_Write(kStdout, "\nException detected during headless!\nKVL stack frame is!\n");
    // Printed before the file is tried, so the stack is out even if no report can be created.
    WriteScriptStack(kStdout);
    if (*g_ppStackTraceHead != nullptr && (*g_ppStackTraceHead)->name != nullptr) {
        PlatformCrash_Write(kStdout, "Failing function is\n");
        PlatformCrash_Write(kStdout, (*g_ppStackTraceHead)->name);
        PlatformCrash_Write(kStdout, "\n");
    }
    Runner_WriteMinidump(signal, address);
    // A script error cannot be raised from a signal handler: its text goes out as it stands.
    PlatformCrash_Write(kStdout, "Exception happened code=");
    PlatformCrash_WriteHex(kStdout, static_cast<uint64_t>(signal), 8);
    PlatformCrash_Write(kStdout, " address=0x");
    PlatformCrash_WriteHex(kStdout, reinterpret_cast<uintptr_t>(address), 1);
    PlatformCrash_Write(kStdout, "\n");
    // The handler must not return: after a fault such as SIGSEGV the same instruction would run
    // again.
    PlatformCrash_Exit(1);
}

} // namespace

bool Runner_CrashReportsEnabled() {
    // Headless runs count as enabled even without a minidump option.
    return g_RunnerOptions.minidump || g_RunnerOptions.fullMinidump || g_RunnerSettings.headless;
}

bool Runner_InstallCrashHandlers() {
    if (!Runner_CrashReportsEnabled()) return false;
    g_fullReport = g_RunnerOptions.fullMinidump;
    std::string folder;
    // A folder that cannot be read or is longer than 4094 characters is stored as empty.
    if (!PlatformFiles_GetCurrentFolder(folder) || folder.size() + 1 >= kPathSize) folder.clear();
    std::memcpy(g_workingFolder, folder.c_str(), folder.size() + 1);
    // Comes last because a signal may arrive as soon as the handler is in place, and it reads both
    // globals.
    return PlatformCrash_Install(OnFatalSignal);
}

void Runner_RemoveCrashHandlers() {
    PlatformCrash_Uninstall();
}

void Runner_WriteMinidump(int signal, const void* address) {
    char uuid[37];
    // A UUID is 36 characters plus the closing zero. Without one the report is named crash.txt;
    // the 6 includes the zero.
    if (!PlatformCrash_NewUuid(uuid)) std::memcpy(uuid, "crash", 6);
    if (DebugConsole().IsAvailable()) {
        PlatformCrash_Write(kStdout, "CreateMiniDump called...\nminidump - ");
        PlatformCrash_Write(kStdout, uuid);
        PlatformCrash_Write(kStdout, "\n");
    }
    const char* folder = ReportFolder();
    char path[kPathSize] = "";
    size_t length = 0;
    const size_t folderLength = std::strlen(folder);
    // Once a part is refused, the later ones are skipped and path keeps what did fit, which the
    // failure message below prints.
    bool fits = Append(path, &length, folder);
    if (folderLength > 0 && folder[folderLength - 1] != '/' && folder[folderLength - 1] != '\\')
        fits = fits && Append(path, &length, "/");
    fits = fits && Append(path, &length, uuid) && Append(path, &length, ".txt");
    for (size_t i = 0; i < length; ++i) {
        if (path[i] == '\\') path[i] = '/';
    }
    // With a folder present, the steps above guarantee a separator before the name, so the search
    // finds one. The path is cut there for the call and then restored.
    if (fits && folderLength > 0) {
        // The folder part of the path, separators already turned to '/'.
        char* name = std::strrchr(path, '/');
        *name = '\0';
        PlatformCrash_MakeFolders(path);
        *name = '/';
    }
    int error = 0;
    // A path that did not fit is treated as a failed creation, with error still 0.
    const int fd = fits ? PlatformCrash_CreateFile(path, &error) : -1;
    if (fd < 0) {
        PlatformCrash_Write(kStdout, "CreateFile ");
        PlatformCrash_Write(kStdout, path);
        PlatformCrash_Write(kStdout, " failed. Error: ");
        PlatformCrash_WriteDecimal(kStdout, error);
        PlatformCrash_Write(kStdout, " \n");
        return;
    }
    PlatformCrash_Write(fd, "Crash report\nSignal: ");
    PlatformCrash_WriteDecimal(fd, signal);
    PlatformCrash_Write(fd, " (");
    PlatformCrash_Write(fd, PlatformCrash_SignalName(signal));
    PlatformCrash_Write(fd, ")\nAddress: 0x");
    PlatformCrash_WriteHex(fd, reinterpret_cast<uintptr_t>(address), 1);
    PlatformCrash_Write(fd, "\n\nScript call stack:\n");
    WriteScriptStack(fd);
    PlatformCrash_Write(fd, "\nBacktrace:\n");
    PlatformCrash_WriteBacktrace(fd);
    // The map shows where each module was loaded, which allows raw addresses in the report to be
    // matched to a module.
    if (g_fullReport) {
        PlatformCrash_Write(fd, "\nMemory map:\n");
        PlatformCrash_CopyFile("/proc/self/maps", fd);
    }
    PlatformCrash_Close(fd);
    PlatformCrash_Write(kStdout, "Crash report created.\nCrash report filepath is ");
    PlatformCrash_Write(kStdout, path);
    PlatformCrash_Write(kStdout, ".\n");
}
