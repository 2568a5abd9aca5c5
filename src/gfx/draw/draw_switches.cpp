/*
 * Gives the drawing switches their storage and their values at start.
 */
#include "gfx/draw/draw_switches.h"

bool g_DrawEventsEnabled = true;
bool g_SwfAntialias = false;
float g_SwfAntialiasLevel = 1.0f;
bool g_SkeletonBlendModes = false;
