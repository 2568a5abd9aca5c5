// The falloff model setting: the distance model given to every voice played at a position.
#pragma once

#include <cstdint>

// Stores n (also out of range). For 0..8 the device context's model follows; otherwise one line on
// the debug console and the device model stays. Nothing while audio is off.
void Audio_SetFalloffModel(int32_t n);
int32_t Audio_GetFalloffModel();
// The device code of the setting: 0 for 0, 0xD000 + n for 1..8, else -1 with one line per call.
int32_t Audio_GetFalloffModelCode();
// Back to 0 (start-up).
void Audio_ResetFalloffModel();
