// The instances' side of gestures (input/gesture): which objects have Gesture events, the instances
// under a window point, the ds maps of the events and their delivery. Main thread only.
#pragma once

#include "input/gesture/gesture_events.h"

GestureLink Instance_GestureLink();
