#include "builtins/json/json_release.h"

#include "base/jobs/off_path.h"

#include <json-c/json.h>

void Json_ReleaseOffPath(json_object* json) {
    if (json == nullptr) return;
    JobOffPath_Run([](void* tree) { json_object_put(static_cast<json_object*>(tree)); }, json);
}
