// Saving an animated GIF to a file when memory is refused: the GIF is closed and its buffer goes with it,
// whichever step is refused.
#include "gfx/builtins/gif_builtins.h"
#include "gfx/gfx_device.h"
#include "gfx/surface/surface.h"
#include "io/buffer/buffer_table.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

namespace {

class GifSaveTest : public GfxDeviceTest, public SaveArea {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SetUpSaveArea();
        if (Function_FindBuiltin("gif_open") < 0) Gif_InitFunctions();
    }
    void TearDown() override {
        Gif_FreeAll();
        GR_Surface_FreeAll();
        Buffer_FreeAll();
        TearDownSaveArea();
        GfxDeviceTest::TearDown();
    }
};

// A save refused memory at each request in turn, with null and with the script error: the GIF is closed
// (its id no longer names it) and no block of it or of its buffer is kept.
TEST_F(GifSaveTest, ASaveRefusedMemoryClosesTheGifAndKeepsNothing) {
    const int surface = GR_Surface_Create(4, 4, -1, 6);
    testvalues::Held name = testvalues::Held::Text("anim.gif");
    const BuiltinFunctionPtr save = BuiltinByName("gif_save");
    double gif = -1;
    const auto open = [&] {
        gif = CallBuiltinNumber("gif_open", Reals({4, 4}));
        CallBuiltin("gif_add_surface", Reals({gif, double(surface), 1, 0, 0, 0}));
    };
    open();
    CallBuiltin("gif_save", {testvalues::Real(gif), *name.get()}); // the save area has its storage
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        testvalues::Held result;
        RValue args[2] = {};
        heapcountdown::EachRefusalFrom(
            [&] {
                open();
                args[0] = testvalues::Real(gif);
                args[1] = *name.get();
            },
            [&] { save(result.get(), nullptr, nullptr, 2, args); },
            [&](const heapcountdown::Run& run) {
                EXPECT_EQ(CallBuiltinNumber("gif_save_buffer", Reals({gif})), -1) << "at request " << run.allowed;
            },
            answer);
    }
}

} // namespace
