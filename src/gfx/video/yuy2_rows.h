// The row converters behind Video_ConvertYUY2, one for each instruction set, and the choice among them.
// A row converter turns `pairs` pairs of pixels (4 bytes in, 8 bytes out each) that the caller has checked
// lie inside the sample into the header's RGBA; every one of them gives exactly the plain one's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Yuy2Rows { Plain, Sse2, Avx2 };

// Whether this machine can run the converter (the plain one always can).
bool Video_Yuy2RowsSupported(Yuy2Rows rows);

// The converter that Video_ConvertYUY2 uses: the widest one this machine supports, chosen once.
Yuy2Rows Video_Yuy2RowsChosen();

// Video_ConvertYUY2 through the given converter, which must be supported.
void Video_ConvertYUY2Using(Yuy2Rows rows, const uint8_t* sample, size_t length, int width, int height,
                            int stride, uint8_t* out);

void Video_ConvertYUY2RowPlain(const uint8_t* sample, uint8_t* out, size_t pairs);
#if defined(__x86_64__)
void Video_ConvertYUY2RowSse2(const uint8_t* sample, uint8_t* out, size_t pairs);
// Needs a CPU with AVX2; the rest of the build does not assume one.
void Video_ConvertYUY2RowAvx2(const uint8_t* sample, uint8_t* out, size_t pairs);
#endif
