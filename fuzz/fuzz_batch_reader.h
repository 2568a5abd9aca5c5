// A batch observer for the targets that draw: it reads every byte of each submitted batch, so that a
// vertex written from outside its table shows under the address sanitizer.
#pragma once

#include "gfx/vertex/vertex_batch.h"

#include <cstddef>
#include <cstdint>

inline volatile uint32_t g_fuzzBatchSum = 0;

inline void FuzzBatch_Read(int, DeviceTexture*, uint32_t layout, const uint8_t* vertices, int count) {
    const size_t stride = layout == 16 ? 16 : 24;
    uint32_t sum = 0;
    for (size_t i = 0; i < stride * static_cast<size_t>(count); ++i)
        sum += vertices[i];
    g_fuzzBatchSum = g_fuzzBatchSum + sum;
}
