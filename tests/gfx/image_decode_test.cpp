#include "base/jobs/job_worker_pool.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "datawin/png_image.h"
#include "gfx/image/gif_decode.h"
#include "gfx/image/jpeg_decode.h"
#include "gfx/image/png_decode.h"
#include "gfx/image/texture_decode_job.h"
#include "gfx/image_fixtures.h"
#include "support/largest_block.h"
#include "support/script_error.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;

// A decoded image that frees itself.
struct Decoded {
    MemoryManagerPtr<uint8_t> pixels;
    int width = -1, height = -1;
    Pixel At(int x, int y) const {
        const uint8_t* p = pixels.get() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

Decoded DecodePng(const std::vector<uint8_t>& png, bool applyScale = false) {
    Decoded d;
    d.pixels.reset(ReadPNGFile(png.data(), png.size(), &d.width, &d.height, applyScale));
    return d;
}

PngImageSpec Spec(int width, int height, int bitDepth, int colourType, std::vector<uint8_t> rows) {
    PngImageSpec spec;
    spec.width = width, spec.height = height, spec.bitDepth = bitDepth, spec.colourType = colourType;
    spec.rows = std::move(rows);
    return spec;
}

std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = uint8_t(x ^ y), p[3] = uint8_t(255 - x);
        }
    return pixels;
}

