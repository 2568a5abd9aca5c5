// Uncompressed bitmaps held as one device-independent bitmap block (a BMP file's layout without its
// two-byte type field): IBitmap and its one implementation TBitmap, and IBitmapLoader with BitmapLoader,
// which hands out the single 32-bit frame of decoded pixels. Surface read-back and the decoders meet the
// 32-bit working bitmaps (bitmap32.h) through them.
//
// Block: file size (not kept) at 0, reserved words at 4, the data offset at 8 (52 in every block made
// here), a 40-byte BITMAPINFOHEADER at 12 (size, width, height, planes, bit count, compression, image
// size, resolutions, colour counts), then stride x height bytes of pixels, rows top to bottom, each row
// exactly stride bytes.
//
// Pixel formats and their strides for a width w (integer division): 1: w / 8, 2: w / 2, 3: w, 4 and 5:
// 2w, 6: 3w, 7 (and any other number): 4w.
#pragma once

#include <cstdint>

constexpr int32_t kDIBDataOffset = 52;

class TBitmap;

class IBitmap {
  public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    // The first pixel; the row's address and the stride go to the outputs that are given. A bitmap
    // without a block gets one for its size and format first.
    [[nodiscard]] virtual uint8_t* GetScanLine(int32_t row, uint8_t** rowOut, int32_t* strideOut) = 0;
    virtual void ReleaseScanLine(uint8_t* first) = 0;
    virtual void Assign(const TBitmap& other) = 0;
    virtual void FreeImage() = 0;
    virtual const uint8_t* GetAttachment() const = 0;
    virtual void AttachDIB(uint8_t* block, int32_t size) = 0;
};

class TBitmap final : public IBitmap {
  public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // The setters store the value and recompute the stride; an existing block is not touched.
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return height; }
    void SetPixelFormat(int32_t format) override;
    int32_t GetPixelFormat() const override { return pixelFormat; }
    // A missing block is made zero-filled: stride x height + 52 bytes with the data offset set. Null (no
    // block) for a size whose block would pass 2 GiB or that memory refuses.
    [[nodiscard]] uint8_t* GetScanLine(int32_t row, uint8_t** rowOut, int32_t* strideOut) override;
    void ReleaseScanLine(uint8_t*) override {}
    // A copy of the other's block (its format from the header's bit count), or no block when it has none.
    // A copy that memory refuses leaves this bitmap as it was.
    void Assign(const TBitmap& other) override;
    void FreeImage() override;
    const uint8_t* GetAttachment() const override { return attachment; }
    // Takes ownership of a block of 32-bit pixels: size from its header, format 7, stride 4 x width.
    void AttachDIB(uint8_t* block, int32_t size) override;

    const uint8_t* Block() const { return block; }
    int32_t BlockSize() const { return blockSize; }
    int32_t Stride() const { return stride; }
    int32_t ChangeCount() const { return changeCount; }

  private:
    void UpdateStride();

    uint8_t* block = nullptr;
    const uint8_t* attachment = nullptr; // never set
    uint8_t* pixels = nullptr;
    int32_t blockSize = 0;
    int32_t pixelFormat = 7;
    int32_t width = 0, height = 0;
    int32_t stride = 0;
    int32_t changeCount = -1;
};

class IBitmapLoader {
  public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiFrame() const = 0;
    virtual int32_t GetFrameCount() const = 0;
    // A new bitmap of frame n that the caller owns, or null past the last frame or when memory refuses
    // the copy.
    [[nodiscard]] virtual TBitmap* GetFrame(int32_t n) const = 0;
};

// One 32-bit frame made from decoded pixels (width x height x 4 bytes, copied); no frame when the size
// is refused or memory refuses the block.
class BitmapLoader final : public IBitmapLoader {
  public:
    BitmapLoader(const uint8_t* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool IsMultiFrame() const override { return false; }
    int32_t GetFrameCount() const override { return frameCount; }
    [[nodiscard]] TBitmap* GetFrame(int32_t n) const override;

  private:
    uint8_t* block = nullptr;
    int32_t frameCount = 0;
};

// The pixel bytes of a width x height bitmap of a format (the stride rule above), in 64 bits.
int64_t Bitmap_Stride(int32_t format, int32_t width);
