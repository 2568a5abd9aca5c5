// PNG files and animated GIFs written from the offscreen device: PNG images decode back byte for byte,
// GIF frames carry fixed-palette or quantised colours with their delay, and every refusal answers -1.
#include "gfx/image/png_file.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/builtins/gif_builtins.h"
#include "gfx/gfx_device.h"
#include "gfx/image/gif_decode.h"
#include "gfx/image/png_decode.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

class ImageFileTest : public GfxDeviceTest, public SaveArea {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SetUpSaveArea();
        Function_FreeTable();
        Gif_InitFunctions();
    }
    void TearDown() override {
        Gif_FreeAll();
        GR_Surface_FreeAll();
        Buffer_FreeAll();
        Function_FreeTable();
        TearDownSaveArea();
        GfxDeviceTest::TearDown();
    }

    // A surface of the format filled with one RGBA colour.
    static int Surface(int w, int h, const uint8_t rgba[4], int format = 6) {
        const int id = GR_Surface_Create(w, h, -1, format);
        if (format == 6) {
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = rgba[i % 4];
            GR_Texture_WriteRect(pixels.data(), GR_Texture_GetInfo(GR_Surface_GetTexture(id))->texture, 0, 0,
                                 w, h);
        }
        return id;
    }

    static std::string BufferBytes(int32_t id) {
        IBuffer* buffer = Buffer_GetFromIndex(id);
        if (buffer == nullptr) return {};
        return std::string(reinterpret_cast<const char*>(buffer->data),
                           static_cast<size_t>(buffer->usedSize));
    }
};

TEST_F(ImageFileTest, PngFilesDecodeBackByteExact) {
    std::mt19937 random(7);
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 1}, {333, 7}}) {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (uint8_t& p : pixels)
            p = static_cast<uint8_t>(random());
        ASSERT_TRUE(write_png_file("shots/image.png", pixels.data(), w, h)) << w;
        const std::string file = Read(Prefix() / "shots" / "image.png");
        int dw = 0, dh = 0;
        MemoryManagerPtr<uint8_t> decoded(
            ReadPNGFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &dw, &dh, false));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_EQ(std::vector<uint8_t>(decoded.get(), decoded.get() + pixels.size()), pixels)
            << w << "x" << h;
    }
}

TEST_F(ImageFileTest, AFailedPngWriteFailsTheSave) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    std::filesystem::create_directories(Prefix());
    std::ofstream(Prefix() / "blocker") << "a file where a folder must go";
    EXPECT_FALSE(write_png_file("blocker/image.png", pixel, 1, 1));
    EXPECT_FALSE(write_png_file("image.png", pixel, 0, 1));
}