// Every colour type and depth comes out as RGBA8: 16-bit samples cut to their high byte, grey widened,
// palettes expanded with their transparency entries as alpha.
TEST(PngDecode, EveryColourTypeGivesFourBytesAPixel) {
    struct Case {
        const char* name;
        PngImageSpec spec;
        Pixel first, second;
    } cases[] = {
        {"grey 8", Spec(2, 1, 8, 0, {10, 200}), {10, 10, 10, 255}, {200, 200, 200, 255}},
        {"grey 2-bit", Spec(2, 1, 2, 0, {0b01110000}), {85, 85, 85, 255}, {255, 255, 255, 255}},
        {"grey 1-bit", Spec(2, 1, 1, 0, {0b10000000}), {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"grey alpha 16",
         Spec(2, 1, 16, 4, {0x12, 0x34, 0x80, 0x00, 0xff, 0xff, 0x00, 0x01}),
         {0x12, 0x12, 0x12, 0x80},
         {255, 255, 255, 0}},
        {"rgb 16",
         Spec(1, 1, 16, 2, {0xab, 0, 0xcd, 0, 0xef, 0}),
         {0xab, 0xcd, 0xef, 255},
         {0xab, 0xcd, 0xef, 255}},
        {"rgba 8", Spec(1, 1, 8, 6, {1, 2, 3, 4}), {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = DecodePng(DataWin_EncodePng(c.spec));
        ASSERT_NE(d.pixels, nullptr);
        EXPECT_EQ(d.width, c.spec.width);
        EXPECT_EQ(d.At(0, 0), c.first);
        EXPECT_EQ(d.At(d.width - 1, 0), c.second);
    }

    PngImageSpec palette = Spec(2, 1, 8, 3, {0, 1});
    palette.palette = {255, 0, 0, 0, 0, 255};
    Decoded opaque = DecodePng(DataWin_EncodePng(palette));
    EXPECT_EQ(opaque.At(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(opaque.At(1, 0), (Pixel{0, 0, 255, 255}));
    palette.transparency = {40};
    Decoded keyed = DecodePng(DataWin_EncodePng(palette));
    EXPECT_EQ(keyed.At(0, 0), (Pixel{255, 0, 0, 40}));
    EXPECT_EQ(keyed.At(1, 0), (Pixel{0, 0, 255, 255}));
}

TEST(PngDecode, InterlacedImageMatchesTheImage) {
    const std::vector<uint8_t> pixels = Gradient(13, 11);
    PngImageSpec spec = Spec(13, 11, 8, 6, pixels);
    spec.interlaced = true;
    const Decoded d = DecodePng(DataWin_EncodePng(spec));
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(d.pixels.get(), d.pixels.get() + pixels.size()), pixels);
}

// Each decode owns its result: a second decode of other data gives the other image.
TEST(PngDecode, EachDecodeOwnsItsResult) {
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    const Decoded a = DecodePng(DataWin_EncodePngRgba(1, 1, red));
    const Decoded b = DecodePng(DataWin_EncodePngRgba(1, 1, green));
    EXPECT_EQ(a.At(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(b.At(0, 0), (Pixel{0, 255, 0, 255}));
}

TEST(PngDecode, DamagedDataIsRefused) {
    const std::vector<uint8_t> good = DataWin_EncodePngRgba(13, 11, Gradient(13, 11).data());
    std::vector<uint8_t> notPng = good;
    notPng[1] = 'X';
    std::vector<uint8_t> corrupt = good;
    corrupt[good.size() / 2] ^= 0x55;
    const std::vector<uint8_t> cases[] = {notPng, std::vector<uint8_t>(good.begin(), good.begin() + 40),
                                          std::vector<uint8_t>(good.begin(), good.end() - 20), corrupt,
                                          std::vector<uint8_t>(good.begin(), good.begin() + 8)};
    for (const std::vector<uint8_t>& data : cases) {
        // An exact-size heap copy, so that a read past the end is caught.
        std::vector<uint8_t> copy(data);
        const Decoded d = DecodePng(copy);
        EXPECT_EQ(d.pixels, nullptr);
        EXPECT_EQ(d.width, -1);
        EXPECT_EQ(d.height, -1);
    }
    int width = 0, height = 0;
    EXPECT_FALSE(PNG_GetSize(notPng.data(), notPng.size(), &width, &height));
    EXPECT_EQ(width, -1);
    EXPECT_TRUE(PNG_GetSize(good.data(), good.size(), &width, &height));
    EXPECT_EQ(width, 13);
    EXPECT_EQ(height, 11);
}

// A header that states more pixels than the file's compressed bytes could hold is refused before the
// rows are allocated; a large image that compresses as well as deflate allows still decodes.
TEST(PngDecode, ImagesLargerThanTheirDataAreRefusedBeforeTheirRowsAreAllocated) {
    const std::vector<uint8_t> zeros(1024 * 1024 * 4, 0);
    const Decoded uniform = DecodePng(DataWin_EncodePngRgba(1024, 1024, zeros.data()));
    ASSERT_NE(uniform.pixels, nullptr);
    EXPECT_EQ(uniform.width, 1024);
    std::vector<uint8_t> png = DataWin_EncodePngRgba(8, 8, Gradient(8, 8).data());
    for (const size_t at : {size_t{16}, size_t{20}}) // width and height of the header, big-endian
        png[at] = 0, png[at + 1] = 0, png[at + 2] = 0x40, png[at + 3] = 0;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    Decoded d;
    ExpectBlocksBelow(size_t{1} << 20, [&] { d = DecodePng(png); });
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_EQ(d.width, -1);
}

TEST(PngDecode, GlobalTextureScaleHalvesPerFactorOfTwo) {
    const std::vector<uint8_t> big =
        DataWin_EncodePngRgba(1000, 600, std::vector<uint8_t>(1000 * 600 * 4, 7).data());
    const std::vector<uint8_t> thin = DataWin_EncodePngRgba(3, 1, Gradient(3, 1).data());
    Texture_SetGlobalScale(4);
    const Decoded scaled = DecodePng(big, true), unscaled = DecodePng(big, false),
                  line = DecodePng(thin, true);
    Texture_SetGlobalScale(1);
    EXPECT_EQ(scaled.width, 250);
    EXPECT_EQ(scaled.height, 150);
    EXPECT_EQ(scaled.At(249, 149), (Pixel{7, 7, 7, 7}));
    EXPECT_EQ(unscaled.width, 1000);
    EXPECT_EQ(line.width, 3);
    EXPECT_EQ(line.height, 1);
}

TEST(PngDecode, DownscaleAveragesSquaresAndDropsAnOddEdge) {
    // 3 x 2 source: the third column is dropped when halving to 1 x 1.
    const uint8_t src[3 * 2 * 4] = {0, 0, 0, 0, 4, 8, 12, 16, 99, 99, 99, 99,
                                    8, 8, 8, 8, 3, 4, 5,  6,  99, 99, 99, 99};
    uint8_t dst[4];
    PNG_Downscale(1, 1, dst, 3, 2, src);
    EXPECT_EQ((Pixel{dst[0], dst[1], dst[2], dst[3]}), (Pixel{3, 5, 6, 7}));
}

TEST(JpegDecode, GreyAndColourImages) {
    std::vector<uint8_t> grey(8 * 8);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i * 4);
    const std::vector<uint8_t> greyJpeg = EncodeJpeg(8, 8, 1, grey.data());
    Decoded g;
    g.pixels.reset(ReadJPEG(greyJpeg.data(), greyJpeg.size(), &g.width, &g.height));
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.width, 8);
    for (int i : {0, 9, 63}) {
        const Pixel p = g.At(i % 8, i / 8);
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_NEAR(p[0], grey[i], 3);
        EXPECT_EQ(p[3], 255);
    }
    const std::vector<uint8_t> rgb(16 * 16 * 3, 0);
    std::vector<uint8_t> red(rgb);
    for (size_t i = 0; i < red.size(); i += 3)
        red[i] = 255;
    const std::vector<uint8_t> redJpeg = EncodeJpeg(16, 16, 3, red.data());
    Decoded c;
    c.pixels.reset(ReadJPEG(redJpeg.data(), redJpeg.size(), &c.width, &c.height));
    ASSERT_NE(c.pixels, nullptr);
    const Pixel p = c.At(5, 5);
    EXPECT_GE(p[0], 250);
    EXPECT_LE(p[1], 5);
    EXPECT_EQ(p[3], 255);
}

// A damaged or cut-short JPEG raises the library's message as a script error; nothing is read past the
// data (the copies are exact-size heap blocks) and nothing leaks.
TEST(JpegDecode, DamagedAndTruncatedImagesRaiseTheLibraryMessage) {
    std::vector<uint8_t> samples(32 * 32 * 3, 128);
    const std::vector<uint8_t> good = EncodeJpeg(32, 32, 3, samples.data());
    std::vector<uint8_t> garbage = good;
    for (size_t i = 2; i < 40; ++i)
        garbage[i] = 0x11;
    const std::vector<uint8_t> cases[] = {std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
                                          std::vector<uint8_t>(good.begin(), good.begin() + 3), garbage,
                                          std::vector<uint8_t>{1, 2, 3, 4}};
    for (const std::vector<uint8_t>& data : cases) {
        std::vector<uint8_t> copy(data);
        int width = -7, height = -7;
        const std::string message =
            testvalues::ErrorOf([&] { EXPECT_EQ(ReadJPEG(copy.data(), copy.size(), &width, &height), nullptr); });
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(width, -7);
        testvalues::MutedErrors muted;
        EXPECT_EQ(ReadJPEG(copy.data(), copy.size(), &width, &height), nullptr);
        EXPECT_TRUE(g_CodeErrorSeen);
    }
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
                  int w, h;
                  EXPECT_EQ(ReadJPEG(cut.data(), cut.size(), &w, &h), nullptr);
              }),
              "Premature end of JPEG file");
}

// The JPEG is refused (no pixels, the size untouched) with less than 1 MiB asked of the heap on the way.
void ExpectJpegRefusedBeforeItsPixels(const std::vector<uint8_t>& jpeg) {
    testvalues::MutedErrors muted;
    int width = -7, height = -7;
    uint8_t* pixels = nullptr;
    ExpectBlocksBelow(size_t{1} << 20, [&] { pixels = ReadJPEG(jpeg.data(), jpeg.size(), &width, &height); });
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, -7);
}

