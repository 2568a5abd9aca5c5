// Command 18: the pixels of textures and surfaces, read back from the graphics device.
#include "base/memory/memory_manager_ptr.h"
#include "base/threads/thread.h"
#include "debug/debug_wire.h"
#include "debug/query/debug_query_commands.h"
#include "debug/debug_request.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/vertex/vertex_batch.h"
#include "io/buffer/buffer.h"

namespace {

constexpr int kRGBA = 6;

// The item of one texture: its ids, size and RGBA bytes; false when it cannot be read back.
bool WritePixels(IBuffer* out, int32_t textureId, int32_t surfaceId) {
    CTexture* info = GR_Texture_GetInfo(textureId);
    if (info == nullptr || !info->Resident() || info->texture->format != kRGBA) return false;
    const int width = info->texture->width;
    const int height = info->texture->height;
    if (width <= 0 || height <= 0) return false;
    GR_Batch_Flush();
    // Freed also when the reply's growth raises.
    const MemoryManagerPtr<uint8_t> pixels(GR_Texture_ReadPixels(info->texture, 0, 0, width, height));
    if (pixels == nullptr) return false;
    const int64_t bytes = int64_t{width} * height * 4;
    Debug_WriteS32(out, textureId);
    Debug_WriteS32(out, surfaceId);
    Debug_WriteU32(out, static_cast<uint32_t>(width));
    Debug_WriteU32(out, static_cast<uint32_t>(height));
    Debug_WriteU32(out, static_cast<uint32_t>(bytes));
    out->WriteBlock(buffer_u8, pixels.get(), static_cast<int32_t>(bytes));
    return true;
}

} // namespace

bool Debug_QueryPixels(DebugRequest& in, IBuffer* out) {
    int32_t count;
    if (!in.S32(&count)) return false;
    if (count < 0) count = 0;
    if (!in.Fits(static_cast<uint32_t>(count), 8)) return false;
    Debug_WriteU32(out, static_cast<uint32_t>(count));
    // Only the main thread owns the graphics device.
    const bool onMainThread = Thread_IsMainThread();
    for (int32_t n = 0; n < count; ++n) {
        uint32_t id, textureFlag;
        if (!in.U32(&id) || !in.U32(&textureFlag)) return false;
        const int32_t surfaceId = textureFlag != 0 ? -1 : static_cast<int32_t>(id);
        const int32_t textureId = textureFlag != 0 ? static_cast<int32_t>(id) : GR_Surface_GetTexture(surfaceId);
        if (!onMainThread || !WritePixels(out, textureId, surfaceId)) Debug_WriteS32(out, -1);
    }
    return true;
}
