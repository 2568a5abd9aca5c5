/*
 * Gathers the boxes of nearby live instances into one enclosing box, then tells a stepping
 * instance when it has moved clear of it. Both functions refresh self's box before comparing
 * edges.
 */
#include "instance/builtins/motion_extent.h"

#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"

#include <cmath>

MotionExtent Motion_ExtentAround(CInstance* self, float reach) {
    MotionExtent extent;
    if (Room_Current == nullptr) return extent;
    self->RefreshBox();
    for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext) {
        if (instance == self || !instance->IsLive()) continue;
        instance->RefreshBox();
        // The largest of the four side distances, negative when the boxes overlap: a right edge at
        // 10 and a left edge at 25 give 15.
        const float gap = std::fmax(std::fmax(instance->bbox_left - self->bbox_right, self->bbox_left - instance->bbox_right),
                                    std::fmax(instance->bbox_top - self->bbox_bottom, self->bbox_top - instance->bbox_bottom));
        if (!(gap <= reach)) continue;
        // The first box replaces the zeros, which would otherwise pull the origin into the extent.
        if (!extent.any) {
            extent = {instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom, true};
            continue;
        }
        extent.left = std::fmin(extent.left, instance->bbox_left);
        extent.top = std::fmin(extent.top, instance->bbox_top);
        extent.right = std::fmax(extent.right, instance->bbox_right);
        extent.bottom = std::fmax(extent.bottom, instance->bbox_bottom);
    }
    return extent;
}

bool Motion_PassedBy(CInstance* self, const MotionExtent& extent, float dx, float dy) {
    if (!extent.any) return true;
    self->RefreshBox();
    // Being clear on one axis is enough, provided the step leads away on it.
    return (dx > 0 && self->bbox_left > extent.right) || (dx < 0 && self->bbox_right < extent.left) ||
           (dy > 0 && self->bbox_top > extent.bottom) || (dy < 0 && self->bbox_bottom < extent.top);
}
