// Distance-field text whose glyph quads are cut to the texels that can colour a pixel, against the same
// text drawn with whole quads (the same program set as a user shader, which draws every quad whole, with the
// filters linear as the engine sets them): the pictures must match byte for byte on a background of noise,
// and the quads cut must cover fewer pixels. Where cutting could change what is drawn (another blend, depth
// or stencil test, a rotated, shrunk or oddly scaled draw, another shader), the quads stay whole.
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/sdf_shader.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/gfx_device.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader/shader_table.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "loader/game_data.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/state/loaded_game.h"
#include "sprite/font/font_sdf.h"
#include "sprite/font/font_world.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCutWidth = 256, kCutHeight = 96;

// The area of every quad batched while it is watched.
double s_cutTestArea = 0;

void SdfCutWatchQuads() {
    s_cutTestArea = 0;
    GR_Batch_SetObserver([](int type, DeviceTexture*, uint32_t, const uint8_t* vertices, int count) {
        if (type != PR_TRIANGLELIST) return;
        for (int q = 0; q + 6 <= count; q += 6) {
            const auto* quad = reinterpret_cast<const TexturedVertex*>(vertices) + q;
            // Top-left, top-right and bottom-left span the quad.
            const double ax = quad[1].x - quad[0].x, ay = quad[1].y - quad[0].y;
            const double bx = quad[4].x - quad[0].x, by = quad[4].y - quad[0].y;
            s_cutTestArea += std::fabs(ax * by - ay * bx);
        }
    });
}

struct SdfCutCase {
    const char* name;
    float x, y;
    float xScale = 1, yScale = 1, angle = 0; // drawn transformed unless all three are as here
    int32_t spread = 0;                      // 0: the default
    uint32_t colour = 0xFFFFFF;
    float alpha = 1;
    int blend = 0;      // 0 normal, 1 additive (source alpha, one)
    bool stale = false; // the cache first filled with plain glyphs
    const char* text = "Quick jumps, Wavy fog! 0123456789 @&%";
    bool laidOut = false; // as a text element: justified to 200 wide, spaced
};

class SdfQuadCutTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        FontWorld_Reset();
        Font_InitFreeType();
        noise_.resize(size_t(kCutWidth) * kCutHeight * 4);
        uint32_t seed = 12345;
        for (uint8_t& byte : noise_) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 16);
        }
        background_ = MakeTexture(kCutWidth, kCutHeight, noise_);
        surface_ = GR_Surface_Create(kCutWidth, kCutHeight, -1, 6);
        ASSERT_GE(surface_, 0);
    }
    void TearDown() override {
        GR_Batch_SetObserver(nullptr);
        GR_Batch_Flush();
        GR_Surface_Free(surface_, true);
        Shader_SetPending(nullptr);
        Shader_Commit();
        Shader_FreeAll();
        DeviceShader_FreeAll();
        Font_SetupSDFShader();
        DataWin_ResetLoader();
        GC_FlushAndFree();
        g_LoadedGame.newerLayout = false;
        FontWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // The shader table of a data file holding the SDF shader, its fragment program as given.
    static void LoadSdfShader(const std::string& fragment) {
        DataWin_ResetLoader();
        Shader_InstallLink();
        GameData_SetChunkReader("SHDR", [](CDataReader& body) { Shader_LoadChunk(body); });
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        ShaderInfo info = DataWin_SdfShader();
        info.sources[1] = fragment;
        DataWin_WriteShaders(w, {info});
        const std::vector<uint8_t> bytes = w.Finish();
        ASSERT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size()));
        GameData_SetChunkReader("SHDR", nullptr);
        Font_SetupSDFShader();
        const CShader* sdf = Shader_Get(Shader_FindByName("__qx_sdf_shader"));
        ASSERT_NE(sdf, nullptr);
        ASSERT_FALSE(sdf->hasError) << sdf->errorText;
    }
    static void LoadSdfShader() { LoadSdfShader(DataWin_SdfShader().sources[1]); }

    static int32_t SdfFont(const SdfCutCase& c) {
        const int32_t index = Font_Add("DejaVuSans", 16, false, false, 32, 127);
        EXPECT_GE(index, 0);
        CFontKV* font = Font_Get(index);
        if (c.stale) {
            GR_Text_SetFont(index);
            GR_Text_Draw(0, 0, c.text, -1, -1);
            GR_Batch_Flush();
        }
        font->SetSDF(true);
        if (c.spread > 0) font->SetSDFSpread(c.spread);
        return index;
    }

    static void DrawCase(const SdfCutCase& c) {
        GR_Draw_SetColour(c.colour);
        GR_Draw_SetAlpha(c.alpha);
        if (c.laidOut) {
            TextLineList lines;
            GR_Text_SelectFont();
            GR_Text_LayoutLines(c.text, lines, 200, -1, 3, true, 0.5f, 1, 0, nullptr, nullptr);
            GR_Text_DrawLines(c.x, c.y, lines, 0.5f);
        } else if (c.xScale == 1 && c.yScale == 1 && c.angle == 0)
            GR_Text_Draw(c.x, c.y, c.text, -1, -1);
        else
            GR_Text_DrawTransformed(c.x, c.y, c.text, -1, -1, c.xScale, c.yScale, c.angle);
    }

    // The surface after the background and then the text drawn by draw (its quads' area in area).
    Picture Draw(const std::function<void()>& draw, double* area) {
        EXPECT_TRUE(GR_Surface_PushTarget(0, surface_));
        RenderStateManager::SetRenderState(12, 0);
        TexturedRect(background_, 0, 0, kCutWidth, kCutHeight);
        GR_Batch_Flush();
        RenderStateManager::SetRenderState(12, 1);
        SdfCutWatchQuads();
        draw();
        GR_Batch_Flush();
        *area = s_cutTestArea;
        GR_Batch_SetObserver(nullptr);
        EXPECT_TRUE(GR_Surface_PopTarget());
        return ReadTexture(GR_Texture_GetD3D(GR_Surface_GetTexture(surface_)));
    }

    // The same drawing through a copy of the SDF shader set as a user shader: whole quads.
    Picture DrawWhole(const std::function<void()>& draw, double* area) {
        CShader* sdf = Shader_Get(Shader_FindByName("__qx_sdf_shader"));
        CShader user = *sdf;
        user.name = "user";
        return Draw(
            [&] {
                Shader_SetPending(&user);
                Shader_Commit();
                const int stage = Shader_BaseTextureStage();
                const uint32_t mag = RenderStateManager::GetSamplerState(stage, 0);
                const uint32_t min = RenderStateManager::GetSamplerState(stage, 1);
                RenderStateManager::SetSamplerState(stage, 0, 1);
                RenderStateManager::SetSamplerState(stage, 1, 1);
                draw();
                Shader_SetPending(nullptr);
                Shader_Commit();
                RenderStateManager::SetSamplerState(stage, 0, mag);
                RenderStateManager::SetSamplerState(stage, 1, min);
            },
            area);
    }

    std::vector<uint8_t> noise_;
    DeviceTexture* background_ = nullptr;
    int surface_ = -1;
};

