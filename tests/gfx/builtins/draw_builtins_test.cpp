// The drawing and colour built-ins as scripts call them: colours made, mixed and taken apart (with the
// HSV round trip), the draw state, and the shapes' argument rules, recorded from the batcher.
#include "gfx/builtins/draw_builtins.h"

#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/builtins/matrix_builtins.h"
#include "gfx/builtins/particle_builtins.h"
#include "gfx/builtins/surface_builtins.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/draw/primitives.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <cmath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

class DrawBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Function_FreeTable();
        DrawShape_InitFunctions();
        DrawState_InitFunctions();
        Colour_InitFunctions();
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetColour(0);
    }
    void TearDown() override {
        Function_FreeTable();
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetColour(0);
        GR_Draw_InitCircleTable();
        g_SwfAntialiasLevel = 1.0f;
        g_SkeletonBlendModes = false;
    }
};

TEST_F(DrawBuiltinsTest, ColoursAreMadeMixedAndTakenApart) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double answer;
    };
    for (const Case& c :
         {Case{"make_colour_rgb", {300, 0, 0}, 300}, Case{"make_color_rgb", {255, 128, 1}, 0x0180FF},
          Case{"merge_colour", {0, 255, 0.5}, 128}, Case{"merge_color", {0xFF0000, 0x0000FF, 0.25}, 0xBF0040},
          Case{"colour_get_red", {0x123456}, 0x56}, Case{"color_get_green", {0x123456}, 0x34},
          Case{"colour_get_blue", {0x123456}, 0x12}, Case{"colour_get_hue", {0x00FF00}, 85},
          Case{"colour_get_saturation", {0x808080}, 0}, Case{"colour_get_value", {0x204080}, 0x80},
          Case{"colour_get_saturation", {0x0000FF}, 255}, Case{"make_colour_hsv", {255, 255, 255}, 0x0000FF},
          Case{"make_colour_hsv", {-10, 300, 300}, 0x0000FF}, Case{"make_colour_hsv", {0, 0, 128}, 0x808080},
          Case{"colour_get_hue", {0x0000FF}, 0}, Case{"colour_get_value", {0x0000FF}, 255},
          Case{"colour_get_hue", {0xFF0000}, 170}, Case{"merge_colour", {0, 0x0000FF, 0.3}, 76},
          // Hue and saturation are fractions of 255 computed in single precision.
          Case{"colour_get_saturation", {0x010103}, 169.999985f}, Case{"colour_get_hue", {0x000107}, 6.07142878f},
          // A mix past either colour keeps the low byte of its whole number: -255 gives 1.
          Case{"merge_colour", {0xFF, 0, 2}, 1}, Case{"merge_colour", {0, 0xFF, 1e30}, 0},
          // NaN parts are taken as 0.
          Case{"make_colour_hsv", {std::nan(""), 255, 255}, 0x0000FF},
          Case{"make_colour_hsv", {0, std::nan(""), std::nan("")}, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CallBuiltinNumber(c.name, Reals(c.args)), c.answer);
    }
}

TEST_F(DrawBuiltinsTest, HueSaturationAndValueMakeTheColourAgain) {
    for (const double colour : {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000, 0x808080, 0x00FFFF,
                                0x3366CC, 0x12A4F0, 0x7F0180}) {
        SCOPED_TRACE(colour);
        const double again = CallBuiltinNumber(
            "make_colour_hsv", Reals({CallBuiltinNumber("colour_get_hue", Reals({colour})),
                                      CallBuiltinNumber("colour_get_saturation", Reals({colour})),
                                      CallBuiltinNumber("colour_get_value", Reals({colour}))}));
        const auto a = static_cast<uint32_t>(colour), b = static_cast<uint32_t>(again);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_LE(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)), 1) << shift;
    }
}