// Where the frame header of the marker (0xFF then marker) lies in the JPEG, or its size when it has none.
size_t JpegFrameAt(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    size_t frame = 2;
    while (frame + 9 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == marker))
        ++frame;
    return frame + 9 < jpeg.size() ? frame : jpeg.size();
}

// The size a header states is checked before the library allocates for the image: a progressive file
// makes it allocate the whole image's coefficients when its decode starts.
TEST(JpegDecode, ImagesPastTheLimitAreRefusedBeforeTheLibraryAllocatesForThem) {
    const std::vector<uint8_t> samples(16 * 16 * 3, 90);
    std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, 3, samples.data(), true);
    const size_t frame = JpegFrameAt(jpeg, 0xC2);
    ASSERT_LT(frame + 9, jpeg.size());
    for (const size_t at : {frame + 5, frame + 7}) // height and width, big-endian
        jpeg[at] = 20000 >> 8, jpeg[at + 1] = 20000 & 0xFF;
    ExpectJpegRefusedBeforeItsPixels(jpeg);
}

// libjpeg pads entropy data cut short with zeros, so a header alone could size the image: one larger
// than its data could code is refused before anything of its size is allocated.
TEST(JpegDecode, ImagesLargerThanTheirDataAreRefusedBeforeTheirPixelsAreAllocated) {
    const std::vector<uint8_t> samples(16 * 16, 90);
    std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, 1, samples.data());
    const size_t frame = JpegFrameAt(jpeg, 0xC0);
    ASSERT_LT(frame + 9, jpeg.size());
    jpeg[frame + 5] = 0, jpeg[frame + 6] = 254;     // height
    jpeg[frame + 7] = 0xFF, jpeg[frame + 8] = 0x07; // width: 16.6 million pixels in a few hundred bytes
    ExpectJpegRefusedBeforeItsPixels(jpeg);
}

