#include "builtins/json/json_release.h"

#include "base/jobs/off_path.h"

#include <json-c/json.h>

namespace {

void Put(void* tree) {
    json_object_put(static_cast<json_object*>(tree));
}

} // namespace

void Json_ReleaseOffPath(json_object* json) {
    if (json != nullptr) JobOffPath_Run(Put, json);
}

void Json_AwaitReleases() {
    // All work sent off the path, the trees among it: a wider wait is still a correct one.
    JobOffPath_AwaitQueued();
}
