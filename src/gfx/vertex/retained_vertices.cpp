#include "gfx/vertex/retained_vertices.h"

#include "gfx/device/device.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/gpu/gpu_buffer.h"

#include <new>

namespace {

// Every live instance, so that a device release reaches their buffers.
CRetainedVertices* g_head = nullptr;

} // namespace

CRetainedVertices::CRetainedVertices() : m_next(g_head) {
    if (g_head != nullptr) g_head->m_previous = this;
    g_head = this;
}

CRetainedVertices::~CRetainedVertices() {
    ReleaseBuffer();
    if (m_previous != nullptr)
        m_previous->m_next = m_next;
    else
        g_head = m_next;
    if (m_next != nullptr) m_next->m_previous = m_previous;
}

void* CRetainedVertices::Write(int type, int layoutSize, int count) {
    // The room first: a vector that cannot grow keeps its bytes, so the kept vertices stay drawable.
    try {
        m_bytes.resize(static_cast<size_t>(count) * static_cast<size_t>(layoutSize));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ReleaseBuffer();
    m_type = type;
    m_layout = layoutSize;
    m_count = 0;
    return m_bytes.data();
}

void CRetainedVertices::Finish(int written) {
    m_count = written;
    m_bytes.resize(static_cast<size_t>(written) * static_cast<size_t>(m_layout));
}

void CRetainedVertices::Draw(DeviceTexture* texture) {
    if (m_count == 0) return;
    if (m_buffer == nullptr && GR_D3D_HasDevice())
        m_buffer = Gpu_CreateBuffer(m_bytes.size(), GpuBufferUsage::Static, m_bytes.data());
    GR_Batch_DrawKept(m_type, texture, static_cast<uint32_t>(m_layout), m_bytes.data(), m_count, m_buffer);
}

void CRetainedVertices::ReleaseBuffer() {
    // Without a device the buffer went with it (or the process is ending after it): nothing to call.
    if (GR_D3D_HasDevice()) Gpu_DestroyBuffer(m_buffer);
    m_buffer = nullptr;
}

void RetainedVertices_ReleaseDeviceBuffers() {
    for (CRetainedVertices* kept = g_head; kept != nullptr; kept = kept->m_next)
        kept->ReleaseBuffer();
}
