/*
 * Holds one map id, which starts at -1 for none.
 */
#include "runtime/state/event_data.h"

int32_t g_EventDataMap = -1;
