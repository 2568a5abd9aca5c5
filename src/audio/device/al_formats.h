// The format table of the device layer: channels and bytes per sample of each format enum.
#pragma once

#include <cstdint>

// 0 for a value that is not a format.
int32_t FormatChannelCount(int32_t format);
int32_t FormatBytesPerSample(int32_t format);
// Whether alBufferData takes the format: mono and stereo in 8 and 16 bits, 32-bit float and double.
bool FormatIsUploadable(int32_t format);
