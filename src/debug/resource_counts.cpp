/*
 * Collects the live count of each resource kind through a table of rows, then turns the rows into
 * struct fields and, on request, console lines. Each count is read once and kept, so the fields
 * and the printed lines agree. Rows differ in whether their counting function also reports the
 * highest index and the allocated length. The instance count is handled apart from the rows
 * because it depends on there being a current room.
 */
#include "debug/resource_counts.h"

#include "audio/emitter_table.h"
#include "base/console/console.h"
#include "builtins/ds/ds_tables.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "gfx/surface/surface.h"
#include "instance/events/timeline.h"
#include "instance/instances/room_instances.h"
#include "instance/motion_planning/mp_grid.h"
#include "instance/path/path_table.h"
#include "io/buffer/buffer_table.h"
#include "room/room_table.h"
#include "runtime/values/qx_object.h"
#include "sprite/font/font_table.h"
#include "sprite/sprite_table.h"

#include <cstdio>
#include <iterator>

namespace {

// While this is null the time source row has no function at all, and its count stays 0.
int32_t (*s_timeSources)() = nullptr;

// One table: a field prefix, the printed label and its count: with highest index and length (three
// fields), or the count alone (one field).
struct Row {
    const char* prefix;
    const char* label;
    DebugTableCount table;
    int32_t (*count)();
    // Has to be true just for rows that set table; a wide row without one would report the
    // defaults -1 and 0 as if they were measured.
    bool wide;
};

// Adapts a counter that answers through three pointers to the DebugTableCount form, which returns
// the live count.
int32_t ParticleSystems(int32_t* highest, int32_t* length) {
    int32_t live = 0;
    ParticleSystem_Count(&live, highest, length);
    return live;
}

int32_t ParticleTypes(int32_t* highest, int32_t* length) {
    int32_t live = 0;
    ParticleType_Count(&live, highest, length);
    return live;
}

int32_t LoadedFonts() {
    int32_t count = 0;
    // Font_Count serves as the index range, and empty places inside it are passed over: a range of
    // 5 with 2 empty places counts as 3.
    for (int32_t i = 0; i < Font_Count(); ++i)
        if (Font_Exists(i)) ++count;
    return count;
}

void Add(QXObjectBase* fields, const char* prefix, const char* suffix, int32_t value) {
    char name[64];
    // Prefix and suffix join into the field name, as in listCount. The longest one,
    // audioEmitterArrayAllocatedSize, has 30 characters; anything past 63 would be cut off.
    std::snprintf(name, sizeof name, "%s%s", prefix, suffix);
    fields->AddReal(name, value, 0);
}

} // namespace

void Debug_SetTimeSourceCount(int32_t (*count)()) {
    s_timeSources = count;
}

void Debug_ResourceCounts(QXObjectBase* fields, bool print) {
    // Built anew on each call, not static, so that the time source row picks up the function
    // installed at that moment. The row order fixes both the field order and the print order.
    const Row rows[] = {
        {"list", "DS Lists", DS_CountLists, nullptr, true},
        {"map", "DS Maps", DS_CountMaps, nullptr, true},
        {"queue", "DS Queues", DS_CountQueues, nullptr, true},
        {"grid", "DS Grids", DS_CountGrids, nullptr, true},
        {"priority", "DS Priority", DS_CountPriorities, nullptr, true},
        {"stack", "DS Stacks", DS_CountStacks, nullptr, true},
        {"mpGrid", "MP Grids", MPGrid_Count, nullptr, true},
        {"buffer", "Buffers", Buffer_Count, nullptr, true},
        {"surface", "Surfaces", nullptr, GR_Surface_Count, false},
        {"audioEmitter", "Audio Emitters", Audio_CountEmitters, nullptr, true},
        {"partSystem", "Particle Systems", ParticleSystems, nullptr, true},
        {"partEmitter", "Particle Emitters", nullptr, ParticleEmitter_LiveCount, false},
        {"partType", "Particle Types", ParticleTypes, nullptr, true},
        {"timeSource", "Time Sources", nullptr, s_timeSources, false},
        {"sprite", "Sprites", nullptr, Sprite_CountLoaded, false},
        {"path", "Paths", nullptr, Path_CountUsed, false},
        {"font", "Fonts", nullptr, LoadedFonts, false},
        {"room", "Rooms", nullptr, Room_CountResources, false},
        {"timeline", "Timelines", nullptr, TimeLine_CountLive, false},
    };
    int32_t counts[std::size(rows)];
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        int32_t highest = -1, length = 0, count = 0;
        if (row.table != nullptr)
            count = row.table(&highest, &length);
        else if (row.count != nullptr)
            count = row.count();
        counts[i] = count;
        Add(fields, row.prefix, "Count", count);
        if (row.wide) {
            Add(fields, row.prefix, "MaxIndex", highest);
            Add(fields, row.prefix, "ArrayAllocatedSize", length);
        }
    }
    const bool inRoom = Room_Current != nullptr;
    // Deactivated instances count too, since they still belong to the room.
    const int32_t instances = inRoom ? Room_Current->active.count + Room_Current->deactivated.count : 0;
    // Outside a room the field is left out rather than set to 0, so a reader has to allow for its
    // absence.
    if (inRoom) fields->AddReal("instanceCount", instances, 0);
    if (!print) return;
    DebugConsole().Output("Resource Counts\n");
    for (size_t i = 0; i < std::size(rows); ++i)
        DebugConsole().Output("%s: %d\n", rows[i].label, counts[i]);
    if (inRoom) DebugConsole().Output("Instances: %d\n", instances);
}
