// Vertices that their owner keeps between frames and rewrites only when what they were built from
// changes: a copy in memory and a static device buffer made from it at the first draw after a write. The
// device buffers of every instance are released with the batcher's device objects (device reset,
// shut-down) and made again from the copies at their next draw. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct DeviceTexture;
struct GpuBuffer;

class CRetainedVertices {
  public:
    CRetainedVertices();
    ~CRetainedVertices();
    CRetainedVertices(const CRetainedVertices&) = delete;
    CRetainedVertices& operator=(const CRetainedVertices&) = delete;

    // Room for count vertices of a list type and a built-in layout (its size: 16, 24 or 36; see
    // vertex_batch.h), replacing what was kept; the caller writes them and then calls Finish with how
    // many it wrote (at most count). Null, with what was kept as it was, when the memory cannot grow.
    [[nodiscard]] void* Write(int type, int layoutSize, int count);
    void Finish(int written);

    // The kept vertices drawn with the texture through GR_Batch_DrawKept.
    void Draw(DeviceTexture* texture);

    int Count() const { return m_count; }

    // Called from GR_Batch_ReleaseDeviceObjects.
    friend void RetainedVertices_ReleaseDeviceBuffers();

  private:
    void ReleaseBuffer();

    std::vector<uint8_t> m_bytes;
    int m_type = 0;
    int m_layout = 0;
    int m_count = 0;
    GpuBuffer* m_buffer = nullptr; // made from m_bytes; null until the next draw with a device
    CRetainedVertices* m_next = nullptr;
    CRetainedVertices* m_previous = nullptr;
};

// Releases the device buffer of every instance; their copies stay.
void RetainedVertices_ReleaseDeviceBuffers();
