/*
 * Holds sprite pixels as 32-bit values in one owned block and fills, crops, scales and masks them.
 * The constructions drop the old pixels first, take new room through Allocate and then write every
 * pixel of it, so a failure on the way leaves the bitmap invalid rather than half filled. Pixels
 * from a TBitmap pass through RowsReadable and ForEachRow before the optional background removal,
 * which needs the complete image. ToTBitmap goes the other way and writes the pixels into a new
 * bitmap row by row.
 */
#include "sprite/bitmap32.h"

#include "base/memory/memory_manager.h"
#include "sprite/bitmap.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>

// Pixels are read and written as 32-bit values whose low byte is the first byte in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kColourMask = 0x00FFFFFF;
constexpr uint32_t kAlphaMask = 0xFF000000;

uint32_t AlphaOf(uint32_t pixel) {
    return pixel >> 24;
}

} // namespace

CBitmap32::CBitmap32(int32_t w, int32_t h, uint32_t colour) {
    if (!Allocate(std::max(w, 1), std::max(h, 1))) return;
    // The first and third colour bytes change places: 0x112233 becomes 0xFF332211, which lies in
    // memory as 11 22 33 FF.
    const uint32_t pixel = kAlphaMask | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    std::fill(pixels, pixels + static_cast<size_t>(width) * height, pixel);
}

CBitmap32::~CBitmap32() {
    Free();
}

void CBitmap32::Free() {
    MemoryManager_Free(pixels);
    pixels = nullptr;
    valid = false;
    // The sizes go to zero together with the pointer, so an invalid bitmap reports no width,
    // height or bytes.
    width = height = byteSize = 0;
}

bool CBitmap32::Allocate(int32_t w, int32_t h) {
    Free();
    // The product is taken in 64 bits because two large sides would overflow 32. The limit is
    // 536870911 pixels, so byteSize still fits an int32_t: 16384 x 32768 is one pixel too many and
    // is refused.
    if (w <= 0 || h <= 0 || int64_t{w} * h > INT32_MAX / 4) return false;
    pixels = static_cast<uint32_t*>(
        MemoryManager_Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, false));
    if (pixels == nullptr) return false;
    width = w;
    height = h;
    byteSize = w * h * 4;
    valid = true;
    return true;
}

namespace {

// Whether the bitmap's rows can be read: it has no block yet (one of the right size is made on the
// first scan line) or its block holds stride x height bytes of pixels.
bool RowsReadable(const TBitmap* bitmap) {
    if (bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) return false;
    if (bitmap->Block() == nullptr) return true;
    // TBitmap's setters change the stride without touching the block, so the two can disagree. A
    // 10 x 10 block of format 7 has 40 x 10 + 52 = 452 bytes; after SetWidth(20) the rows would
    // need 852 and the bitmap is refused.
    return int64_t{bitmap->Stride()} * bitmap->GetHeight() + kDIBDataOffset <= bitmap->BlockSize();
}

// Hands each row of the bitmap to copy (row index, first byte of the row) between GetScanLine and
// ReleaseScanLine; false at the first row that cannot be read.
template <typename CopyRow> bool ForEachRow(TBitmap* bitmap, int32_t height, CopyRow copy) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = nullptr;
        uint8_t* first = bitmap->GetScanLine(y, &row, nullptr);
        if (first == nullptr) return false;
        copy(y, row);
        bitmap->ReleaseScanLine(first);
    }
    return true;
}

} // namespace

void CBitmap32::CreateFrom24Bit(TBitmap* bitmap, bool removeBackground, bool smooth) {
    Free();
    if (bitmap == nullptr) return;
    const int32_t format = bitmap->GetPixelFormat();
    if ((format != 6 && format != 7) || !RowsReadable(bitmap)) return;
    if (!Allocate(bitmap->GetWidth(), bitmap->GetHeight())) return;
    // Format 7 steps over its fourth byte, so whatever alpha the source holds is dropped. Bytes 10
    // 20 30 (hex) become 0xFF302010 in either format.
    const int32_t step = format == 6 ? 3 : 4;
    const bool read = ForEachRow(bitmap, height, [&](int32_t y, const uint8_t* row) {
        uint32_t* out = pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x, row += step)
            out[x] = kAlphaMask | row[0] | row[1] << 8 | row[2] << 16;
    });
    if (!read) {
        Free();
        return;
    }
    if (removeBackground) RemoveBackground(smooth);
}

