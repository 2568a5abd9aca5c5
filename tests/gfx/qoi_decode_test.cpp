#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "datawin/texture_page_image.h"
#include "gfx/image/qoi_decode.h"
#include "support/largest_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;

std::vector<uint8_t> Fioq(int width, int height, std::vector<uint8_t> stream) {
    std::vector<uint8_t> data = {
        'f', 'i', 'o', 'q', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
        0,   0,   0,   0};
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

// Decodes from an exact-size heap copy, so that a read past the end is caught.
std::vector<Pixel> Decode(const std::vector<uint8_t>& data, int* width = nullptr, int* height = nullptr) {
    std::vector<uint8_t> copy(data);
    int w = -5, h = -5;
    MemoryManagerPtr<uint8_t> pixels(QOI_Decode(copy.data(), copy.size(), &w, &h));
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    std::vector<Pixel> out;
    if (pixels == nullptr) return out;
    for (int i = 0; i < w * h; ++i)
        out.push_back(
            {pixels.get()[i * 4], pixels.get()[i * 4 + 1], pixels.get()[i * 4 + 2], pixels.get()[i * 4 + 3]});
    return out;
}

TEST(QoiDecode, Opcodes) {
    struct Case {
        const char* name;
        int width;
        std::vector<uint8_t> stream;
        Pixel last;
    } cases[] = {
        {"run of one", 1, {0x40}, {0, 0, 0, 255}},
        {"index never written", 1, {0x05}, {0, 0, 0, 0}},
        {"zero difference", 1, {0x80}, {0, 0, 0, 255}},
        {"empty replacement", 1, {0xf0}, {0, 0, 0, 255}},
        {"replace all", 1, {0xff, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {"replace 0 and 3", 1, {0xf9, 9, 8}, {9, 0, 0, 8}},
        {"one-byte difference", 2, {0xff, 250, 10, 0, 255, 0x9e}, {251, 9, 254, 255}},
        {"two-byte difference", 2, {0xf0, 0xc1, 0x8f}, {1, 248, 255, 255}},
        {"three-byte difference", 2, {0xf0, 0xe8, 0x04, 0x3f}, {240, 1, 1, 254}},
        {"index after store", 3, {0xff, 250, 10, 0, 255, 0x9e, 0x33}, {251, 9, 254, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Pixel> pixels = Decode(Fioq(c.width, 1, c.stream));
        ASSERT_EQ(pixels.size(), size_t(c.width));
        EXPECT_EQ(pixels.back(), c.last);
    }
    // 0x80 and 0xF0 store the pixel: index 0x33 (51) of (251, 9, 254, 255) is read back above.
}

TEST(QoiDecode, RunLengths) {
    for (auto [op, count] :
         {std::pair<std::vector<uint8_t>, int>{{0x5f}, 32}, {{0x60, 0x00}, 33}, {{0x7f, 0xff}, 8224}}) {
        int width = 0, height = 0;
        const std::vector<Pixel> pixels = Decode(Fioq(count, 1, op), &width, &height);
        EXPECT_EQ(int(pixels.size()), count);
        EXPECT_EQ(width, count);
        // The same run on a longer image stops short of the end: refused.
        EXPECT_TRUE(Decode(Fioq(count + 1, 1, op)).empty());
    }
    // A run past the last pixel stops there.
    EXPECT_EQ(Decode(Fioq(3, 1, {0x5f})).size(), 3u);
}

TEST(QoiDecode, DamagedImagesAreRefusedWithoutTouchingTheOutputs) {
    std::vector<uint8_t> pixels(6 * 4 * 4);
    std::mt19937 random(7);
    for (uint8_t& byte : pixels)
        byte = uint8_t(random());
    const std::vector<uint8_t> wrapped = DataWin_EncodeBz2QoiPage(6, 4, pixels.data());
    std::vector<uint8_t> damagedStream = wrapped;
    damagedStream[20] ^= 0xff;
    std::vector<uint8_t> innerNotFioq = DataWin_EncodeQoiPage(6, 4, pixels.data());
    innerNotFioq[0] = 'x';
    const std::vector<uint8_t> innerOtherSize =
        DataWin_EncodeQoiPage(6, 5, std::vector<uint8_t>(6 * 5 * 4).data());
    const std::vector<uint8_t> fioq = DataWin_EncodeQoiPage(6, 4, pixels.data());
    const std::vector<uint8_t> cases[] = {
        damagedStream,
        DataWin_WrapBz2Page(6, 4, innerNotFioq),
        DataWin_WrapBz2Page(6, 4, innerOtherSize),
        std::vector<uint8_t>(wrapped.begin(), wrapped.begin() + 30),
        std::vector<uint8_t>(fioq.begin(), fioq.begin() + 11),
        std::vector<uint8_t>(fioq.begin(), fioq.end() - 3),
        Fioq(0, 4, {0x40}),
        {'R', 'A', 'W', ' ', 1, 0, 1, 0, 0, 0, 0, 0, 0x40},
    };
    for (const std::vector<uint8_t>& data : cases) {
        int width = -5, height = -5;
        EXPECT_TRUE(Decode(data, &width, &height).empty());
        EXPECT_EQ(width, -5);
        EXPECT_EQ(height, -5);
    }
}

// A page whose stream could not give the pixels it states, or whose wrapper states a larger unwrapped
// size than its stream gives, is refused without a block of the stated size being asked for; a wrapped
// stream larger than the first unwrapping block still comes out whole.
TEST(QoiDecode, StatedSizesAreNotAllocatedBeforeTheStreamGivesThem) {
    std::vector<uint8_t> noise(300 * 200 * 4);
    std::mt19937 random(5);
    for (uint8_t& byte : noise)
        byte = uint8_t(random());
    const std::vector<uint8_t> big = DataWin_EncodeBz2QoiPage(300, 200, noise.data());
    EXPECT_EQ(Decode(big).size(), 300u * 200u);
    const std::vector<uint8_t> plain = Fioq(16384, 16384, {0x7f, 0xff});
    std::vector<uint8_t> wrapped = DataWin_WrapBz2Page(16384, 16384, plain);
    const uint32_t stated = 12 + 16384u * 16384u; // within the five bytes a pixel a stream may take
    std::memcpy(wrapped.data() + 8, &stated, 4);
    for (const std::vector<uint8_t>* page : {&plain, static_cast<const std::vector<uint8_t>*>(&wrapped)}) {
        std::vector<Pixel> pixels;
        // bzip2's own tables take a few megabytes; the stated sizes are hundreds.
        ExpectBlocksBelow(size_t{8} << 20, [&] { pixels = Decode(*page); });
        EXPECT_TRUE(pixels.empty());
    }
}

// Pages written by the datawin writer decode to the same pixels, plain and wrapped.
TEST(QoiDecode, WriterRoundTrip) {
    std::mt19937 random(11);
    std::vector<uint8_t> pixels(37 * 23 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Runs, small steps, big jumps and repeats, so every opcode is used.
        const int kind = int(random() % 5);
        if (kind == 0 && i >= 4)
            std::memcpy(&pixels[i], &pixels[i - 4], 4);
        else if (kind == 1 && i >= 4)
            for (int c = 0; c < 4; ++c)
                pixels[i + c] = uint8_t(pixels[i - 4 + c] + random() % 3 - 1);
        else if (kind == 2 && i >= 40)
            std::memcpy(&pixels[i], &pixels[i - 40], 4);
        else
            for (int c = 0; c < 4; ++c)
                pixels[i + c] = uint8_t(random());
    }
    for (const std::vector<uint8_t>& page :
         {DataWin_EncodeQoiPage(37, 23, pixels.data()), DataWin_EncodeBz2QoiPage(37, 23, pixels.data())}) {
        int width = 0, height = 0;
        ASSERT_TRUE(QOI_HasMagic(page.data(), page.size()));
        ASSERT_TRUE(QOI_GetSize(page.data(), page.size(), &width, &height));
        EXPECT_EQ(width, 37);
        EXPECT_EQ(height, 23);
        const std::vector<Pixel> decoded = Decode(page);
        ASSERT_EQ(decoded.size(), 37u * 23u);
        for (size_t i = 0; i < decoded.size(); ++i)
            ASSERT_EQ(decoded[i],
                      (Pixel{pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]}))
                << i;
    }
}

} // namespace
