// What the audio system reads of the current output device.
#pragma once

#include <cstdint>

// The channel count and the rate of the current context's device; 2 and 48000 without one.
int32_t Audio_GetOutputChannels();
int32_t Audio_GetOutputSampleRate();