void CBitmap32::CreateFromIBitmap32(TBitmap* bitmap, bool removeBackground, bool smooth) {
    Free();
    if (bitmap == nullptr || bitmap->GetPixelFormat() != 7 || !RowsReadable(bitmap)) return;
    if (!Allocate(bitmap->GetWidth(), bitmap->GetHeight())) return;
    const bool read = ForEachRow(bitmap, height, [&](int32_t y, const uint8_t* row) {
        // Format 7 already has the byte layout of this class, so a row is copied whole and its
        // alpha comes along.
        std::memcpy(pixels + static_cast<size_t>(y) * width, row, static_cast<size_t>(width) * 4);
    });
    if (!read) {
        Free();
        return;
    }
    if (removeBackground) RemoveBackground(smooth);
}

void CBitmap32::CreateFromBitmap(TBitmap* bitmap, bool removeBackground, bool smooth) {
    if (bitmap == nullptr) {
        Free();
        return;
    }
    const int32_t format = bitmap->GetPixelFormat();
    if (format == 6 || format == 7) {
        CreateFrom24Bit(bitmap, removeBackground, smooth);
        return;
    }
    // The conversion works on a local copy, so the caller's bitmap keeps its format and block. If
    // the copy ends up in a format other than 6 or 7, CreateFrom24Bit leaves this bitmap invalid.
    TBitmap copy;
    copy.Assign(*bitmap);
    CreateFrom24Bit(&copy, removeBackground, smooth);
}

void CBitmap32::CreateFromImage(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    // With keepAlpha there is no conversion to fall back on: a bitmap of format 6 gives an invalid
    // result here, though it would load without the flag.
    if (keepAlpha)
        CreateFromIBitmap32(bitmap, removeBackground, smooth);
    else
        CreateFromBitmap(bitmap, removeBackground, smooth);
}

void CBitmap32::CBitmap32Copy(const CBitmap32& other) {
    // Without this test, Free would destroy the very pixels that are to be copied.
    if (&other == this) return;
    Free();
    if (!other.valid || !Allocate(other.width, other.height)) return;
    std::memcpy(pixels, other.pixels, static_cast<size_t>(byteSize));
}

void CBitmap32::CreateFromRegion(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h) {
    Free();
    // The sums are made in 64 bits, so a huge x or w cannot wrap round and pass as inside the
    // source.
    if (!source.valid || x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t{x} + w > source.width ||
        int64_t{y} + h > source.height)
        return;
    if (!Allocate(w, h)) return;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(pixels + static_cast<size_t>(row) * w,
                    source.pixels + static_cast<size_t>(y + row) * source.width + x,
                    static_cast<size_t>(w) * 4);
}

