/*
 * Runs diagnostic commands chosen by the start of a text and reports results as fields on a script
 * object. Debug_RunCommand maps the text to a Command through the keyword table, then sets a flag,
 * calls the responsible subsystem or adds figures to the object. The memory and tracer queries
 * share StatusBytes, which reads the kernel's status file for this process.
 */
#include "debug/debug_event.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "debug/resource_counts.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "script/vm/vm_exec.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool s_breakOnError = false;

enum class Command {
    DumpMemory,
    CrashNow,
    VMTraceOn,
    VMTraceOff,
    VMBadRefsIgnore,
    VMBadRefsCrash,
    MultithreadGCOn,
    MultithreadGCOff,
    OutputDebugOn,
    OutputDebugOff,
    BreakOnError,
    ResourceCounts,
    GetUsedMem,
    None,
};

// Keywords in the order tested, each compared over its length (two over a shorter prefix).
struct Keyword {
    const char* text;
    size_t length;
    Command command;
};
// The first match wins, so no entry may be a prefix of a later one over its compared length.
// "DumpMemory" is compared over 6 characters, so "DumpMe" is enough. "MultithreadGCOff" is
// compared over 15, up to its first f, which still tells it from "MultithreadGCOn".
constexpr Keyword kKeywords[] = {
    {"DumpMemory", 6, Command::DumpMemory},
    {"CrashNow", 8, Command::CrashNow},
    {"VMTraceOn", 9, Command::VMTraceOn},
    {"VMTraceOff", 10, Command::VMTraceOff},
    {"VMBadRefsIgnore", 15, Command::VMBadRefsIgnore},
    {"VMBadRefsCrash", 14, Command::VMBadRefsCrash},
    {"MultithreadGCOn", 15, Command::MultithreadGCOn},
    {"MultithreadGCOff", 15, Command::MultithreadGCOff},
    {"OutputDebugOn", 13, Command::OutputDebugOn},
    {"OutputDebugOff", 14, Command::OutputDebugOff},
    {"BreakOnError", 12, Command::BreakOnError},
    {"ResourceCounts", 14, Command::ResourceCounts},
    {"GetUsedMem", 10, Command::GetUsedMem},
};

// Text beyond the compared length is ignored, and an empty text matches nothing. The text must not
// be null, as strncmp reads it.
Command Recognise(const char* text) {
    for (const Keyword& keyword : kKeywords) {
        if (std::strncmp(text, keyword.text, keyword.length) == 0) return keyword.command;
    }
    return Command::None;
}

// Adapts the memory dump's callback to the script object: user is the fields pointer that
// Debug_RunCommand passes along with this function.
void AddMemoryTotal(void* user, const char* key, int64_t value) {
    static_cast<QXObjectBase*>(user)->AddInt64(key, value, 0);
}

// A named field of /proc/self/status in bytes ("Name:  123 kB"), -1 when absent.
int64_t StatusBytes(const char* field) {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) return -1;
    int64_t bytes = -1;
    char line[256];
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // The colon test demands the whole field name, so a longer name that merely begins with it
        // is skipped. Reading line[length] is in bounds because the comparison has just matched
        // that many characters.
        if (std::strncmp(line, field, length) != 0 || line[length] != ':') continue;
        long long kilobytes = 0;
        // The scan skips the blanks after the colon, and 123 kB becomes 125952. A line without a
        // number leaves the result at -1.
        if (std::sscanf(line + length + 1, "%lld", &kilobytes) == 1) bytes = kilobytes * 1024;
        break;
    }
    std::fclose(file);
    return bytes;
}

} // namespace

bool Debug_BreakOnError() {
    return s_breakOnError;
}

void Debug_BreakIntoNativeDebugger() {
    // A tracer attached to the process takes the trap; without one the trap would end the process.
    const int64_t tracer = StatusBytes("TracerPid");
    // StatusBytes also multiplies this process id by 1024, but only the sign matters here: no
    // tracer gives 0 and a failed read gives -1.
    if (tracer > 0) std::raise(SIGTRAP);
}

int64_t Debug_PrivateBytes() {
    return StatusBytes("RssAnon");
}

void Debug_RunCommand(const char* text, bool quiet, QXObjectBase* fields) {
    switch (Recognise(text)) {
    case Command::DumpMemory:
        MemoryManager_DumpMemory(AddMemoryTotal, fields, quiet);
        break;
    case Command::CrashNow:
        // Through the crash path: the fatal-signal handler writes its report, then the process ends.
        std::raise(SIGSEGV);
        // Ends the process if raise returns, and keeps control from running into the next case.
        std::abort();
    case Command::VMBadRefsIgnore:
        g_VMLenient = true;
        break;
    case Command::VMBadRefsCrash:
        g_VMLenient = false;
        break;
    case Command::MultithreadGCOn:
        GC_SetThreadSetting(true);
        break;
    case Command::MultithreadGCOff:
        GC_SetThreadSetting(false);
        break;
    case Command::OutputDebugOn:
        Console_SetSystemLog(true);
        break;
    case Command::OutputDebugOff:
        Console_SetSystemLog(false);
        break;
    case Command::BreakOnError:
        s_breakOnError = true;
        break;
    case Command::ResourceCounts:
        // The last argument asks for printing, so quiet is inverted here, while the memory dump
        // takes it as it is.
        Debug_ResourceCounts(fields, !quiet);
        break;
    case Command::GetUsedMem:
        fields->AddInt64("usedMem", Debug_PrivateBytes(), 0);
        break;
    case Command::VMTraceOn:
    case Command::VMTraceOff:
    case Command::None:
        break;
    }
}
