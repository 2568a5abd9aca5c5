/*
 * Keeps the paths in one vector whose index is the path id. Loading fills it from the chunk; the
 * other functions look slots up, append new ones or empty them in place, so an id keeps its
 * meaning until the table is freed. Path_Find answers null both for a bad id and for an empty
 * slot, and the functions that take one id lean on that.
 */
#include "instance/path/path_table.h"

#include "base/data/data_image.h"
#include "instance/path/path.h"
#include "runtime/values/code_error.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PathSlot {
    std::unique_ptr<CPath> path;
    std::string name;
};

std::vector<PathSlot> g_Paths;

int32_t PathCount() {
    return static_cast<int32_t>(g_Paths.size());
}

// The 9 fixed characters, at most 11 for the number and the terminator make 21, which fits the 32.
std::string NewPathName(int32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", id);
    return name;
}

// One entry of the chunk, which must lie inside it; null after a fault.
std::unique_ptr<CPath> ReadPath(CDataReader& body, uint32_t offset, std::string* name) {
    CDataImage& image = body.Image();
    if (offset < body.Begin() || offset >= body.End()) {
        image.SetFault("a path entry at %u lies outside the chunk", offset);
        return nullptr;
    }
    // An entry states no length of its own, so its reader may run up to the end of the chunk.
    CDataReader entry = image.Range(offset, body.End());
    const char* text = entry.String();
    auto path = std::make_unique<CPath>();
    path->kind = entry.I32();
    path->closed = entry.U32() != 0;
    // Each level of a smooth path doubles its samples: the file's value is held to what the
    // built-ins allow.
    path->precision = std::clamp(entry.I32(), 0, kPathMaxPrecision);
    const uint32_t count = entry.Count(12);
    // Tested before the resize, so that a failed count does not size the vector.
    if (image.Failed()) return nullptr;
    path->points.resize(count);
    for (PathPoint& point : path->points) {
        point.x = entry.F32();
        point.y = entry.F32();
        point.speed = entry.F32();
    }
    if (image.Failed()) return nullptr;
    path->ComputeInternal();
    // A smooth path makes up to 255 samples for each point the file gives: they are charged as drawn.
    if (!image.Draw(uint64_t{path->samples.size()} * sizeof(PathSample), "a path's samples")) return nullptr;
    *name = text != nullptr ? text : "";
    return path;
}

} // namespace

void Path_Load(CDataReader& body) {
    Path_Free();
    CDataImage& image = body.Image();
    const uint32_t count = body.Count(4);
    g_Paths.resize(count);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t offset = body.U32();
        // An offset of 0 still uses up its slot, so the paths after it keep the ids their place in
        // the list gives them.
        if (image.Failed() || offset == 0) continue;
        g_Paths[i].path = ReadPath(body, offset, &g_Paths[i].name);
    }
    if (image.Failed()) Path_Free();
}

void Path_Free() {
    g_Paths.clear();
    g_Paths.shrink_to_fit();
}

// The path has its own allocation, so the pointer stays good while the table grows; deleting the
// path or freeing the table ends it.
CPath* Path_Find(int32_t id) {
    return id >= 0 && id < PathCount() ? g_Paths[id].path.get() : nullptr;
}

bool Path_Exists(int32_t id) {
    return Path_Find(id) != nullptr;
}

int32_t Path_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < PathCount(); ++i)
        if (g_Paths[i].path && g_Paths[i].name == name) return i;
    return -1;
}

// The text belongs to the slot: copy it before adding or deleting paths, as a growing table may
// move its slots.
const char* Path_GetName(int32_t id) {
    return Path_Exists(id) ? g_Paths[id].name.c_str() : "<undefined>";
}

int32_t Path_CountUsed() {
    return static_cast<int32_t>(std::count_if(g_Paths.begin(), g_Paths.end(),
                                              [](const PathSlot& slot) { return slot.path != nullptr; }));
}

int32_t Path_Number() {
    return PathCount();
}

int32_t Path_Add() {
    const int32_t id = PathCount();
    g_Paths.push_back({std::make_unique<CPath>(), NewPathName(id)});
    return id;
}

int32_t Path_Duplicate(int32_t id) {
    const CPath* source = Path_Find(id);
    if (source == nullptr) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*source);
    const int32_t newId = PathCount();
    g_Paths.push_back({std::move(copy), NewPathName(newId)});
    return newId;
}

bool Path_Assign(int32_t target, int32_t source) {
    const CPath* from = Path_Find(source);
    if (from == nullptr || target < 0 || target >= PathCount()) return false;
    // A missing path assigned to itself has already answered false above, without the error.
    if (target == source) {
        Code_RaiseError("ERROR: Can not assign a path to itself!");
        return false;
    }
    if (!g_Paths[target].path) g_Paths[target].path = std::make_unique<CPath>();
    g_Paths[target].path->Assign(*from);
    return true;
}

bool Path_Delete(int32_t id) {
    if (!Path_Exists(id)) return false;
    // Emptied, not erased: deleting id 2 of 0..4 leaves a length of 5, and the next new path gets
    // id 5.
    g_Paths[id] = PathSlot{};
    return true;
}