Decoded DecodeGif(const GifFixture& fixture) {
    const std::vector<uint8_t> gif = EncodeGif(fixture);
    Decoded d;
    d.pixels.reset(ReadGIF(gif.data(), gif.size(), &d.width, &d.height));
    return d;
}

TEST(GifDecode, TransparentIndexAndColourMap) {
    GifFixture f;
    f.screenWidth = f.width = 8, f.screenHeight = f.height = 1;
    for (int i = 0; i < 8; ++i)
        f.colours.insert(f.colours.end(), {uint8_t(i * 30), uint8_t(i), 7});
    f.indices = {0, 1, 2, 3, 4, 5, 6, 5};
    f.transparentIndex = 5;
    const Decoded d = DecodeGif(f);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.At(3, 0), (Pixel{90, 3, 7, 255}));
    EXPECT_EQ(d.At(5, 0), (Pixel{150, 5, 7, 0})) << "a transparent pixel keeps the map's colour";
    EXPECT_EQ(d.At(7, 0), (Pixel{150, 5, 7, 0}));
    EXPECT_EQ(d.At(6, 0)[3], 255);

    f.colours.clear();
    f.transparentIndex = -1;
    const Decoded bare = DecodeGif(f);
    ASSERT_NE(bare.pixels, nullptr);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(bare.At(x, 0), (Pixel{0, 0, 0, 0}));
}

