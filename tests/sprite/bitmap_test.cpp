// Bitmap blocks and the 32-bit working bitmaps: strides, loaders, background removal with colour bleed
// and smoothing, opaque bounds and regions.
#include "sprite/bitmap.h"
#include "sprite/bitmap32.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Checks the two bitmap kinds a sprite is built from: TBitmap, whose single block holds a header
// and its rows, and CBitmap32, which holds one 32-bit word per pixel. A TBitmap is given its
// format, width and height first, and GetScanLine then makes the block from them, so pixels are
// written only after that call. BitmapLoader wraps raw pixels as a TBitmap frame, and the Bitmap32
// helper builds the sources that the CBitmap32 cases convert. The refusal cases repeat one action
// while memory requests fail, and their check callbacks clear the result between runs.
TEST(TBitmapTest, StrideAndBlockSizeFollowTheFormat) {
    struct Case {
        int32_t format, width, stride;
    };
    // Rows are not padded to four bytes: ten pixels of format 6 take 30 bytes, and ten of format 1
    // take 10 / 8 = 1, rounded down.
    for (const Case& c : {Case{1, 10, 1}, Case{2, 10, 5}, Case{3, 10, 10}, Case{4, 10, 20}, Case{5, 10, 20},
                          Case{6, 10, 30}, Case{7, 10, 40}, Case{9, 10, 40}}) {
        SCOPED_TRACE(c.format);
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetWidth(c.width);
        bitmap.SetHeight(2);
        EXPECT_EQ(bitmap.Stride(), c.stride);
    }
    // No format is set here, so the 40-byte stride shows that the default is four bytes per pixel.
    TBitmap bitmap;
    bitmap.SetWidth(10);
    bitmap.SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // The return value is the start of row 0 whichever row is asked for; the requested row comes
    // back through the second argument.
    uint8_t* first = bitmap.GetScanLine(1, &row, &stride);
    EXPECT_EQ(stride, 40);
    // 132 = 12 bytes in front, a 40-byte header and two rows of 40.
    EXPECT_EQ(bitmap.BlockSize(), 132);
    EXPECT_EQ(row, first + 40);
    const int32_t changes = bitmap.ChangeCount();
    // The second call has no block left to free, yet it still counts as a change.
    bitmap.FreeImage();
    bitmap.FreeImage();
    EXPECT_EQ(bitmap.ChangeCount(), changes + 2);
    EXPECT_EQ(bitmap.Block(), nullptr);
}

TEST(TBitmapTest, AssignTakesTheFormatFromTheBitCount) {
    TBitmap source;
    source.SetPixelFormat(6);
    source.SetWidth(3);
    source.SetHeight(1);
    uint8_t* pixels = source.GetScanLine(0, nullptr, nullptr);
    pixels[2] = 9;
    // Taken after GetScanLine, because there is no block before it. The header is edited in place,
    // which is why the const is cast away.
    uint8_t* block = const_cast<uint8_t*>(source.Block());
    const uint16_t bits = 24;
    std::memcpy(block + 12 + 14, &bits, 2); // the header's bit count
    // Width 3 and height 1 as little-endian 32-bit values, just after the header's size field.
    std::memcpy(block + 12 + 4, "\x03\0\0\0\x01\0\0\0", 8);
    TBitmap copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetPixelFormat(), 6);
    // Three pixels of three bytes each, again without padding.
    EXPECT_EQ(copy.Stride(), 9);
    EXPECT_EQ(copy.GetScanLine(0, nullptr, nullptr)[2], 9);
}

TEST(BitmapLoaderTest, OneFrameOfThePixels) {
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    BitmapLoader loader(pixels, 2, 2);
    EXPECT_FALSE(loader.IsMultiFrame());
    EXPECT_EQ(loader.GetFrameCount(), 1);
    std::unique_ptr<TBitmap> frame(loader.GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetPixelFormat(), 7);
    EXPECT_EQ(frame->GetWidth(), 2);
    // One compare covers both rows, since row 1 follows row 0 directly.
    EXPECT_EQ(std::memcmp(frame->GetScanLine(0, nullptr, nullptr), pixels, 16), 0);
    EXPECT_EQ(loader.GetFrame(1), nullptr);
}

