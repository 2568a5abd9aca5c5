// Releasing a json-c tree that nothing else references once its call has its answer. Freeing a large
// tree costs about as much as building it, so it is done on a job worker when the runner has them.
// The C library's heap serialises a free on one thread against an allocation on another, so the
// worker frees a slice of the tree at a time and pauses between slices while the main thread builds
// a tree (json-c allocating block after block); the rest of a call (printing, filling containers from
// the pool allocator) and the time between calls go on beside it.
#pragma once

struct json_object;

// Main thread: puts the tree (null is ignored) now or later, on any thread; the caller no longer
// touches it nor anything in it.
void Json_ReleaseOffPath(json_object* json);

// Main thread: returns once every tree handed to Json_ReleaseOffPath has been put. Not within a
// JsonBuildScope.
void Json_AwaitReleases();

// Main thread, around building a tree: releases still running pause at their next slice until it
// ends. First, releases handed over before the latest one finish, so that no more than one earlier
// tree is held while a tree is built. A scope opened within another waits for nothing.
class JsonBuildScope {
  public:
    JsonBuildScope();
    ~JsonBuildScope();
    JsonBuildScope(const JsonBuildScope&) = delete;
    JsonBuildScope& operator=(const JsonBuildScope&) = delete;
};
