// The read-only built-in variable event_data: the id of the ds_map that describes the event being
// performed (a skeleton animation event) or delivered (a gesture), -1 outside such events. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

extern int32_t g_EventDataMap;

// The getter of event_data: the map id as a number.
bool GV_EventData(QXObjectBase* self, int32_t arrayIndex, RValue* out);
