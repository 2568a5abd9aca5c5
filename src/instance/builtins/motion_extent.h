// The box around the other live instances of the current room that a moving instance can reach, for the
// motion built-ins that step an instance many times: past that box no step can meet one, so the steps
// left are taken at once instead of one query each.
#pragma once

class CInstance;

struct MotionExtent {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
};

// The box around the boxes of the current room's other live instances whose gap to self's box is at most
// reach (pixels): self meets one only inside it. Empty without a current room.
MotionExtent Motion_ExtentAround(CInstance* self, float reach);

// Whether self, moving by (dx, dy) each step, has left the extent behind: every later step keeps it
// outside. True for an empty extent.
bool Motion_PassedBy(CInstance* self, const MotionExtent& extent, float dx, float dy);