// A first image smaller than the screen lands at its position and is never read past its own size;
// indices past the colour map are left clear.
TEST(GifDecode, SmallFrameAndIndicesPastTheMapAreClipped) {
    GifFixture f;
    f.screenWidth = 4, f.screenHeight = 3;
    f.colours = {10, 20, 30, 40, 50, 60};
    f.left = 1, f.top = 1, f.width = 2, f.height = 2;
    f.localColours = 8;
    f.indices = {0, 1, 5, 1};
    const Decoded d = DecodeGif(f);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 3);
    EXPECT_EQ(d.At(0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(d.At(1, 1), (Pixel{10, 20, 30, 255}));
    EXPECT_EQ(d.At(2, 1), (Pixel{40, 50, 60, 255}));
    EXPECT_EQ(d.At(1, 2), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(d.At(2, 2), (Pixel{40, 50, 60, 255}));
    EXPECT_EQ(d.At(3, 2), (Pixel{0, 0, 0, 0}));
}

TEST(GifDecode, DamagedDataIsRefused) {
    GifFixture f;
    f.screenWidth = f.width = 16, f.screenHeight = f.height = 16;
    f.colours = {1, 2, 3, 4, 5, 6};
    f.indices.assign(256, 1);
    const std::vector<uint8_t> good = EncodeGif(f);
    for (size_t cut : {size_t{3}, size_t{13}, good.size() / 2}) {
        std::vector<uint8_t> copy(good.begin(), good.begin() + cut);
        int width = -7, height = -7;
        EXPECT_EQ(ReadGIF(copy.data(), copy.size(), &width, &height), nullptr) << cut;
        EXPECT_EQ(width, -7);
    }
}

// The position of the first image descriptor (0x2C) of an encoded fixture with a global map and no
// extension.
size_t FirstDescriptor(const std::vector<uint8_t>& gif) {
    return 13 + (size_t{3} << ((gif[10] & 7) + 1));
}

void PutU16(std::vector<uint8_t>& bytes, size_t at, int value) {
    bytes[at] = static_cast<uint8_t>(value), bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// An 8 x 8 image whose row r holds index r, behind a map of eight grey levels.
GifFixture Rows() {
    GifFixture f;
    f.screenWidth = f.width = 8, f.screenHeight = f.height = 8;
    for (int i = 0; i < 8; ++i)
        f.colours.insert(f.colours.end(), {uint8_t(i * 10), uint8_t(i * 10), uint8_t(i * 10)});
    for (int i = 0; i < 64; ++i)
        f.indices.push_back(uint8_t(i / 8));
    return f;
}

// Interlaced rows arrive in four passes: rows 0 and 8k, then 4 + 8k, 2 + 4k and 1 + 2k. Images after the
// first are read through and change nothing, but one that cannot be read fails the file.
TEST(GifDecode, InterlacedRowsAndLaterImages) {
    std::vector<uint8_t> gif = EncodeGif(Rows());
    const size_t descriptor = FirstDescriptor(gif);
    ASSERT_EQ(gif[descriptor], 0x2C);
    std::vector<uint8_t> interlaced = gif;
    interlaced[descriptor + 9] |= 0x40;
    Decoded d;
    d.pixels.reset(ReadGIF(interlaced.data(), interlaced.size(), &d.width, &d.height));
    ASSERT_NE(d.pixels, nullptr);
    const int order[8] = {0, 4, 2, 6, 1, 3, 5, 7}; // the row each stored line lands in
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(d.At(3, order[line])[0], line * 10) << line;

    // The image twice (the trailer moved behind the copy).
    std::vector<uint8_t> twice(gif.begin(), gif.end() - 1);
    twice.insert(twice.end(), gif.begin() + static_cast<std::ptrdiff_t>(descriptor), gif.end());
    Decoded both;
    both.pixels.reset(ReadGIF(twice.data(), twice.size(), &both.width, &both.height));
    ASSERT_NE(both.pixels, nullptr);
    EXPECT_EQ(both.At(5, 6), (Pixel{60, 60, 60, 255}));
    const size_t second = gif.size() - 1;
    twice[second + 9] |= 0x80; // a local map the bytes after it do not hold
    twice.resize(second + 12);
    int width = -7, height = -7;
    EXPECT_EQ(ReadGIF(twice.data(), twice.size(), &width, &height), nullptr);
}

// An image descriptor is checked before its pixels are allocated: one past the decoders' limit, or larger
// than the bytes after it could fill, is refused without a block of its size being asked for.
TEST(GifDecode, ImagesLargerThanTheirDataAreRefusedBeforeTheirPixelsAreAllocated) {
    // The image's size, then the logical screen's (at 6) around the small image.
    for (const bool screen : {false, true})
        for (const int side : {16384, 65535}) {
            std::vector<uint8_t> gif = EncodeGif(Rows());
            const size_t at = screen ? 6 : FirstDescriptor(gif) + 5;
            PutU16(gif, at, side);
            PutU16(gif, at + 2, side);
            int width = -7, height = -7;
            uint8_t* pixels = nullptr;
            SCOPED_TRACE(std::to_string(side) + (screen ? " screen" : " image"));
            ExpectBlocksBelow(size_t{1} << 20, [&] { pixels = ReadGIF(gif.data(), gif.size(), &width, &height); });
            EXPECT_EQ(pixels, nullptr);
        }
}

struct JobResult {
    std::atomic<bool> done{false};
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    uint64_t callerValue = 0;
};

void StoreResult(uint8_t* pixels, int width, int height, uint64_t callerValue) {
    auto* result = reinterpret_cast<JobResult*>(callerValue);
    result->pixels = pixels, result->width = width, result->height = height;
    result->callerValue = callerValue;
    result->done.store(true);
}

void Wait(const JobResult& result) {
    for (int i = 0; i < 5000 && !result.done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(result.done.load());
}

TEST(TextureDecodeJob, WorkersDecodeAndHandOverThePixels) {
    JobWorkerPool pool;
    pool.Init(4);
    ASSERT_TRUE(pool.Start());
    const std::vector<uint8_t> png = DataWin_EncodePngRgba(13, 11, Gradient(13, 11).data());
    const std::vector<uint8_t> broken(png.begin(), png.begin() + 30);

    JobResult decoded, failed;
    ASSERT_TRUE(PNG_QueueTextureDecode(&pool, png.data(), png.size(), StoreResult,
                                       reinterpret_cast<uint64_t>(&decoded), false));
    ASSERT_TRUE(PNG_QueueTextureDecode(&pool, broken.data(), broken.size(), StoreResult,
                                       reinterpret_cast<uint64_t>(&failed), false));
    Wait(decoded);
    Wait(failed);
    EXPECT_EQ(decoded.width, 13);
    EXPECT_EQ(decoded.height, 11);
    ASSERT_NE(decoded.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(decoded.pixels, decoded.pixels + 13 * 11 * 4), Gradient(13, 11));
    MemoryManager_Free(decoded.pixels);
    EXPECT_EQ(failed.pixels, nullptr);
    EXPECT_EQ(failed.width, -1);
    EXPECT_EQ(failed.height, -1);

    EXPECT_FALSE(PNG_QueueTextureDecode(&pool, nullptr, 10, StoreResult, 0, false));
    EXPECT_FALSE(QOI_QueueTextureDecode(&pool, png.data(), 0, StoreResult, 0, false));
    EXPECT_FALSE(QOI_QueueTextureDecode(&pool, png.data(), png.size(), nullptr, 0, false));
    pool.Stop();
}

} // namespace
