// Releasing a json-c tree that nothing else references once its call has its answer. Freeing a large
// tree costs about as much as building it, so it is done on a job worker when the runner has them.
#pragma once

struct json_object;

// Main thread: puts the tree (null is ignored) now or later, on any thread; the caller no longer
// touches it nor anything in it.
void Json_ReleaseOffPath(json_object* json);
