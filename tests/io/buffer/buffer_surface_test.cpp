// Surfaces into buffers and back, on the offscreen device: whole rows of the surface's texture read
// back at the buffer's position, and written over the surface only when the buffer holds them all.
#include "gfx/gfx_device.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Calls the buffer functions by name, as scripts do, on surfaces of the offscreen device. The
// function table is emptied before registering and again at the end, so that no entries carry over
// between tests.
class BufferSurface : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        Function_FreeTable();
        Buffer_InitFunctions();
    }
    void TearDown() override {
        // Surfaces and buffers are released while the device still exists; the base class takes it
        // down last.
        GR_Surface_FreeAll();
        Buffer_FreeAll();
        Function_FreeTable();
        GfxDeviceTest::TearDown();
    }

    // A 2 x 2 surface of format 6 whose bytes count up from 1.
    static int32_t CountingSurface() {
        // Each pixel takes 4 bytes, so a row is 8 bytes and the surface 16. Pixel (0, 0) holds 1,
        // 2, 3, 4 and the last byte is 16.
        const int32_t id = GR_Surface_Create(2, 2, -1, 6);
        uint8_t pixels[16];
        for (int i = 0; i < 16; ++i)
            pixels[i] = static_cast<uint8_t>(i + 1);
        GR_Texture_WriteRect(pixels, Texture(id), 0, 0, 2, 2);
        return id;
    }
    static DeviceTexture* Texture(int32_t surface) {
        return GR_Texture_GetInfo(GR_Surface_GetTexture(surface))->texture;
    }
    static double Call(const char* name, const std::vector<double>& args) {
        return CallBuiltinNumber(name, Reals(args));
    }
    static std::string ErrorOf(const char* name, const std::vector<double>& args) {
        return testvalues::ErrorOf([&] { CallBuiltin(name, Reals(args)); });
    }
    // The id must name a live buffer, because the looked-up pointer is used without a test.
    static IBuffer& BufferOf(double id) { return *Buffer_GetFromIndex(static_cast<int32_t>(id)); }
};

TEST_F(BufferSurface, SurfacesAreReadAtTheOffsetAndWrittenWhenTheBufferHoldsThemAll) {
    const int32_t surface = CountingSurface();
    const double grow = Call("buffer_create", {0, buffer_grow, 1});
    // From offset 2 the first row needs 10 bytes, so the empty buffer grows to 10. The second
    // needs 18, and doubling gives 20. The position ends after the data, at 2 + 16 = 18.
    CallBuiltin("buffer_get_surface", Reals({grow, double(surface), 2}));
    EXPECT_EQ(BufferOf(grow).size, 20) << "grown row by row: to what is needed, then to twice its size";
    EXPECT_EQ(BufferOf(grow).position, 18);
    EXPECT_EQ(BufferOf(grow).data[2], 1);
    EXPECT_EQ(BufferOf(grow).data[17], 16);
    // The first row ends at 8 and the second would need 16 of the 12 bytes, so it is left out
    // whole and not cut.
    const double fixed = Call("buffer_create", {12, buffer_fixed, 1});
    CallBuiltin("buffer_get_surface", Reals({fixed, double(surface), 0}));
    EXPECT_EQ(BufferOf(fixed).position, 8) << "rows stop when the buffer is full";
    EXPECT_EQ(ErrorOf("buffer_get_surface", {fixed, 99, 0}), "surface does not exist 99");

    // Marks the buffer with a value the surface does not contain, so any write to the surface
    // would be seen. The first two attempts must leave the old pixels.
    std::memset(BufferOf(grow).data, 0xAB, 18);
    CallBuiltin("buffer_set_surface", Reals({grow, double(surface), 20}));
    EXPECT_EQ(ReadTexture(Texture(surface)).At(0, 0), (Rgba{1, 2, 3, 4}))
        << "the buffer does not hold a whole surface from 20";
    CallBuiltin("buffer_set_surface", Reals({grow, double(surface), -1}));
    EXPECT_EQ(ReadTexture(Texture(surface)).At(0, 0), (Rgba{1, 2, 3, 4}))
        << "a negative offset writes nothing";
    // From offset 2 the 16 bytes end at 18, within the size of 20, so the surface is overwritten;
    // the first and last pixels show that both rows arrived.
    CallBuiltin("buffer_set_surface", Reals({grow, double(surface), 2}));
    const Picture written = ReadTexture(Texture(surface));
    EXPECT_EQ(written.At(0, 0), (Rgba{0xAB, 0xAB, 0xAB, 0xAB}));
    EXPECT_EQ(written.At(1, 1), (Rgba{0xAB, 0xAB, 0xAB, 0xAB}));
    EXPECT_EQ(ErrorOf("buffer_set_surface", {grow, 99, 0}), "surface does not exist 99");
}

} // namespace
