// Releasing a json-c tree that nothing else references once its call has its answer. Freeing a large
// tree costs about as much as building it, so it is done on a job worker when the runner has them.
// The allocator serialises a free on one thread against an allocation on another, so a call that
// builds a tree first waits for the releases still running: back-to-back calls cost what freeing in
// place would, and a call with other work after it returns early.
#pragma once

struct json_object;

// Main thread: puts the tree (null is ignored) now or later, on any thread; the caller no longer
// touches it nor anything in it.
void Json_ReleaseOffPath(json_object* json);

// Main thread: returns once every tree handed to Json_ReleaseOffPath has been put.
void Json_AwaitReleases();