TEST_F(DrawBuiltinsTest, TheDrawStateKeepsWhatScriptsSet) {
    CallBuiltin("draw_set_alpha", Reals({0.5}));
    CallBuiltin("draw_set_colour", Reals({0x123456}));
    EXPECT_EQ(CallBuiltinNumber("draw_get_color"), 0x123456); // the alpha byte stays out
    EXPECT_NEAR(CallBuiltinNumber("draw_get_alpha"), 127.0 / 255.0, 1e-6);
    CallBuiltin("draw_set_circle_precision", Reals({30}));
    EXPECT_EQ(CallBuiltinNumber("draw_get_circle_precision"), 28);
    CallBuiltin("draw_set_swf_aa_level", Reals({1.5}));
    EXPECT_EQ(CallBuiltinNumber("draw_get_swf_aa_level"), 1);
    CallBuiltin("draw_set_swf_aa_level", Reals({-2}));
    EXPECT_EQ(CallBuiltinNumber("draw_get_swf_aa_level"), 0);
    CallBuiltin("draw_set_swf_aa_level", Reals({0.5}));
    CallBuiltin("draw_set_swf_aa_level", Reals({std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_EQ(CallBuiltinNumber("draw_get_swf_aa_level"), 0) << "NaN is held to 0 as well";
    EXPECT_EQ(CallBuiltinNumber("draw_get_enable_skeleton_blendmodes"), 0);
    CallBuiltin("draw_enable_skeleton_blendmodes", Reals({1}));
    EXPECT_EQ(CallBuiltinNumber("draw_get_enable_skeleton_blendmodes"), 1);
    CallBuiltin("shader_enable_corner_id", Reals({1}));
    EXPECT_TRUE(GR_Draw_GetCornerIds());
    CallBuiltin("shader_enable_corner_id", Reals({0}));
    EXPECT_FALSE(GR_Draw_GetCornerIds());
}

TEST_F(DrawBuiltinsTest, ShapesReadTheirFlagsAndColoursAsTheBuiltinsSay) {
    BatchCapture capture;
    // The flag of draw_triangle and draw_roundrect_ext is set by any number above 0; that of
    // draw_rectangle by one above 0.5. Each call's batch matches the primitive's outline or fill.
    const auto typeOf = [&capture](auto draw) {
        draw();
        const std::vector<CapturedBatch> batches = capture.Take();
        return batches.empty() ? -1 : batches.front().type;
    };
    EXPECT_EQ(typeOf([] {
                  CallBuiltin("draw_triangle", Reals({0, 0, 10, 0, 0, 10, 0.3}));
              }),
              typeOf([] { GR_Draw_Triangle(0, 0, 10, 0, 0, 10, true); }));
    EXPECT_EQ(typeOf([] {
                  CallBuiltin("draw_roundrect_ext", Reals({0, 0, 10, 10, 4, 4, 0.3}));
              }),
              typeOf([] { GR_Draw_RoundRect(0, 0, 10, 10, 4, 4, true); }));
    EXPECT_EQ(typeOf([] {
                  CallBuiltin("draw_rectangle", Reals({0, 0, 10, 10, 0.3}));
              }),
              typeOf([] { GR_Draw_Rectangle(0, 0, 10, 10, false); }));
    EXPECT_NE(typeOf([] { GR_Draw_Triangle(0, 0, 10, 0, 0, 10, true); }),
              typeOf([] { GR_Draw_Triangle(0, 0, 10, 0, 0, 10, false); }));

    // The health bar's middle colour is the even mix of its lowest and highest: at 50 the bar has it.
    CallBuiltin("draw_healthbar", Reals({0, 0, 100, 10, 50, 0, 0x0000FF, 0x00FF00, 0, 0, 0}));
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_FALSE(batches.empty());
    const CapturedBatch& bar = batches.back();
    EXPECT_EQ((bar.layout == 16 ? bar.Colour(0).colour : bar.Textured(0).colour) & 0xFFFFFF, 0x008080u);
}

// Each shape and colour built-in reads its arguments first to last: of two arguments of a wrong kind the
// first is reported, and structs standing for numbers are converted in the order the script wrote them,
// each once (draw_healthbar's highest colour too).
TEST_F(DrawBuiltinsTest, ArgumentsAreReadFirstToLast) {
    BatchCapture capture;
    const std::pair<const char*, int> builtins[] = {
        {"draw_point", 2}, {"draw_point_colour", 3}, {"draw_line", 4}, {"draw_line_colour", 6},
        {"draw_line_width", 5}, {"draw_line_width_colour", 7}, {"draw_rectangle", 5},
        {"draw_rectangle_colour", 9}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 7},
        {"draw_roundrect_colour", 7}, {"draw_roundrect_colour_ext", 9}, {"draw_triangle", 7},
        {"draw_triangle_colour", 10}, {"draw_circle", 4}, {"draw_circle_colour", 6}, {"draw_ellipse", 5},
        {"draw_ellipse_colour", 7}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11},
        {"draw_clear_alpha", 2}, {"draw_primitive_begin_texture", 2}, {"draw_vertex", 2},
        {"draw_vertex_colour", 4}, {"draw_vertex_texture", 4}, {"draw_vertex_texture_colour", 6},
        {"make_colour_rgb", 3}, {"make_colour_hsv", 3}, {"merge_colour", 3}};
    const testvalues::Held text = testvalues::Held::Text("x");
    for (const auto& [name, count] : builtins) {
        SCOPED_TRACE(name);
        std::vector<RValue> args = Reals(std::vector<double>(static_cast<size_t>(count), 1));
        args.front() = args.back() = *text.get();
        EXPECT_NE(testvalues::ErrorOf([&] { CallBuiltin(name, args); }).find("argument 1 incorrect type"),
                  std::string::npos);

        std::vector<RValue> structs;
        for (int i = 0; i < count; ++i)
            structs.push_back(testvalues::TaggedStruct(static_cast<char>('a' + i)));
        testvalues::TaggedStructLog().clear();
        (void)testvalues::ErrorOf([&] { CallBuiltin(name, structs); });
        const std::string& log = testvalues::TaggedStructLog();
        EXPECT_GE(log.size(), 1u);
        std::string ascending = log;
        std::sort(ascending.begin(), ascending.end());
        ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
        EXPECT_EQ(log, ascending) << "each converted once, first to last";
        for (RValue& value : structs)
            RValue_Free(&value);
    }
}

// The surface, particle and projection built-ins read their arguments first to last too, before they find
// what they change: each struct standing for a number is converted once, in the order the script wrote
// them, even where the surface, type, system or emitter does not exist. Pattern letters as
// testvalues::PatternArguments takes them.
TEST_F(DrawBuiltinsTest, SurfaceParticleAndProjectionBuiltinsReadFirstToLast) {
    Surface_InitFunctions();
    Particle_InitFunctions();
    Matrix_InitFunctions();
    const std::pair<const char*, const char*> rows[] = {
        {"surface_set_target_ext", "nn"}, {"surface_save_part", "nsnnnn"}, {"surface_copy", "nnnn"},
        {"surface_copy_part", "nnnnnnnn"}, {"surface_getpixel_ext", "nnn"},
        {"part_type_shape", "nn"}, {"part_type_sprite", "nnbbb"}, {"part_type_size", "nnnnn"},
        {"part_type_scale", "nnn"}, {"part_type_life", "nnn"}, {"part_type_step", "nnn"},
        {"part_type_death", "nnn"}, {"part_type_speed", "nnnnn"}, {"part_type_direction", "nnnnn"},
        {"part_type_orientation", "nnnnnb"}, {"part_type_gravity", "nnn"}, {"part_type_colour_mix", "nnn"},
        {"part_type_colour_rgb", "nnnnnnn"}, {"part_type_colour_hsv", "nnnnnnn"}, {"part_type_colour1", "nn"},
        {"part_type_colour2", "nnn"}, {"part_type_colour3", "nnnn"}, {"part_type_alpha1", "nn"},
        {"part_type_alpha2", "nnn"}, {"part_type_alpha3", "nnnn"}, {"part_type_blend", "nb"},
        {"part_system_draw_order", "nb"}, {"part_system_depth", "nn"}, {"part_system_position", "nnn"},
        {"part_system_automatic_update", "nb"}, {"part_system_automatic_draw", "nb"},
        {"part_particles_create", "nnnnn"}, {"part_particles_create_colour", "nnnnnn"},
        {"part_emitter_destroy", "nn"}, {"part_emitter_exists", "nn"}, {"part_emitter_clear", "nn"},
        {"part_emitter_region", "nnnnnnnn"}, {"part_emitter_burst", "nnnn"}, {"part_emitter_stream", "nnnn"},
        {"effect_create_below", "nnnnn"}, {"effect_create_above", "nnnnn"},
        {"matrix_build_projection_ortho", "nnnn"}, {"matrix_build_projection_perspective", "nnnn"},
        {"matrix_build_projection_perspective_fov", "nnnn"}};
    const testvalues::Held text = testvalues::Held::Text("order.png");
    testvalues::ExpectArgumentsReadInOrder(rows, *text.get(), [](const char* name, std::vector<RValue>& args) {
        CallBuiltin(name, args);
    });
    Particle_Init(); // the legacy effects made their types and systems
}

} // namespace
