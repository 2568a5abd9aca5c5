// The placement tests of the motion built-ins and planners: whether an instance, were it at (x, y),
// would meet instances of a target there. The instance is tried in place and put back: its position,
// box and box flags end as they were, and the collision tree is not touched. Targets follow the target
// walk (-1 self, -2 other, -3 all, an object with its descendants, an instance id); the instance itself
// and instances that are not live never count. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The first live instance of the target (only solid ones when solidOnly) that the instance meets at
// (x, y), in the target walk's order; null when it meets none.
CInstance* Motion_MeetingAt(CInstance* instance, float x, float y, int32_t target, bool solidOnly);
// Free at (x, y): target -3 with checkAll meets no instance at all, -3 without it no solid instance,
// any other target no instance of that target.
bool Motion_IsFreeAt(CInstance* instance, float x, float y, int32_t target, bool checkAll);
// No solid instance at (x, y).
inline bool Motion_PlaceFree(CInstance* instance, float x, float y) {
    return Motion_IsFreeAt(instance, x, y, -3, false);
}
// No instance at all at (x, y).
inline bool Motion_PlaceEmpty(CInstance* instance, float x, float y) {
    return Motion_IsFreeAt(instance, x, y, -3, true);
}
