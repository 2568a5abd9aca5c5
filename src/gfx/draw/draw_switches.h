// Switches that scripts set for drawing with the draw-state built-ins. Main thread only.
#pragma once

extern bool g_DrawEventsEnabled;  // Draw events run; true at start (draw_enable_drawevent)
extern bool g_SwfAntialias;       // vector sprites drawn with fringes; false at start
extern float g_SwfAntialiasLevel; // the fringe width, 0..1; 1 at start
extern bool g_SkeletonBlendModes; // skeleton slots drawn with their blend modes; false at start
