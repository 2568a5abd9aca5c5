/*
 * Reads, writes and copies rectangles of pixels. The functions that touch pixels flush the vertex
 * batch first, so that draws still queued take effect before a texture is read or changed. Reads
 * and writes share Texture_ClipRect, whose result pairs the part inside the texture (x0, y0,
 * width, height) with its place in the caller's block (column, row). A screen read goes through
 * the texture read, or through a copy of the window when the frame is drawn there. The rectangle
 * copy goes the other way round: it draws a quad and then puts back the matrices, view area and
 * viewport it disturbed.
 */
#include "gfx/device/readback.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/texture_clip.h"
#include "gfx/display/device_frame.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A zeroed block for a width x height rectangle of bytesPerPixel-byte pixels, or null when the heap cannot
// give it or its size passes the address range: a script can ask for any rectangle.
uint8_t* AllocRect(int width, int height, size_t bytesPerPixel) {
    size_t size = 0;
    // Callers reject sizes of zero or less first, since a negative int would become a huge size_t.
    // With a 64-bit size_t the product of two positive ints fits, so only the last factor needs
    // the overflow check.
    if (__builtin_mul_overflow(static_cast<size_t>(width) * static_cast<size_t>(height), bytesPerPixel, &size))
        return nullptr;
    // The zero fill matters: callers copy only the clipped part and leave the rest of the block as
    // it comes.
    return static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
}

GpuTexture* DeviceObjects(DeviceTexture* texture) {
    GR_D3D_EnsureTexture(texture, true, -1, nullptr, 0, 0);
    // The views can still be null after the ensure call, so callers take null as a reason to give
    // up.
    return texture->views != nullptr ? texture->views->texture : nullptr;
}

// A rectangle of the frame drawn into the window frame, four bytes a pixel like the frame target; the part
// outside the window is zero.
uint8_t* ReadWindowFrame(int x, int y, int width, int height) {
    int frameWidth = 0, frameHeight = 0;
    std::vector<uint8_t> frame;
    TextureClip clip;
    // The order of the tests counts: an empty rectangle never costs a window read, and the clip
    // needs the frame size that the window read fills in.
    if (width <= 0 || height <= 0 || !Display_ReadWindow(&frameWidth, &frameHeight, &frame) ||
        !Texture_ClipRect(frameWidth, frameHeight, x, y, width, height, &clip))
        return nullptr;
    uint8_t* block = AllocRect(width, height, 4);
    if (block == nullptr) return nullptr;
    const size_t rowBytes = static_cast<size_t>(clip.width) * 4;
    // Block rows are width pixels apart and frame rows frameWidth apart, so each row is copied
    // alone. A 4 x 4 read at (-1, -1) has row 1 and column 1, so its first pixel lands at byte (1
    // * 4 + 1) * 4 = 20.
    for (int i = 0; i < clip.height; ++i)
        std::memcpy(block + ((static_cast<size_t>(i + clip.row) * width) + clip.column) * 4,
                    frame.data() + ((static_cast<size_t>(clip.y0 + i) * frameWidth) + clip.x0) * 4, rowBytes);
    return block;
}

} // namespace

uint8_t* GR_Texture_ReadPixelsExt(DeviceTexture* texture, int x, int y, int width, int height) {
    GR_Batch_Flush();
    TextureClip clip;
    if (texture == nullptr || width <= 0 || height <= 0 ||
        !Texture_ClipRect(texture->width, texture->height, x, y, width, height, &clip))
        return nullptr;
    // Asked for only after the clip, so a rectangle wholly outside the texture creates no device
    // objects.
    GpuTexture* device = DeviceObjects(texture);
    if (device == nullptr) return nullptr;
    const size_t b = static_cast<size_t>(Graphics_BytesPerPixel(texture->format));
    // The smart pointer frees the block if the device read fails; release() at the end hands it to
    // the caller.
    MemoryManagerPtr<uint8_t> block(AllocRect(width, height, b));
    if (block == nullptr) return nullptr;
    // Holds just the clipped part with its rows packed, which are then spread into the wider rows
    // of the block.
    std::vector<uint8_t> region(static_cast<size_t>(clip.width) * clip.height * b);
    if (!Gpu_ReadTexture(device, clip.x0, clip.y0, clip.width, clip.height, region.data())) return nullptr;
    const size_t rowBytes = static_cast<size_t>(clip.width) * b;
    for (int i = 0; i < clip.height; ++i)
        std::memcpy(block.get() + ((static_cast<size_t>(i + clip.row) * width) + clip.column) * b,
                    region.data() + i * rowBytes, rowBytes);
    return block.release();
}

