// The "ResourceCounts" debug command: the counts of the engine's resource tables as fields of a struct,
// and, when asked, as lines on the debug console ("Resource Counts", then one line per table).
// Tables of higher layers answer through the hooks the runner installs; a table without a hook counts
// as empty.
#pragma once

#include <cstdint>

class QXObjectBase;

// A table's live entries, with its highest live index (-1 when none) and its allocated length.
using DebugTableCount = int32_t (*)(int32_t* highest, int32_t* length);

struct DebugResourceHooks {
    DebugTableCount particleSystems = nullptr;
    int32_t (*particleEmitters)() = nullptr;
    DebugTableCount particleTypes = nullptr;
    // Time sources below the three built-in roots.
    int32_t (*timeSources)() = nullptr;
};
void Debug_SetResourceHooks(const DebugResourceHooks& hooks);

// Adds the count fields to fields in their fixed order; with print, writes the lines.
void Debug_ResourceCounts(QXObjectBase* fields, bool print);