BitmapRect CBitmap32::GetOpaqueBounds() const {
    BitmapRect bounds;
    if (!valid) return bounds;
    // The edges start crossed over, so the first pixel that counts sets all four. Right and bottom
    // are inclusive: a single visible pixel at (3, 5) gives 3, 5, 3, 5.
    int32_t left = width - 1, top = height - 1, right = 0, bottom = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            if (AlphaOf(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    bounds.left = static_cast<float>(left);
    bounds.top = static_cast<float>(top);
    bounds.right = static_cast<float>(right);
    bounds.bottom = static_cast<float>(bottom);
    return bounds;
}

TBitmap* CBitmap32::ToTBitmap() const {
    if (!valid) return nullptr;
    // Owned until whole: a refusal that raises while its pixels are made keeps nothing.
    auto bitmap = std::make_unique<TBitmap>();
    // Format and size must be set before the first GetScanLine, which makes the block from them.
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = nullptr;
        uint8_t* first = bitmap->GetScanLine(y, &row, nullptr);
        if (first == nullptr) return nullptr;
        std::memcpy(row, pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
        bitmap->ReleaseScanLine(first);
    }
    return bitmap.release();
}

void CBitmap32::SetAlphaFrom(const CBitmap32* other) {
    if (!valid || other == nullptr || !other->valid) return;
    const int32_t w = std::min(width, other->width), h = std::min(height, other->height);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * width;
        const uint32_t* from = other->pixels + static_cast<size_t>(y) * other->width;
        for (int32_t x = 0; x < w; ++x) {
            // The other bitmap's own alpha plays no part. Bytes 200, 100, 0 give brightness 100,
            // so alpha 255 drops to 100 while alpha 40 stays 40.
            const uint32_t brightness =
                ((from[x] & 0xFF) + ((from[x] >> 8) & 0xFF) + ((from[x] >> 16) & 0xFF)) / 3;
            const uint32_t alpha = std::min(AlphaOf(row[x]), brightness);
            row[x] = (row[x] & kColourMask) | alpha << 24;
        }
    }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
    if (!valid || (w == width && h == height) || w <= 0 || h <= 0) return;
    if (int64_t{w} * h > INT32_MAX / 4) return;
    // Allocate is not used because it frees the old pixels, which the loops below still read.
    auto* resized = static_cast<uint32_t*>(
        MemoryManager_Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, false));
    if (resized == nullptr) return; // the bitmap keeps its size
    for (int32_t y = 0; y < h; ++y) {
        // The division rounds down, so the result stays below height. Going from 4 rows to 2 takes
        // rows 0 and 2; going from 2 to 4 takes 0, 0, 1, 1.
        const int32_t sourceRow = static_cast<int32_t>(int64_t{y} * height / h);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sourceColumn = static_cast<int32_t>(int64_t{x} * width / w);
            resized[static_cast<size_t>(y) * w + x] =
                pixels[static_cast<size_t>(sourceRow) * width + sourceColumn];
        }
    }
    MemoryManager_Free(pixels);
    pixels = resized;
    width = w;
    height = h;
    byteSize = w * h * 4;
}

void CBitmap32::RemoveBackground(bool smooth) {
    // Needs a valid bitmap with at least one pixel. The key leaves alpha out, so pixels of that
    // colour match whatever their alpha.
    const uint32_t key = pixels[static_cast<size_t>(height - 1) * width] & kColourMask;
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i)
        if ((pixels[i] & kColourMask) == key) pixels[i] &= kColourMask;

    const auto at = [this](int32_t x, int32_t y) -> uint32_t& {
        return pixels[static_cast<size_t>(y) * width + x];
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Pixels that came in with alpha 0 are recoloured too, not just those cleared above.
            if (AlphaOf(at(x, y)) != 0) continue;
            const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : neighbours) {
                if (nx < 0 || ny < 0 || nx >= width || ny >= height || AlphaOf(at(nx, ny)) == 0) continue;
                // Alpha stays 0, so this pixel cannot serve as a source for the next one, and
                // colour spreads only one pixel outwards.
                at(x, y) = at(nx, ny) & kColourMask;
                break;
            }
        }
    }
    if (!smooth) return;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (AlphaOf(at(x, y)) != 0) continue;
            // Comparing the whole value with 0x20000000 tests for alpha of at least 32, so the
            // subtraction never borrows or disturbs the colour. A pixel of alpha 255 beside one
            // transparent pixel ends at 223, beside three at 159, and it stops at 31 after seven.
            // One of alpha 64 reaches 0 after two, and if the scan has yet to visit it, it then
            // fades its own neighbours.
            for (int32_t by = std::max(y - 1, 0); by <= std::min(y + 1, height - 1); ++by)
                for (int32_t bx = std::max(x - 1, 0); bx <= std::min(x + 1, width - 1); ++bx)
                    if (at(bx, by) >= 0x20000000u) at(bx, by) -= 0x20000000u;
        }
    }
}
