// The rules for managed instances while a rollback session runs; all are off without one. The session
// switches managed mode and raises the write guard; tests set them.
#pragma once

#include <cstdint>
#include <string>

// Queries on managed objects walk their instance lists instead of the collision tree, place_free
// walks the active list, and writes to managed instances' variables are checked. Changed only through
// Instance_SetManagedMode.
extern bool g_ManagedInstanceMode;

// Switches managed mode, installing the variable write check (Instance_RefuseManagedWrite) while it
// is on and removing it when it is off.
void Instance_SetManagedMode(bool on);

// While count is above zero (during draw events and before the session's start event) managed
// instances may not be written, created, destroyed or changed; message is named in the refusals.
struct ManagedWriteGuard {
    int32_t count = 0;
    std::string message = "No error";

    bool Raised() const { return count > 0; }
};
extern ManagedWriteGuard g_ManagedWriteGuard;