// Memory refused at each request: a scan line, a copy or a loaded frame is made whole or not at all,
// and a bitmap whose copy was refused keeps its own block.
TEST(TBitmapTest, RefusedMemoryMakesNothingAndKeepsWhatWasThere) {
    TBitmap blank;
    blank.SetWidth(10);
    blank.SetHeight(2);
    uint8_t* first = nullptr;
    heapcountdown::EachRefusal([&] { first = blank.GetScanLine(1, nullptr, nullptr); },
                               [&](const heapcountdown::Run& run) {
                                   EXPECT_EQ(first == nullptr, run.refused) << run.allowed;
                                   EXPECT_EQ(blank.Block() == nullptr, run.refused);
                                   // Drops the block so that the next run has to request it again.
                                   blank.FreeImage();
                               });

    TBitmap source;
    source.SetWidth(3);
    source.SetHeight(1);
    source.GetScanLine(0, nullptr, nullptr)[0] = 9;
    std::unique_ptr<TBitmap> target;
    heapcountdown::EachRefusalFrom(
        [&] {
            target = std::make_unique<TBitmap>();
            target->SetWidth(1);
            target->SetHeight(1);
            target->GetScanLine(0, nullptr, nullptr)[0] = 4;
        },
        [&] { target->Assign(source); },
        [&](const heapcountdown::Run& run) {
            const uint8_t* pixels = target->GetScanLine(0, nullptr, nullptr);
            ASSERT_NE(pixels, nullptr);
            // A refused copy must leave the old pixel 4 and the old width 1 together; a mix of the
            // old size and new pixels would fail.
            EXPECT_TRUE(pixels[0] == 9 || (run.refused && pixels[0] == 4 && target->GetWidth() == 1))
                << run.allowed;
            target.reset();
        });

    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    bool framed = false;
    heapcountdown::EachRefusal(
        [&] {
            BitmapLoader loader(pixels, 2, 2);
            std::unique_ptr<TBitmap> frame(loader.GetFrame(0));
            // The frame dies with this callback, so only the flag reaches the check.
            framed = frame != nullptr;
            if (framed) {
                EXPECT_EQ(std::memcmp(frame->GetScanLine(0, nullptr, nullptr), pixels, 16), 0);
            }
        },
        [&](const heapcountdown::Run& run) { EXPECT_TRUE(framed || run.refused) << run.allowed; });
}

// A format-7 bitmap of w x h whose pixels are the given words (alpha dropped by the 24-bit conversion).
std::unique_ptr<TBitmap> Bitmap32(int32_t w, int32_t h, const std::vector<uint32_t>& words) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    // One copy fills every row because they are contiguous. The list must hold no more than w * h
    // words, or the copy runs past the block.
    std::memcpy(bitmap->GetScanLine(0, nullptr, nullptr), words.data(), words.size() * 4);
    return bitmap;
}

// The lowest byte of a word is red and the third is blue, so 0xFF0000FF is opaque red.
constexpr uint32_t kKey = 0xFFFF00FF; // magenta (R, B)
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000;

// A frame's bitmap made for a save with the heap refusing each request in turn, with null and with the
// script error: a bitmap whole or none, and nothing kept.
TEST(CBitmap32Test, ABitmapRefusedMemoryIsWholeOrNone) {
    const CBitmap32 frame(3, 2, 0xFF123456);
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        std::unique_ptr<TBitmap> made;
        heapcountdown::EachRefusal([&] { made.reset(frame.ToTBitmap()); },
                                   [&](const heapcountdown::Run& run) {
                                       if (!run.refused) {
                                           ASSERT_NE(made, nullptr);
                                           uint8_t* row = nullptr;
                                           EXPECT_NE(made->GetScanLine(1, &row, nullptr), nullptr);
                                           // Row 1 starts at word 3 of the three-pixel-wide frame
                                           // and is 3 * 4 = 12 bytes long.
                                           EXPECT_EQ(std::memcmp(row, frame.GetPixels() + 3, 12), 0);
                                       }
                                       // If the next call raises an error, the assignment never
                                       // happens, so the pointer must already be null by then.
                                       made.reset();
                                   },
                                   answer);
    }
}

TEST(CBitmap32Test, BackgroundRemovalBleedsNeighbourColours) {
    // Row 0: red key key blue; row 1: key key key key (the bottom-left pixel is the key).
    auto source = Bitmap32(4, 2, {kRed, kKey, kKey, kBlue, kKey, kKey, kKey, kKey});
    CBitmap32 bitmap;
    // The first flag removes the background, the second smooths edges; smoothing is off so that
    // the alphas stay 0 or 255.
    bitmap.CreateFrom24Bit(source.get(), true, false);
    ASSERT_TRUE(bitmap.IsValid());
    const uint32_t* p = bitmap.GetPixels();
    EXPECT_EQ(p[0], kRed);
    EXPECT_EQ(p[1], 0x000000FFu) << "left neighbour first";
    // Pixel 1 already carries bled red, but its alpha is 0, so it does not pass the colour on.
    EXPECT_EQ(p[2], 0x00FF0000u) << "its left neighbour is transparent: the right one";
    EXPECT_EQ(p[3], kBlue);
    EXPECT_EQ(p[4], 0x000000FFu) << "above";
    // Its left, right and upper neighbours are all transparent, so only the alpha is checked.
    EXPECT_EQ(p[5] >> 24, 0u);
    EXPECT_EQ(p[7], 0x00FF0000u);
}

