/*
 * Takes the machine's identifier from the first of two files that has a non-empty first line.
 */
#include "platform/system/platform_system.h"

#include <cstdio>
#include <cstring>

std::string PlatformSystem_GetMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::FILE* file = std::fopen(path, "re");
        if (file == nullptr) continue;
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // Without a line end strcspn gives the terminator's index, so the write changes nothing.
        line[std::strcspn(line, "\r\n")] = '\0';
        if (read && line[0] != '\0') return line;
    }
    return std::string();
}
