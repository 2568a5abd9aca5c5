// The names of events, keys and mouse buttons that error reports use.
//
// Event_GetName and Key_GetName may answer a shared buffer (512 and 64 bytes) that the next call of
// the same function overwrites; the others answer constant texts. Main thread only.
#pragma once

#include <cstdint>

const char* Event_GetName(int32_t type, int32_t subtype);
const char* Key_GetName(int32_t key);
const char* MouseEvent_GetName(int32_t subtype);
const char* OtherEvent_GetName(int32_t subtype);
const char* AsyncEvent_GetName(int32_t subtype);
