// The switches a rollback session sets while it runs; all are off without one. Tests set them.
#pragma once

#include "runtime/rvalue.h"

#include <cstdint>
#include <string>

struct QXObjectBase;

// Queries on managed objects walk their instance lists instead of the collision tree, place_free
// walks the active list, and writes to managed instances' variables are checked.
extern bool Rollback_ManagedInstanceMode;

// While count is above zero (during draw events and before the session's start event) managed
// instances may not be written, created, destroyed or changed; message is named in the refusals.
struct ManagedWriteGuard {
    int32_t count = 0;
    std::string message = "No error";

    bool Raised() const { return count > 0; }
};
extern ManagedWriteGuard g_ManagedWriteGuard;

// Installed by the runner: for a write of value to variable id of an instance in managed mode,
// raises the refusal and answers true when the write must not happen.
using ManagedWriteCheck = bool (*)(QXObjectBase* instance, int32_t id, const RValue* value);
extern ManagedWriteCheck Variable_ManagedWriteCheck;
