// The draw_sprite and draw_surface built-ins on the offscreen device: the subimage that stands for the
// calling instance's image index, and the checks that refuse a call before anything is drawn.
#include "gfx/builtins/draw_surface_builtins.h"
#include "sprite/builtins/draw_sprite_builtins.h"
#include "sprite/builtins/font_builtins.h"
#include "sprite/builtins/sprite_builtins.h"
#include "sprite/font/font_world.h"

#include "gfx/device/device.h"
#include "gfx/surface/surface.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_draw.h"
#include "runtime/semantics/js_object.h"
#include "sprite/coloured_frames.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class DrawBuiltinsTest : public ColouredFramesTest {
  protected:
    void SetUp() override {
        ColouredFramesTest::SetUp();
        Function_FreeTable();
        DrawSprite_InitFunctions();
        DrawSurface_InitFunctions();
        instance_ = new CInstance(0, 0, 100001, -1, false);
        instance_->image_index = 1.6f;
    }
    void TearDown() override {
        delete instance_;
        Function_FreeTable();
        ColouredFramesTest::TearDown();
    }

    // Calls the built-in with the instance as self.
    void Call(const char* name, const std::vector<double>& numbers) { CallWith(name, Reals(numbers)); }
    void CallWith(const char* name, std::vector<RValue> args) {
        testvalues::Held result;
        BuiltinByName(name)(result.get(), instance_, instance_, static_cast<int32_t>(args.size()),
                            args.data());
    }

    CInstance* instance_ = nullptr;
};

TEST_F(DrawBuiltinsTest, MinusOneStandsForTheCallersImageIndex) {
    struct Case {
        const char* name;
        double subimage;
        int frame;
    };
    for (const Case& c :
         {Case{"draw_sprite", -1.000001, 1}, Case{"draw_sprite", -3, 0}, Case{"draw_sprite", 2, 2},
          Case{"draw_sprite_stretched", -1, 1},
          // Frames that are no whole number: NaN is 0, 1e20 the largest int32 (1 of 3).
          Case{"draw_sprite_stretched", std::nan(""), 0}, Case{"draw_sprite_stretched", 1e20, 1}}) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.subimage);
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        if (std::string(c.name) == "draw_sprite")
            Call(c.name, {double(sprite_), c.subimage, 10, 10});
        else
            Call(c.name, {double(sprite_), c.subimage, 10, 10, 4, 4});
        EXPECT_EQ(FrameAt(11, 11), c.frame);
    }
}

// draw_sprite is the plain form (the frame truncated); draw_self the general one (the image index
// floored, nothing for a negative frame of a sprite with a sequence).
TEST_F(DrawBuiltinsTest, DrawSpriteTruncatesAndDrawSelfFloors) {
    instance_->sprite_index = sprite_;
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    Call("draw_sprite", {double(sprite_), -0.5, 10, 10});
    EXPECT_EQ(FrameAt(11, 11), 0);

    instance_->image_index = -0.5f;
    instance_->x = instance_->y = 20;
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    Call("draw_self", {});
    EXPECT_EQ(FrameAt(21, 21), 2);

    testvalues::Held sequence;
    JS_NewObject(sequence.get());
    Sprite_Get(sprite_)->sequence = sequence.get()->obj;
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    Call("draw_self", {});
    EXPECT_EQ(FrameAt(21, 21), -1);
    Sprite_Get(sprite_)->sequence = nullptr;

    // A frame whose texture is gone is reported with the plain form's number.
    GR_Texture_Unload(Sprite_Get(sprite_)->GetTextureId(0));
    EXPECT_EQ(DebugConsoleOutput([&] { Call("draw_sprite", {double(sprite_), 0, 10, 10}); }),
              std::string("Error attempting to draw sprite (7) ") + Sprite_GetName(sprite_) + "\n");
}

TEST_F(DrawBuiltinsTest, TheDrawingInstanceIsPutBackAfterACall) {
    CInstance outer(0, 0, 100002, -1, false);
    g_DrawingInstance = &outer;
    instance_->sprite_index = sprite_;
    Call("draw_sprite_ext", {double(sprite_), 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1});
    Call("draw_self", {});
    EXPECT_EQ(g_DrawingInstance, &outer);
    g_DrawingInstance = nullptr;
}

TEST_F(DrawBuiltinsTest, RefusedCallsNameWhatIsWrong) {
    EXPECT_EQ(testvalues::ErrorOf([this] {
                  Call("draw_sprite", {42, 0, 0, 0});
              }),
              "Trying to draw non-existing sprite.");
    EXPECT_EQ(testvalues::ErrorOf([this] {
                  Call("draw_surface", {42, 0, 0});
              }),
              "Trying to use non-existing surface.");
    Sprite_Get(sprite_)->kind = SPRITE_VECTOR;
    EXPECT_EQ(testvalues::ErrorOf([this] {
                  Call("draw_sprite_general", {double(sprite_), 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1});
              }),
              "draw_sprite_general: not supported for vector sprites");
    Sprite_Get(sprite_)->kind = SPRITE_SKELETON;
    EXPECT_EQ(testvalues::ErrorOf([this] {
                  Call("draw_sprite_part", {double(sprite_), 0, 0, 0, 4, 4, 0, 0});
              }),
              "draw_sprite_part: not supported for skeleton based sprites");
    EXPECT_EQ(testvalues::ErrorOf([this] {
                  Call("draw_sprite_tiled", {double(sprite_), 0, 0, 0});
              }),
              "draw_sprite_tiled: not supported for skeleton based sprites");
    Sprite_Get(sprite_)->kind = SPRITE_BITMAP;
    instance_->sprite_index = 42;
    EXPECT_EQ(testvalues::ErrorOf([this] { Call("draw_self", {}); }), "Trying to draw non-existing sprite.");
}