TEST(CBitmap32Test, SmoothingTakesThirtyTwoPerTransparentNeighbour) {
    // Row 0: key, opaque, opaque; row 1: key, key, opaque. Pixel (1, 0) lies in the blocks of all three
    // transparent pixels; (2, 0) and (2, 1) only in that of (1, 1).
    auto source = Bitmap32(3, 2, {kKey, kRed, kRed, kKey, kKey, kRed});
    CBitmap32 bitmap;
    bitmap.CreateFrom24Bit(source.get(), true, true);
    const uint32_t* p = bitmap.GetPixels();
    // Three transparent neighbours take 3 * 32 = 96, leaving 159.
    EXPECT_EQ(p[1] >> 24, 255u - 96u);
    EXPECT_EQ(p[2] >> 24, 255u - 32u);
    EXPECT_EQ(p[5] >> 24, 255u - 32u);

    CBitmap32 faint;
    auto low = Bitmap32(2, 1, {kKey, 0x280000FF});
    // This conversion keeps the source's alpha, so 0x28 = 40 loses 32 and 8 remains.
    faint.CreateFromIBitmap32(low.get(), true, true);
    EXPECT_EQ(faint.GetPixels()[1] >> 24, 8u) << "alpha 40 next to a transparent pixel";
}

TEST(CBitmap32Test, BoundsRegionsAndResizing) {
    CBitmap32 clear(8, 8, 0);
    // The constructor makes pixels opaque even for colour 0, so the alpha has to be cleared by
    // hand.
    std::memset(clear.GetPixels(), 0, static_cast<size_t>(clear.GetByteSize()));
    // With nothing opaque the rectangle comes back inverted, left 7 beyond right 0, rather than as
    // an empty one at the origin.
    const BitmapRect bounds = clear.GetOpaqueBounds();
    EXPECT_EQ(bounds.left, 7);
    EXPECT_EQ(bounds.top, 7);
    EXPECT_EQ(bounds.right, 0);
    EXPECT_EQ(bounds.bottom, 0);

    // Sizes below 1 are raised to 1. The colour argument has red in its high byte, the reverse of
    // a pixel word.
    CBitmap32 tiny(0, -5, 0x112233);
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetHeight(), 1);
    uint8_t bytes[4];
    std::memcpy(bytes, tiny.GetPixels(), 4);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 255);

    CBitmap32 source(4, 4, 0);
    for (int i = 0; i < 16; ++i)
        source.GetPixels()[i] = static_cast<uint32_t>(i);
    CBitmap32 region;
    // Each pixel holds its own index, so the region's corner (1, 1) reads 1 * 4 + 1 = 5.
    region.CreateFromRegion(source, 1, 1, 3, 3);
    ASSERT_TRUE(region.IsValid());
    EXPECT_EQ(region.GetPixels()[0], 5u);
    // Regions that cross an edge are refused, not clipped: 2 + 3 = 5 exceeds the width or height
    // of 4, and the last starts at -1.
    for (const auto& [x, y, w, h] :
         {std::array{2, 0, 3, 1}, std::array{0, 2, 1, 3}, std::array{-1, 0, 1, 1}}) {
        CBitmap32 outside;
        outside.CreateFromRegion(source, x, y, w, h);
        EXPECT_FALSE(outside.IsValid()) << x << "," << y << " " << w << "x" << h;
    }
    // Halving picks every second pixel of every second row, without blending: indices 0, 2, 8 and
    // 10.
    source.Resize(2, 2);
    EXPECT_EQ(source.GetPixels()[0], 0u);
    EXPECT_EQ(source.GetPixels()[1], 2u);
    EXPECT_EQ(source.GetPixels()[2], 8u);
    EXPECT_EQ(source.GetPixels()[3], 10u);

    // Both masks are themselves opaque, so the differing results show that the new alpha comes
    // from their colour, not from their alpha.
    CBitmap32 white(2, 1, 0xFFFFFF), black(2, 1, 0);
    CBitmap32 target(2, 1, 0x123456);
    target.SetAlphaFrom(&white);
    EXPECT_EQ(target.GetPixels()[0] >> 24, 255u);
    target.SetAlphaFrom(&black);
    EXPECT_EQ(target.GetPixels()[1] >> 24, 0u);
}

} // namespace
