// Records every batch the batcher submits (with or without a device) for the scope of the object, so a
// test can read the vertices a drawing routine wrote. Take() submits the pending batch first.
#pragma once

#include "gfx/draw/vertices.h"
#include "gfx/vertex/vertex_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

struct CapturedBatch {
    int type = 0;
    DeviceTexture* texture = nullptr;
    uint32_t layout = 0;
    int count = 0;
    std::vector<uint8_t> bytes;

    const ColourVertex& Colour(int i) const { return reinterpret_cast<const ColourVertex*>(bytes.data())[i]; }
    const TexturedVertex& Textured(int i) const {
        return reinterpret_cast<const TexturedVertex*>(bytes.data())[i];
    }
};

class BatchCapture {
  public:
    BatchCapture() {
        // Vertex memory large enough that requests join as they would in a running game (it grows only
        // when a request does not fit, submitting first).
        EXPECT_NE(GR_Batch_AllocVertices(PR_POINTLIST, nullptr, 24, 4096), nullptr);
        GR_Batch_ReturnVertices(4096);
        GR_Batch_Flush();
        Batches().clear();
        GR_Batch_SetObserver(Record);
    }
    ~BatchCapture() { GR_Batch_SetObserver(nullptr); }
    BatchCapture(const BatchCapture&) = delete;
    BatchCapture& operator=(const BatchCapture&) = delete;

    // The batches submitted since the last Take, after submitting the pending one.
    std::vector<CapturedBatch> Take() {
        GR_Batch_Flush();
        std::vector<CapturedBatch> taken;
        taken.swap(Batches());
        return taken;
    }

  private:
    static std::vector<CapturedBatch>& Batches() {
        static std::vector<CapturedBatch> batches;
        return batches;
    }
    static void Record(int type, DeviceTexture* texture, uint32_t layout, const uint8_t* vertices,
                       int count) {
        const int stride = layout == 16 ? 16 : 24;
        CapturedBatch batch{type, texture, layout, count, {}};
        batch.bytes.assign(vertices, vertices + static_cast<size_t>(stride) * static_cast<size_t>(count));
        Batches().push_back(std::move(batch));
    }
};
