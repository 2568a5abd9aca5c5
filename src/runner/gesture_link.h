// The gestures' link to the instances, the ds maps, the views and the clock (input/gesture).
#pragma once

#include "input/gesture/gesture_events.h"

GestureLink Runner_GestureLink();
