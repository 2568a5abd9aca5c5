// The read-only built-in variable event_data: the id of the ds_map that describes the event being
// delivered (a gesture), -1 outside such events. Main thread only.
#pragma once

#include <cstdint>

extern int32_t g_EventDataMap;
