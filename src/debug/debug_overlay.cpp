/*
 * Defines the overlay's flag word, which starts with every part off.
 */
#include "debug/debug_overlay.h"

uint32_t g_DebugOverlayFlags = 0;
