// Fetching ahead the instance fields that the world's per-frame walks read (the body walks before and
// after the steps, the dispatch of the contact records), so that a walk does not wait on each
// instance's memory in turn. A prefetch reads nothing and never faults, so the instance it names may
// already be gone. Main thread only.
#pragma once

#include "instance/instances/instance.h"

#include <cstddef>

namespace physics_prefetch {

// Field offsets of CInstance (a class with a base, hence the offsetof warning, which is safe here:
// the offsets are only used as addresses to fetch).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kKind = offsetof(CInstance, objectKind);
constexpr size_t kObjectIndexEnd = offsetof(CInstance, object_index) + sizeof(int32_t);
constexpr size_t kObject = offsetof(CInstance, object);
constexpr size_t kPhysicsObject = offsetof(CInstance, physicsObject);
constexpr size_t kFlagsEnd = offsetof(CInstance, flags) + sizeof(uint32_t);
constexpr size_t kPlaceEnd = offsetof(CInstance, y) + sizeof(float);
static_assert(offsetof(CInstance, physicsObject) >= kObject && offsetof(CInstance, flags) >= kObject &&
              offsetof(CInstance, image_angle) >= kObject && offsetof(CInstance, x) >= kObject &&
              offsetof(CInstance, flags) < kPlaceEnd && offsetof(CInstance, image_angle) < kPlaceEnd);
static_assert(offsetof(CInstance, flags) >= kKind && offsetof(CInstance, flags) < kObjectIndexEnd);
static_assert(kPhysicsObject < kFlagsEnd);
constexpr size_t kLinks = offsetof(CInstance, collisionEventLink) < offsetof(CInstance, movedLink)
                              ? offsetof(CInstance, collisionEventLink)
                              : offsetof(CInstance, movedLink);
constexpr size_t kLinksEnd = (offsetof(CInstance, collisionEventLink) < offsetof(CInstance, movedLink)
                                  ? offsetof(CInstance, movedLink)
                                  : offsetof(CInstance, collisionEventLink)) +
                             sizeof(CInstanceLink);
#pragma GCC diagnostic pop

// Fetches the bytes [from, to) of the object at at: one fetch per 48 bytes and one at the end, so
// every cache line of the span is asked for whatever the alignment.
inline void Span(const void* at, size_t from, size_t to) {
    const char* base = static_cast<const char*>(at);
    for (size_t offset = from; offset < to; offset += 48)
        __builtin_prefetch(base + offset);
    __builtin_prefetch(base + to - 1);
}

} // namespace physics_prefetch

// The fields the dispatch of a contact record reads: the object kind, the flags and the object index.
inline void Physics_PrefetchForDispatch(const CInstance* instance) {
    if (instance == nullptr) return;
    physics_prefetch::Span(instance, physics_prefetch::kKind, physics_prefetch::kObjectIndexEnd);
}

// The fields the dead sweep reads: the physics-object link and the flags.
inline void Physics_PrefetchForSweep(const CInstance* instance) {
    if (instance == nullptr) return;
    physics_prefetch::Span(instance, physics_prefetch::kPhysicsObject, physics_prefetch::kFlagsEnd);
}

// The fields the write-back reads and writes: the object and physics-object links, the flags, the
// angle and the place, and the collision queue links that marking an instance moved rewrites.
inline void Physics_PrefetchForWriteBack(const CInstance* instance) {
    if (instance == nullptr) return;
    physics_prefetch::Span(instance, physics_prefetch::kObject, physics_prefetch::kPlaceEnd);
    physics_prefetch::Span(instance, physics_prefetch::kLinks, physics_prefetch::kLinksEnd);
}
