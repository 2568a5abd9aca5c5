#include "builtins/json/json_release.h"

#include "base/jobs/off_path.h"

#include <json-c/json.h>

#include <atomic>

namespace {

std::atomic<int> s_pending{0};

void Put(void* tree) {
    json_object_put(static_cast<json_object*>(tree));
    if (s_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) s_pending.notify_all();
}

} // namespace

void Json_ReleaseOffPath(json_object* json) {
    if (json == nullptr) return;
    s_pending.fetch_add(1, std::memory_order_relaxed);
    JobOffPath_Run(Put, json);
}

void Json_AwaitReleases() {
    for (int pending = s_pending.load(std::memory_order_acquire); pending != 0;
         pending = s_pending.load(std::memory_order_acquire))
        s_pending.wait(pending, std::memory_order_acquire);
}
