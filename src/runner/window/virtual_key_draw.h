// How the visible virtual keys reach the screen: a 2-D projection over the back buffer (one unit a
// pixel from its top-left corner) with the render states saved and restored around the keys, and each
// key as two untextured white triangles at depth 0.5 through the draw batch.
#pragma once

#include "input/virtual_keys.h"

IOVirtualKeyDrawLink Runner_VirtualKeyDrawLink();
