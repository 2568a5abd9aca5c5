/*
 * Keeps images in single memory blocks, a header with fields at fixed offsets followed by the
 * pixels. A TBitmap takes its size and format first and allocates its block when GetScanLine is
 * first called, or receives a finished one through Assign or AttachDIB. BitmapLoader packs source
 * pixels into a 32-bit block, and GetFrame hands out copies of it as new bitmaps. Each object owns
 * its block, and the pixel pointer points inside it, so the two must change together.
 */
#include "sprite/bitmap.h"

#include "base/memory/memory_manager.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

// Header fields of a block, as offsets from its start.
constexpr int32_t kFieldDataOffset = 8;
constexpr int32_t kFieldHeaderSize = 12;
constexpr int32_t kFieldWidth = 16;
constexpr int32_t kFieldHeight = 20;
constexpr int32_t kFieldPlanes = 24;
constexpr int32_t kFieldBitCount = 26;

// Copied byte by byte because the block is a plain byte array, which avoids any alignment or
// aliasing trouble.
int32_t ReadI32(const uint8_t* block, int32_t offset) {
    int32_t value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

void WriteI32(uint8_t* block, int32_t offset, int32_t value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// Formats 4 and 5 both take two bytes a pixel. Any count not listed, 32 among them, becomes 7,
// which Bitmap_Stride treats as four bytes.
int32_t FormatOfBitCount(int32_t bits) {
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    default:
        return 7;
    }
}

} // namespace

// Works in 64 bits so the product cannot overflow: a width of 600,000,000 at four bytes gives
// 2,400,000,000, which UpdateStride finds too large for its field and replaces with 0.
int64_t Bitmap_Stride(int32_t format, int32_t width) {
    const int64_t w = width;
    switch (format) {
    case 1:
        return w / 8;
    case 2:
        return w / 2;
    case 3:
        return w;
    case 4:
    case 5:
        return 2 * w;
    case 6:
        return 3 * w;
    default:
        return 4 * w;
    }
}

TBitmap::~TBitmap() {
    MemoryManager_Free(block);
}

void TBitmap::UpdateStride() {
    const int64_t bytes = Bitmap_Stride(pixelFormat, width);
    stride = bytes >= INT32_MIN && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

void TBitmap::SetWidth(int32_t value) {
    width = value;
    ++changeCount;
    UpdateStride();
}

void TBitmap::SetHeight(int32_t value) {
    height = value;
    ++changeCount;
    UpdateStride();
}

void TBitmap::SetPixelFormat(int32_t format) {
    pixelFormat = format;
    ++changeCount;
    UpdateStride();
}

// Allocates the block on first use from the current stride and height. The return value is the
// start of the pixels, while the requested row goes to rowOut. On failure it returns null and
// writes neither output.
uint8_t* TBitmap::GetScanLine(int32_t row, uint8_t** rowOut, int32_t* strideOut) {
    if (block == nullptr) {
        const int64_t bytes = int64_t{stride} * height + kDIBDataOffset;
        if (stride < 0 || height < 0 || bytes > INT32_MAX) return nullptr;
        block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true));
        if (block == nullptr) return nullptr;
        blockSize = static_cast<int32_t>(bytes);
        WriteI32(block, kFieldDataOffset, kDIBDataOffset);
        pixels = block + kDIBDataOffset;
    }
    if (strideOut != nullptr) *strideOut = stride;
    if (rowOut != nullptr) *rowOut = pixels + int64_t{row} * stride;
    return pixels;
}

void TBitmap::Assign(const TBitmap& other) {
    // The copy is made first: a block that memory refuses leaves this bitmap as it was.
    uint8_t* copy = nullptr;
    if (other.block != nullptr) {
        copy = static_cast<uint8_t*>(
            MemoryManager_Alloc(static_cast<size_t>(other.blockSize), __FILE__, __LINE__, true));
        if (copy == nullptr) return;
        std::memcpy(copy, other.block, static_cast<size_t>(other.blockSize));
    }
    // The old block goes only once the copy exists, which also lets a bitmap be assigned to
    // itself.
    FreeImage();
    width = other.GetWidth();
    height = other.GetHeight();
    if (copy == nullptr) {
        ++changeCount;
        return;
    }
    block = copy;
    blockSize = other.blockSize;
    // Worked out from the new block, since the other bitmap's pointer leads into its own memory.
    pixels = block + ReadI32(block, kFieldDataOffset);
    width = ReadI32(block, kFieldWidth);
    height = ReadI32(block, kFieldHeight);
    uint16_t bits;
    // The bit count is a 16-bit field; ReadI32 would also take in the two bytes after it.
    std::memcpy(&bits, block + kFieldBitCount, sizeof bits);
    pixelFormat = FormatOfBitCount(bits);
    UpdateStride();
    ++changeCount;
}

// Width, height and format stay, so a later GetScanLine can allocate a new block from them.
void TBitmap::FreeImage() {
    MemoryManager_Free(block);
    block = nullptr;
    pixels = nullptr;
    blockSize = 0;
    ++changeCount;
}

// Takes ownership of the block and frees the previous one. The format is fixed at 7, so the pixels
// must be four bytes each, as in the blocks BitmapLoader makes.
void TBitmap::AttachDIB(uint8_t* dib, int32_t size) {
    MemoryManager_Free(block);
    block = dib;
    blockSize = size;
    pixels = block + ReadI32(block, kFieldDataOffset);
    width = ReadI32(block, kFieldWidth);
    height = ReadI32(block, kFieldHeight);
    pixelFormat = 7;
    stride = 4 * width;
}

BitmapLoader::BitmapLoader(const uint8_t* source, int32_t width, int32_t height) {
    // Dividing the limit keeps the total size, header included, within an int32_t, which the size
    // sum in GetFrame depends on. An image of 20,000 by 30,000 is refused.
    if (width <= 0 || height <= 0 || int64_t{width} * height > (INT32_MAX - kDIBDataOffset) / 4) return;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes + kDIBDataOffset, __FILE__, __LINE__, true));
    if (block == nullptr) return; // no frame
    WriteI32(block, kFieldDataOffset, kDIBDataOffset);
    WriteI32(block, kFieldHeaderSize, 40);
    WriteI32(block, kFieldWidth, width);
    WriteI32(block, kFieldHeight, height);
    const uint16_t planes = 1, bits = 32;
    std::memcpy(block + kFieldPlanes, &planes, sizeof planes);
    std::memcpy(block + kFieldBitCount, &bits, sizeof bits);
    // The source must hold width * height * 4 bytes.
    std::memcpy(block + kDIBDataOffset, source, bytes);
    frameCount = 1;
}

BitmapLoader::~BitmapLoader() {
    MemoryManager_Free(block);
}

// The loader has at most one frame, so any n but 0 gives null. The caller owns the bitmap
// returned, and its block is a separate copy that outlives the loader.
TBitmap* BitmapLoader::GetFrame(int32_t n) const {
    if (n < 0 || n >= frameCount) return nullptr;
    const int32_t size = ReadI32(block, kFieldWidth) * ReadI32(block, kFieldHeight) * 4 + kDIBDataOffset;
    auto frame = std::make_unique<TBitmap>();
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
    // The unique_ptr frees the new bitmap on this early return.
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, block, static_cast<size_t>(size));
    frame->AttachDIB(copy, size);
    return frame.release();
}
