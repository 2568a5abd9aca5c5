// draw_path (path, x, y, absolute): raises "Trying to drawn non-existing path." for a missing path;
// else draws the path in the draw colour at its own coordinates when absolute, starting at (x, y)
// otherwise. Registered with the graphics block.
#pragma once

void PathDraw_InitFunctions();