// The sprite, surface and text forms read their arguments first to last before they find what they draw:
// of two arguments of a wrong kind the first is reported, and structs standing for numbers are converted
// in the order the script wrote them.
TEST_F(DrawBuiltinsTest, ArgumentsAreReadFirstToLast) {
    Text_InitFunctions();
    const int surface = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_GE(surface, 0);
    struct Row {
        const char* name;
        int count;
        double drawn; // the sprite or surface of the first argument; NaN for the text forms
    };
    const double sprite = sprite_, text = std::nan("");
    const Row rows[] = {
        {"draw_sprite", 4, sprite}, {"draw_sprite_ext", 9, sprite}, {"draw_sprite_pos", 11, sprite},
        {"draw_sprite_part", 8, sprite}, {"draw_sprite_part_ext", 12, sprite},
        {"draw_sprite_general", 16, sprite}, {"draw_sprite_stretched", 6, sprite},
        {"draw_sprite_stretched_ext", 8, sprite}, {"draw_sprite_tiled", 4, sprite},
        {"draw_sprite_tiled_ext", 8, sprite}, {"draw_surface", 3, double(surface)},
        {"draw_surface_ext", 8, double(surface)}, {"draw_surface_stretched", 5, double(surface)},
        {"draw_surface_stretched_ext", 7, double(surface)}, {"draw_surface_part", 7, double(surface)},
        {"draw_surface_part_ext", 11, double(surface)}, {"draw_surface_general", 15, double(surface)},
        {"draw_surface_tiled", 3, double(surface)}, {"draw_surface_tiled_ext", 7, double(surface)},
        {"draw_text_ext", 5, text}, {"draw_text_transformed", 6, text}, {"draw_text_ext_transformed", 8, text},
        {"draw_text_colour", 8, text}, {"draw_text_transformed_colour", 11, text},
        {"draw_text_ext_colour", 10, text}, {"draw_text_ext_transformed_colour", 13, text}};
    const testvalues::Held wrong = testvalues::Held::Text("x"), words = testvalues::Held::Text("words");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool forText = std::isnan(row.drawn);
        const size_t first = forText ? 0 : 1; // the first argument read as a number after what is drawn
        std::vector<RValue> args = Reals(std::vector<double>(static_cast<size_t>(row.count), 1));
        if (!forText) args[0] = testvalues::Real(row.drawn);
        if (forText) args[2] = *words.get();
        args[first] = args.back() = *wrong.get();
        const std::string expected = "argument " + std::to_string(first + 1) + " incorrect type";
        EXPECT_NE(testvalues::ErrorOf([&] { CallWith(row.name, args); }).find(expected), std::string::npos);

        std::vector<RValue> structs = args;
        for (size_t i = first; i < structs.size(); ++i)
            if (!(forText && i == 2)) structs[i] = testvalues::TaggedStruct(static_cast<char>('a' + i));
        testvalues::TaggedStructLog().clear();
        (void)testvalues::ErrorOf([&] { CallWith(row.name, structs); });
        const std::string& log = testvalues::TaggedStructLog();
        EXPECT_GE(log.size(), 2u);
        std::string ascending = log;
        std::sort(ascending.begin(), ascending.end());
        ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
        EXPECT_EQ(log, ascending) << "each converted once, first to last";
        for (size_t i = first; i < structs.size(); ++i)
            if (!(forText && i == 2)) RValue_Free(&structs[i]);
    }
    GR_Surface_Free(surface, true);
}

// The sprite and font built-ins that make or change what they name read their arguments first to last
// before they find it: each struct standing for a number is converted once, in the order the script wrote
// them. Pattern letters as testvalues::PatternArguments takes them; the structs read as 0, the fixture's
// first sprite and a surface that does not exist.
TEST_F(DrawBuiltinsTest, SpriteAndFontBuiltinsReadFirstToLast) {
    SpriteQuery_InitFunctions();
    SpriteEdit_InitFunctions();
    Font_InitFunctions();
    FontGraphics_InitFunctions();
    const std::pair<const char*, const char*> rows[] = {
        {"sprite_set_speed", "nnn"}, {"sprite_set_offset", "nnn"}, {"sprite_set_bbox_mode", "nn"},
        {"sprite_set_bbox", "nnnnn"}, {"sprite_collision_mask", "nnnnnnnnn"},
        {"sprite_set_alpha_from_sprite", "nn"}, {"sprite_add", "snnnnn"}, {"sprite_replace", "nsnnnnn"},
        {"sprite_merge", "nn"}, {"sprite_create_from_surface", "nnnnnnnnn"},
        {"sprite_add_from_surface", "nnnnnnnn"}, {"sprite_save", "nns"}, {"font_add", "snbbnn"},
        {"font_add_sprite", "nnbn"}, {"font_add_sprite_ext", "nsbn"}, {"font_replace_sprite", "nnnbn"},
        {"font_replace_sprite_ext", "nnsbn"}, {"font_enable_sdf", "nb"}, {"font_sdf_spread", "nn"}};
    const testvalues::Held text = testvalues::Held::Text("no-such-folder/order.png");
    testvalues::ExpectArgumentsReadInOrder(rows, *text.get(), [&](const char* name, std::vector<RValue>& args) {
        CallWith(name, args);
    });
    FontWorld_Reset();
}

} // namespace
