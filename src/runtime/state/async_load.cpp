/*
 * Holds one global map id, starting at -1 for no map.
 */
#include "runtime/state/async_load.h"

int32_t g_AsyncLoadMap = -1;