TEST_F(ImageFileTest, FixedPaletteFramesKeepTheirColoursAndDelay) {
    const uint8_t white[4] = {255, 255, 255, 255};
    const int surface = Surface(64, 64, white);
    const double gif = CallBuiltinNumber("gif_open", Reals({64, 64}));
    ASSERT_GE(gif, 0);
    EXPECT_EQ(CallBuiltinNumber("gif_add_surface", Reals({gif, double(surface), 10, 0, 0, 0})), 0);
    const double buffer = CallBuiltinNumber("gif_save_buffer", Reals({gif}));
    ASSERT_GE(buffer, 0);
    const std::string bytes = BufferBytes(static_cast<int32_t>(buffer));
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(static_cast<uint8_t>(bytes.back()), 0x3B);
    EXPECT_NE(bytes.find("NETSCAPE2.0"), std::string::npos);
    // The graphics control block: 21 F9 04, flags, the delay in hundredths.
    const size_t control = bytes.find("\x21\xF9\x04");
    ASSERT_NE(control, std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(bytes[control + 4]) | static_cast<uint8_t>(bytes[control + 5]) << 8, 10);

    int w = 0, h = 0;
    MemoryManagerPtr<uint8_t> decoded(
        ReadGIF(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(decoded.get()[0], 239);
    EXPECT_EQ(decoded.get()[1], 239);
    EXPECT_EQ(decoded.get()[2], 223);
    // The GIF id is free again, and its buffer now the script's.
    EXPECT_EQ(CallBuiltinNumber("gif_save_buffer", Reals({gif})), -1);
    EXPECT_NE(Buffer_GetFromIndex(static_cast<int32_t>(buffer)), nullptr);
}

// A GIF opened with memory refused at any request, answered with null or a raised error, keeps nothing:
// the buffer it made goes again.
TEST_F(ImageFileTest, AGifOpenRefusedMemoryKeepsNothing) {
    const auto close = [](double gif) {
        const double buffer = CallBuiltinNumber("gif_save_buffer", Reals({gif}));
        ASSERT_GE(buffer, 0);
        Buffer_DestroyIndex(static_cast<int32_t>(buffer));
    };
    close(CallBuiltinNumber("gif_open", Reals({16, 16, 0x0000FF}))); // the table has its slot now
    for (auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        double gif = -1;
        const auto open = [&] {
            gif = -1;
            gif = CallBuiltinNumber("gif_open", Reals({16, 16, 0x0000FF}));
        };
        const auto check = [&](const heapcountdown::Run& run) {
            if (run.refused)
                EXPECT_EQ(gif, -1) << run.allowed;
            else
                close(gif);
        };
        EXPECT_GT(heapcountdown::EachRefusal(open, check, answer), 2);
    }
}

TEST_F(ImageFileTest, QuantisedFramesAndSavedFiles) {
    const uint8_t colour[4] = {200, 40, 90, 255};
    const int surface = Surface(40, 30, colour);
    const double gif = CallBuiltinNumber("gif_open", Reals({40, 30, 0x0000FF}));
    EXPECT_EQ(CallBuiltinNumber("gif_add_surface", Reals({gif, double(surface), 4})), 0); // quantised
    EXPECT_EQ(
        CallBuiltinNumber("gif_save", {testvalues::Real(gif), *testvalues::Held::Text("anim.gif").get()}), 0);
    const std::string file = Read(Prefix() / "anim.gif");
    ASSERT_GT(file.size(), 13u);
    EXPECT_EQ(static_cast<uint8_t>(file[11]), 224); // pure red as the background: 32 x 7
    // The frame's own colour table (after its image descriptor) holds the colour exactly: a single colour
    // is learned as the background entry.
    const size_t control = file.find("\x21\xF9\x04");
    ASSERT_NE(control, std::string::npos);
    const size_t descriptor = control + 8;
    ASSERT_EQ(static_cast<uint8_t>(file[descriptor]), 0x2C);
    ASSERT_NE(static_cast<uint8_t>(file[descriptor + 9]) & 0x80, 0) << "a local colour table";
    EXPECT_NE(file.substr(descriptor + 10, 768).find("\xC8\x28\x5A"), std::string::npos);
}

TEST_F(ImageFileTest, RefusalsAnswerMinusOne) {
    const uint8_t black[4] = {0, 0, 0, 255};
    EXPECT_EQ(CallBuiltinNumber("gif_open", Reals({0, 10})), -1);
    EXPECT_EQ(CallBuiltinNumber("gif_open", Reals({16385, 10})), -1);
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("gif_open", Reals({10})); }),
              "gif_open: must specify dimensions for gif");
    EXPECT_EQ(CallBuiltinNumber("gif_add_surface", Reals({5, 0, 1})), -1);
    EXPECT_EQ(CallBuiltinNumber("gif_save", {testvalues::Real(5), *testvalues::Held::Text("x.gif").get()}),
              -1);

    const double gif = CallBuiltinNumber("gif_open", Reals({20, 20}));
    const int rg = GR_Surface_Create(8, 8, -1, 9);
    ASSERT_GE(rg, 0);
    const std::string printed = DebugConsoleOutput([&] {
        EXPECT_EQ(CallBuiltinNumber("gif_add_surface", Reals({gif, double(rg), 1, 0, 0, 0})), -1);
    });
    EXPECT_NE(printed.find("gif_add_surface - can't add surface with format"), std::string::npos) << printed;
    EXPECT_NE(printed.find("must be surface_rgba8unorm"), std::string::npos) << printed;
    // 20 x 20 is under 503 pixels: only the fixed palette can take it.
    const int small = Surface(20, 20, black);
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("gif_add_surface", Reals({gif, double(small), 1}));
              }),
              "Gif too small");
    EXPECT_EQ(CallBuiltinNumber("gif_add_surface", Reals({gif, double(small), 1, 0, 0, 0})), 0);
    // Saving where no file can be written answers -1 and frees the id.
    std::filesystem::create_directories(Prefix());
    std::ofstream(Prefix() / "blocker") << "file";
    EXPECT_EQ(CallBuiltinNumber("gif_save",
                                {testvalues::Real(gif), *testvalues::Held::Text("blocker/a.gif").get()}),
              -1);
    EXPECT_EQ(CallBuiltinNumber("gif_save_buffer", Reals({gif})), -1);
}

// A script that deletes a GIF's buffer and is given its id for a buffer of its own keeps that buffer as
// it made it: the GIF writes nothing into it, answers no buffer and deletes nothing.
TEST_F(ImageFileTest, ABufferMadeInTheGifsBuffersPlaceIsLeftAlone) {
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile);
        Buffer_FreeAll();
        const double gif = CallBuiltinNumber("gif_open", Reals({32, 32}));
        ASSERT_GE(gif, 0);
        int32_t highest = -1, capacity = 0;
        ASSERT_EQ(Buffer_Count(&highest, &capacity), 1);
        Buffer_DestroyIndex(highest);
        ASSERT_EQ(Buffer_Create(8, 1, 1), highest) << "the script's buffer takes the id";
        const double answer =
            toFile ? CallBuiltinNumber("gif_save", {testvalues::Real(gif), *testvalues::Held::Text("a.gif").get()})
                   : CallBuiltinNumber("gif_save_buffer", Reals({gif}));
        EXPECT_EQ(answer, -1);
        const IBuffer* mine = Buffer_GetFromIndex(highest);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->usedSize, 0);
        EXPECT_EQ(mine->position, 0);
    }
}

} // namespace
