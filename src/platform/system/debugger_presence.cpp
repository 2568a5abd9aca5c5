/*
 * Looks up the tracer's pid in the kernel's status text on each call, so a debugger attached later
 * is noticed, and raises SIGTRAP only with one present, since the signal's default action ends the
 * process.
 */
#include "platform/system/debugger_presence.h"

#include <csignal>
#include <cstdio>
#include <cstring>

bool Platform_DebuggerAttached() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            int pid = 0;
            attached = std::sscanf(line + 10, "%d", &pid) == 1 && pid != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

void Platform_BreakIntoDebugger() {
    if (Platform_DebuggerAttached()) std::raise(SIGTRAP);
}
