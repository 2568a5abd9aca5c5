#include "builtins/json/json_release.h"

#include "base/jobs/off_path.h"

#include <json-c/json.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

// Children put between two looks at whether a build runs: a few microseconds of freeing.
constexpr size_t kSlice = 64;

// Builds running on the main thread (0 or 1).
std::atomic<int> s_building{0};
// Trees handed over, and trees put; the first is written by the main thread only.
std::atomic<uint64_t> s_handed{0};
std::atomic<uint64_t> s_released{0};

void WaitWhileBuilding() {
    for (int building = s_building.load(std::memory_order_acquire); building != 0;
         building = s_building.load(std::memory_order_acquire))
        s_building.wait(building, std::memory_order_acquire);
}

size_t Children(json_object* json) {
    switch (json_object_get_type(json)) {
    case json_type_array:
        return json_object_array_length(json);
    case json_type_object:
        return static_cast<size_t>(json_object_object_length(json));
    default:
        return 0;
    }
}

// Puts the children of a container a slice at a time, waiting between slices while a build runs; a
// child with more than a slice of children of its own is emptied so first. Nothing reads a member's
// name, which may be text of a container that has changed since.
void Empty(json_object* json) {
    if (json_object_is_type(json, json_type_array)) {
        // From the end, so that nothing moves.
        for (size_t length = json_object_array_length(json); length > 0;) {
            WaitWhileBuilding();
            size_t count = 0;
            for (; count < kSlice && count < length; ++count) {
                json_object* child = json_object_array_get_idx(json, length - 1 - count);
                if (Children(child) > kSlice) Empty(child);
            }
            json_object_array_del_idx(json, length - count, count);
            length -= count;
        }
    } else if (json_object_is_type(json, json_type_object)) {
        lh_table* table = json_object_get_object(json);
        for (lh_entry* entry = lh_table_head(table); entry != nullptr;) {
            WaitWhileBuilding();
            for (size_t count = 0; entry != nullptr && count < kSlice; ++count) {
                lh_entry* next = lh_entry_next(entry);
                auto* child = static_cast<json_object*>(lh_entry_v(entry));
                if (Children(child) > kSlice) Empty(child);
                lh_table_delete_entry(table, entry);
                entry = next;
            }
        }
    }
}

void Put(void* tree) {
    auto* json = static_cast<json_object*>(tree);
    Empty(json);
    json_object_put(json);
    s_released.fetch_add(1, std::memory_order_release);
    s_released.notify_all();
}

} // namespace

void Json_ReleaseOffPath(json_object* json) {
    if (json == nullptr) return;
    s_handed.fetch_add(1, std::memory_order_relaxed);
    JobOffPath_Run(Put, json);
}

void Json_AwaitReleases() {
    // All work sent off the path, the trees among it: a wider wait is still a correct one.
    JobOffPath_AwaitQueued();
}

JsonBuildScope::JsonBuildScope() {
    // Within another scope the releases are paused: waiting for one would never end.
    if (s_building.load(std::memory_order_relaxed) == 0) {
        const uint64_t handed = s_handed.load(std::memory_order_relaxed);
        for (uint64_t released = s_released.load(std::memory_order_acquire); released + 1 < handed;
             released = s_released.load(std::memory_order_acquire))
            s_released.wait(released, std::memory_order_acquire);
    }
    s_building.fetch_add(1, std::memory_order_acq_rel);
}

JsonBuildScope::~JsonBuildScope() {
    if (s_building.fetch_sub(1, std::memory_order_acq_rel) == 1) s_building.notify_all();
}
