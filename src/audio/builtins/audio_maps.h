// The audio answers that are new ds maps: the listener's data and description and a recorder's.
// Main thread only.
#pragma once

#include <cstdint>

// A new ds map of the listener's vectors ("x" .. "up_z") for index 0 with a record, else -1.
int32_t Audio_GetListenerData(int32_t index);
// A new ds map {"name": "default", "mask": 1, "index": 0} for index 0, else -1.
int32_t Audio_GetListenerInfo(int32_t index);
// A new ds map {"name", "index", "data_format" 4, "sample_rate" 16000, "channels" 0}, or -1 with
// "device %d not available" (outside the list) or "device %d no longer attached" (one past its end).
int32_t Audio_GetRecorderInfo(int32_t index);
