// What the read-only built-in variable event_data answers (script/builtins/script_variables.h): the id
// of the ds_map that describes the event being performed (a skeleton animation event) or delivered (a
// gesture), -1 outside such events. Main thread only.
#pragma once

#include <cstdint>

extern int32_t g_EventDataMap;
