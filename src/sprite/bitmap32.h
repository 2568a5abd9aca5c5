// CBitmap32: the working image of sprites: width x height 32-bit pixels, rows top to bottom. A pixel is
// the bytes R, G, B, A in memory (as the decoders produce them); read as a 32-bit value, alpha is bits
// 24..31 and the colour bits 0..23. A pixel is transparent when its alpha is 0. Textures are made from the
// pixels as they are (format 6).
//
// A bitmap is valid when it holds pixels; every construction starts invalid and becomes valid only when
// it gets pixels, and the other operations do nothing on an invalid bitmap. Sizes whose pixels would pass
// 2 GiB are refused (the bitmap stays invalid).
//
// Background removal (the constructions' removeBackground): the key is the colour of the bottom-left
// pixel; every pixel of that colour gets alpha 0; then, rows top to bottom and left to right, each pixel
// of alpha 0 takes the colour of its first neighbour of alpha other than 0, tried left, right, above,
// below (in place, so a pixel filled earlier still counts as transparent). Smoothing runs only with
// removal: in the same order, every pixel whose alpha is 0 when visited takes 32 off the alpha of each
// pixel of its 3 x 3 block (itself included, clipped to the image) whose alpha is at least 32, in place.
#pragma once

#include <cstdint>

class TBitmap;

struct BitmapRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CBitmap32 {
  public:
    // An invalid bitmap.
    CBitmap32() = default;
    // max(w, 1) x max(h, 1) pixels of one opaque colour: the bytes (bits 16..23, 8..15, 0..7, 255) of it.
    CBitmap32(int32_t w, int32_t h, uint32_t colour);
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // From a bitmap of format 6 (three bytes a pixel) or 7 (the first three of four): opaque pixels.
    // Other formats and null give an invalid bitmap.
    void CreateFrom24Bit(TBitmap* bitmap, bool removeBackground, bool smooth);
    // From a bitmap of format 7, alpha kept; others give an invalid bitmap.
    void CreateFromIBitmap32(TBitmap* bitmap, bool removeBackground, bool smooth);
    // Formats 6 and 7 through CreateFrom24Bit; others first copied with TBitmap::Assign (which takes the
    // format from the block's bit count) and converted from the copy.
    void CreateFromBitmap(TBitmap* bitmap, bool removeBackground, bool smooth);
    // CreateFromIBitmap32 with keepAlpha, else CreateFromBitmap.
    void CreateFromImage(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // The same validity, size and pixels as the other.
    void CBitmap32Copy(const CBitmap32& other);
    // w x h pixels from (x, y) of the source; invalid unless the rectangle lies inside it.
    void CreateFromRegion(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h);
    void Assign(const CBitmap32& other) { CBitmap32Copy(other); }

    bool IsValid() const { return valid; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    int32_t GetByteSize() const { return byteSize; }
    uint32_t* GetPixels() { return pixels; }
    const uint32_t* GetPixels() const { return pixels; }

    // (left, top, right, bottom) of the pixels whose alpha is not 0: all 0 for an invalid bitmap;
    // (width - 1, height - 1, 0, 0) when no pixel qualifies.
    BitmapRect GetOpaqueBounds() const;
    // A new format-7 bitmap of the same size and pixels (the caller owns it), or null when invalid.
    [[nodiscard]] TBitmap* ToTBitmap() const;
    // Over the area both cover: alpha = min(alpha, (other's bytes 0 + 1 + 2) / 3). Colours stay.
    void SetAlphaFrom(const CBitmap32* other);
    // Nearest-pixel resampling in place: new (x, y) takes old (x x oldW / w, y x oldH / h).
    void Resize(int32_t w, int32_t h);

  private:
    // Frees the pixels and makes room for w x h; false (invalid) when the size is refused.
    [[nodiscard]] bool Allocate(int32_t w, int32_t h);
    void Free();
    void RemoveBackground(bool smooth);

    bool valid = false;
    int32_t width = 0, height = 0;
    int32_t byteSize = 0;
    uint32_t* pixels = nullptr;
};
