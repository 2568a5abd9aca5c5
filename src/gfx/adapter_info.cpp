/*
 * Defines the single adapter record that the header declares for sharing.
 */
#include "gfx/adapter_info.h"

GraphicsAdapterInfo g_GraphicsAdapter;