uint8_t* GR_Texture_ReadPixels(DeviceTexture* texture, int x, int y, int width, int height) {
    return GR_Texture_ReadPixelsExt(texture, x, y, width, height);
}

uint8_t* GR_Screen_ReadPixels(int x, int y, const int& width, const int& height, int* format) {
    GR_Batch_Flush();
    DeviceTexture* screen = GR_D3D_ScreenTexture();
    if (screen == nullptr) return nullptr;
    // Written before the pixels are read, so the caller has the format even when the read itself
    // returns null.
    if (format != nullptr) *format = screen->format;
    if (!Display_FrameInWindow()) return GR_Texture_ReadPixelsExt(screen, x, y, width, height);
    // Noted before the read is tried, so a read that fails is noted too.
    Display_NoteScreenRead();
    return ReadWindowFrame(x, y, width, height);
}

void GR_Texture_WriteRect(const uint8_t* pixels, DeviceTexture* texture, int x, int y, int width,
                          int height) {
    GR_Batch_Flush();
    TextureClip clip;
    if (pixels == nullptr || texture == nullptr ||
        !Texture_ClipRect(texture->width, texture->height, x, y, width, height, &clip))
        return;
    GpuTexture* device = DeviceObjects(texture);
    if (device == nullptr) return;
    const size_t b = static_cast<size_t>(Graphics_BytesPerPixel(texture->format));
    // An unclipped block is already packed as the update expects and goes up in one call.
    if (clip.width == width && clip.height == height) {
        Gpu_UpdateTexture(device, 0, x, y, width, height, pixels);
        return;
    }
    // In a clipped block the source rows are still width texels apart while only clip.width of
    // them are wanted, so each row is its own update. For a block 4 texels wide with 4 bytes each,
    // written at x = -1, column is 1: row 0 starts at byte 4 and row 1 at byte 20.
    for (int r = 0; r < clip.height; ++r)
        Gpu_UpdateTexture(device, 0, clip.x0, clip.y0 + r, clip.width, 1,
                          pixels + b * (static_cast<size_t>(r + clip.row) * width + clip.column));
}

bool GR_D3D_IsSurfaceFormatSupported(int format) {
    if (GR_D3D_HasDevice()) {
        GpuFormat gpu;
        // The number range alone is not enough here: the format must also translate to a gpu
        // format. Format 11 can pass only on this path, as the list used without a device leaves
        // it out.
        return (format == 6 || (format >= 9 && format <= 15)) && GR_D3D_FormatToGpu(format, &gpu);
    }
    return format == 6 || format == 9 || format == 10 || (format >= 12 && format <= 15);
}

void GR_D3D_CopyTextureRect(DeviceTexture* destination, int x, int y, DeviceTexture* source, int left,
                            int top, int width, int height) {
    GR_Batch_Flush();
    Matrix4 saved[kMatrixBlockSize];
    // The whole matrix block is copied because setting the view area below replaces matrices.
    std::memcpy(saved, GR_Matrix_Block(), sizeof saved);
    const ViewArea area = GR_View_GetViewArea();
    // The destination gives only its size, so that one unit of the quad is one of its pixels. It
    // is not bound here and must already be the target.
    GR_SetViewArea(0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height), 0);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    const float corners[8] = {fx, fy, fx + fw, fy, fx + fw, fy + fh, fx, fy + fh};
    const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
    const uint32_t white[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    // The far edges are summed wide: left and width are script integers.
    const float right = static_cast<float>(static_cast<int64_t>(left) + width);
    // Texture coordinates are texels over the source size: top 16 and height 32 in a source 128
    // high run from 0.125 to 0.375.
    const float bottom = static_cast<float>(static_cast<int64_t>(top) + height);
    GR_Texture_EmitQuad(source, corners, static_cast<float>(left) / sw, static_cast<float>(top) / sh, right / sw,
                        bottom / sh, white);
    // The quad must be drawn while the copy's matrices are still set; flushing after the restore
    // would draw it with the caller's.
    GR_Batch_Flush();
    GR_SetViewArea(area.x, area.y, area.width, area.height, area.angle);
    // Comes after the view area is put back, because that call sets matrices of its own and would
    // overwrite the saved ones.
    GR_Matrix_SetAll(&saved[MATRIX_WORLD], &saved[MATRIX_VIEW], &saved[MATRIX_PROJECTION]);
    const int* viewport = GR_D3D_GetDeviceState().viewport;
    GR_D3D_SetViewportScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
}