TEST_F(SdfQuadCutTest, CutQuadsColourTheSamePixelsAsWholeQuads) {
    LoadSdfShader();
    const SdfCutCase cases[] = {
        {"whole pixels", 3, 4},
        {"half pixels down", 6, 20.5f},
        {"fractions", 5.3f, 9.77f},
        {"half pixels across, red at half alpha", 2.5f, 30, 1, 1, 0, 0, 0x0000FF, 0.5f},
        {"additive", 4, 40, 1, 1, 0, 0, 0x33CC66, 0.8f, 1},
        {"spread 3", 1, 50.25f, 1, 1, 0, 3},
        {"spread 24", 7.75f, 60, 1, 1, 0, 24},
        {"after plain glyphs", 2, 12.5f, 1, 1, 0, 0, 0xFFFFFF, 1, 0, true},
        {"twice the size", 3.5f, 2, 2, 2, 0, 0, 0xFFFFFF, 1, 0, false, "Wavy@go"},
        {"four times across", 1, 30.5f, 4, 1, 0, 0, 0xFFFFFF, 1, 0, false, "gWa"},
        {"transformed at one", 0.125f, 70.625f, 1, 1, 0.0001f},
        {"laid out", 3.25f, 8, 1, 1, 0, 0, 0xFFFFFF, 1, 0, false, "Quick jumps, Wavy fog! 0123 456 789",
         true},
    };
    for (const SdfCutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t font = SdfFont(c);
        GR_Text_SetFont(font);
        const int blendKind = c.blend == 1 ? 1 : 0;
        GR_SetBlendKind(blendKind);
        double cutArea = 0, wholeArea = 0;
        const Picture cut = Draw([&] { DrawCase(c); }, &cutArea);
        const Picture whole = DrawWhole([&] { DrawCase(c); }, &wholeArea);
        GR_SetBlendKind(0);
        EXPECT_LT(cutArea, 0.75 * wholeArea) << "the quads were cut";
        ASSERT_EQ(cut.rgba.size(), whole.rgba.size());
        size_t differing = 0, first = cut.rgba.size();
        for (size_t i = 0; i < cut.rgba.size(); ++i)
            if (cut.rgba[i] != whole.rgba[i]) {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << "first at pixel (" << (first / 4) % kCutWidth << ", "
                                 << (first / 4) / kCutWidth << ")";
        size_t changed = 0;
        for (size_t i = 0; i < cut.rgba.size(); ++i)
            changed += cut.rgba[i] != noise_[i];
        EXPECT_GT(changed, 500u) << "the text was drawn";
        Font_Delete(font);
    }
}

TEST_F(SdfQuadCutTest, QuadsStayWholeWhereCuttingCouldChangeThePixels) {
    LoadSdfShader();
    const SdfCutCase plain{"", 3, 20};
    struct Condition {
        const char* name;
        SdfCutCase draw;
        std::function<void()> set, reset;
    };
    const std::function<void()> none = [] {};
    const Condition conditions[] = {
        {"additive with one", plain, [] { RenderStateManager::SetRenderState(6, 2); },
         [] { RenderStateManager::SetRenderState(6, 5); }},
        {"destination colour kept by another factor", plain, [] { RenderStateManager::SetRenderState(7, 4); },
         [] { RenderStateManager::SetRenderState(7, 6); }},
        {"destination alpha scaled", plain, [] { RenderStateManager::SetRenderState(35, 1); },
         [] { RenderStateManager::SetRenderState(35, 6); }},
        {"blending off", plain, [] { RenderStateManager::SetRenderState(12, 0); },
         [] { RenderStateManager::SetRenderState(12, 1); }},
        {"depth test", plain, [] { RenderStateManager::SetRenderState(1, 1); },
         [] { RenderStateManager::SetRenderState(1, 0); }},
        {"stencil test", plain, [] { RenderStateManager::SetRenderState(25, 1); },
         [] { RenderStateManager::SetRenderState(25, 0); }},
        {"rotated", {"", 40, 20, 1, 1, 30}, none, none},
        {"shrunk", {"", 3, 20, 0.5f, 0.5f}, none, none},
        {"scaled by one and a half", {"", 3, 20, 1.5f, 1}, none, none},
        {"a view twice as wide", plain,
         [] {
             Matrix4 world = Matrix_Identity();
             world.m[0] = 0.5f;
             GR_Matrix_Set(MATRIX_WORLD, world);
         },
         [] { GR_Matrix_Set(MATRIX_WORLD, Matrix_Identity()); }},
    };
    const int32_t font = SdfFont(plain);
    GR_Text_SetFont(font);
    for (const Condition& condition : conditions) {
        SCOPED_TRACE(condition.name);
        double area = 0, wholeArea = 0;
        Draw(
            [&] {
                condition.set();
                DrawCase(condition.draw);
                GR_Batch_Flush();
                condition.reset();
            },
            &area);
        DrawWhole(
            [&] {
                condition.set();
                DrawCase(condition.draw);
                GR_Batch_Flush();
                condition.reset();
            },
            &wholeArea);
        EXPECT_GT(wholeArea, 0);
        EXPECT_DOUBLE_EQ(area, wholeArea);
    }

    // The quads are cut with none of those, and stay whole under a user shader, also one that is the SDF
    // shader itself.
    double area = 0, wholeArea = 0;
    Draw([&] { DrawCase(plain); }, &area);
    DrawWhole([&] { DrawCase(plain); }, &wholeArea);
    EXPECT_LT(area, 0.75 * wholeArea);
    Draw(
        [&] {
            Shader_Select(Shader_FindByName("__qx_sdf_shader"));
            DrawCase(plain);
            Shader_Reset();
        },
        &area);
    EXPECT_DOUBLE_EQ(area, wholeArea);
}

TEST_F(SdfQuadCutTest, AShaderOfTheSameNameWithAnotherProgramDrawsWholeQuads) {
    std::string fragment = DataWin_SdfShader().sources[1];
    fragment.replace(fragment.find("v_Colour.a * coverage"), 21, "v_Colour.a * max(coverage, 0.25)");
    LoadSdfShader(fragment);
    const SdfCutCase plain{"", 3, 20};
    const int32_t font = SdfFont(plain);
    GR_Text_SetFont(font);
    double area = 0, wholeArea = 0;
    const Picture drawn = Draw([&] { DrawCase(plain); }, &area);
    const Picture whole = DrawWhole([&] { DrawCase(plain); }, &wholeArea);
    EXPECT_DOUBLE_EQ(area, wholeArea);
    EXPECT_EQ(drawn.rgba, whole.rgba) << "its glow reaches the whole quad";
}

// The submission of the text's quads refused (the batch observer raising as a refused vertex chunk does)
// when the draw ends: the draw raises the refusal, and the shader and filters are back all the same, so the
// next draw cuts its quads again.
TEST_F(SdfQuadCutTest, ARefusedSubmissionOfTheTextRaisesAndPutsTheShaderBack) {
    LoadSdfShader();
    const SdfCutCase cases[] = {
        {"plain", 3, 20},
        {"transformed", 3, 20, 1, 1, 0.0001f},
        {"laid out", 3, 20, 1, 1, 0, 0, 0xFFFFFF, 1, 0, false, "Quick jumps", true},
    };
    static bool s_refuse = false;
    for (const SdfCutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t font = SdfFont(c);
        GR_Text_SetFont(font);
        double wholeArea = 0, area = 0;
        DrawWhole([&] { DrawCase(c); }, &wholeArea);
        s_refuse = true;
        GR_Batch_SetObserver([](int, DeviceTexture*, uint32_t, const uint8_t*, int) {
            if (std::exchange(s_refuse, false)) throw std::bad_alloc();
        });
        EXPECT_THROW(DrawCase(c), std::bad_alloc);
        GR_Batch_SetObserver(nullptr);
        EXPECT_EQ(Shader_Current(), nullptr);
        Draw([&] { DrawCase(c); }, &area);
        EXPECT_GT(area, 0);
        EXPECT_LT(area, 0.75 * wholeArea) << "the next draw cut its quads";
        Font_Delete(font);
    }
}

} // namespace
