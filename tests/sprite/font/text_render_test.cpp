// Text drawn on the offscreen device against golden pictures: white or coloured text on black, the frame
// cut into 16 x 12 cells of 4 x 4 pixels whose average colours are kept as hex (rrggbb); a cell matches
// when each channel lies within a small distance. Also the SDF shader's set-up around SDF text.
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/sdf_shader.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/gfx_device.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader/shader_table.h"
#include "loader/game_data.h"
#include "runtime/state/loaded_game.h"
#include "runtime/gc/gc_thread.h"
#include "sprite/font/font_sdf.h"
#include "sprite/font/font_world.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Draws short strings into a 64 x 48 frame and compares a coarse grid of its averages with stored
// rows, so small differences in rasterising pass while a moved or missing glyph does not. A
// picture test picks a font, draws and calls ExpectGolden, which takes the present grid from
// Cells. The SDF tests first call LoadSdfShader, which builds a data file in memory and runs the
// loader over it. The last test compares no picture: it watches the batches to see which shader
// and filter the glyphs are drawn with.
constexpr int kCell = 4, kColumns = 16, kRows = 12;
constexpr int kTolerance = 24;
constexpr char kDigits[] = "0123456789abcdef";

class TextRenderTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        FontWorld_Reset();
        Font_InitFreeType();
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_SetAlpha(1);
        // Opaque black under white text at full alpha makes a cell's value a direct measure of how
        // much of it the glyphs cover.
        GR_D3D_Clear(0xFF000000, 1.0f, 3);
    }
    // The order matters: batched text goes out first, then no shader is left set, and only then
    // are the shader tables emptied. Font_SetupSDFShader runs again after that, as it does after a
    // load, so that the font code follows the table's present contents and does not keep a shader
    // that is gone.
    void TearDown() override {
        GR_Batch_Flush();
        Shader_SetPending(nullptr);
        Shader_Commit();
        Shader_FreeAll();
        DeviceShader_FreeAll();
        Font_SetupSDFShader();
        DataWin_ResetLoader();
        GC_FlushAndFree(); // the loader's global object and the collector's thread go with it
        // BuiltInFonts turns this global on; left set, it would change the built-in font for later
        // tests.
        g_LoadedGame.newerLayout = false;
        FontWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // The shader table of a data file holding the SDF shader.
    static void LoadSdfShader() {
        DataWin_ResetLoader();
        Shader_InstallLink();
        // The loader hands the body of the SHDR chunk to this reader, which fills the shader
        // table, so it has to be in place before DataWin_RunLoader. It is taken out again once the
        // load is done.
        GameData_SetChunkReader("SHDR", [](CDataReader& body) { Shader_LoadChunk(body); });
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        DataWin_WriteShaders(w, {DataWin_SdfShader()});
        const std::vector<uint8_t> bytes = w.Finish();
        // ASSERT leaves only this helper and not the test that called it, so a test that goes on
        // to use the shader's pointer checks it again itself.
        ASSERT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size()));
        GameData_SetChunkReader("SHDR", nullptr);
        // Has to follow the load, since the SDF shader is in the table only from then on.
        Font_SetupSDFShader();
        const CShader* sdf = Shader_Get(Shader_FindByName("__qx_sdf_shader"));
        ASSERT_NE(sdf, nullptr);
        EXPECT_FALSE(sdf->hasError) << sdf->errorText;
    }

    // The frame's cells as golden rows: six hex digits a cell.
    std::vector<std::string> Cells() {
        // Gives 12 rows of 96 digits, being 16 cells of three channels with two digits each; alpha
        // is not looked at.
        const Picture picture = ReadFrame();
        std::vector<std::string> rows;
        for (int r = 0; r < kRows; ++r) {
            std::string row;
            for (int c = 0; c < kColumns; ++c)
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (int y = 0; y < kCell; ++y)
                        for (int x = 0; x < kCell; ++x)
                            sum += picture.At(c * kCell + x, r * kCell + y)[k];
                    // The mean is rounded down and cannot pass 255, as 16 pixels sum to 4080 at
                    // most, so two digits always hold it. A sum of 1000 gives 62, written 3e.
                    const int value = sum / (kCell * kCell);
                    row += kDigits[value / 16];
                    row += kDigits[value % 16];
                }
            rows.push_back(row);
        }
        return rows;
    }

    // Goldens were made from this test's own output (printed on failure) and checked by eye.
    void ExpectGolden(const std::vector<std::string>& golden) {
        const std::vector<std::string> cells = Cells();
        // Each row is printed quoted and with a comma, so the output of a failed run can be pasted
        // as the new golden list.
        std::string printed;
        for (const std::string& row : cells)
            printed += "\"" + row + "\",\n";
        // The loop below indexes golden by the rows of cells, so a list of another length must
        // stop here.
        ASSERT_EQ(golden.size(), cells.size()) << printed;
        int off = 0;
        // Compares channel by channel: a golden 83 (131) accepts 6b to 9b (107 to 155), a distance
        // of exactly 24 still passing. The loop runs over the length of the drawn row, so every
        // golden row needs its full 96 digits; std::stoi throws on an empty piece.
        for (size_t r = 0; r < cells.size(); ++r)
            for (size_t i = 0; i + 1 < cells[r].size(); i += 2)
                off += std::abs(std::stoi(golden[r].substr(i, 2), nullptr, 16) -
                                std::stoi(cells[r].substr(i, 2), nullptr, 16)) > kTolerance;
        // The count is of channel values, 576 in a frame, and not of cells. White text changes all
        // three channels alike, so a single grey cell out of tolerance already counts 3 and fails.
        EXPECT_LE(off, 2) << printed;
    }

    // Adds the font with the codes 32 to 127, which cover the strings drawn here. The check is an
    // EXPECT because gtest's fatal assertions cannot be used in a function that returns a value.
    static int32_t DejaVu(float size) {
        const int32_t index = Font_Add("DejaVuSans", size, false, false, 32, 127);
        EXPECT_GE(index, 0);
        return index;
    }
};

// The cells can be read as a picture: the stems of the H stand in columns 1 and 3, its bar is the
// 7f7f7f between them in row 3, and the tail of the g reaches down to row 6. The second string
// fills rows 6 to 10, clear of the first except for that tail.
TEST_F(TextRenderTest, DejaVuSansPlain) {
    GR_Text_SetFont(DejaVu(16));
    GR_Text_Draw(2, 2, "Hg&", -1, -1);
    GR_Text_Draw(2, 22, "text", -1, -1);
    ExpectGolden({
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000202020000000212121000000000000000000000000030303353535090909000000000000000000000000000000",
        "0000008383830000008484840000002121212424241616166a6a6a5555552b2b2b000000000000000000000000000000",
        "000000bfbfbf7f7f7fb9b9b91818189090907373735a5a5a6b6b6b7c7c7c080808383838000000000000000000000000",
        "0000008383830000008484842525256a6a6a4242425a5a5a9191911c1c1cbdbdbd2a2a2a000000000000000000000000",
        "0000004141410000004242420000006c6c6c9191914a4a4a2f2f2f7878783737373b3b3b000000000000000000000000",
        "0000000000000000000000000000005a5a5a676767020202000000000000000000000000000000000000000000000000",
        "1919199898981b1b1b1919193030300000002323230202022828289a9a9a2b2b2b000000000000000000000000000000",
        "191919989898313131b1b1b19797975454546060608d8d8d2626269a9a9a2b2b2b000000000000000000000000000000",
        "0101017b7b7b2323239c9c9c4949492c2c2c4f4f4f9c9c9c0e0e0e7d7d7d000000000000000000000000000000000000",
        "0000006262623737374b4b4b7676761c1c1c4545450a0a0a3b3b3b424242575757000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
    });
}

// The ink climbs from columns 4 and 5 in the last row to columns 9 and 10 in row 4, so a positive
// angle turns the text counter-clockwise on the screen.
TEST_F(TextRenderTest, DejaVuSansRotated) {
    GR_Text_SetFont(DejaVu(16));
    GR_Text_DrawTransformed(8, 32, "Hgt", -1, -1, 1, 1, 35);
    ExpectGolden({
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000393939272727000000000000000000000000000000",
        "0000000000000000000000000000000000000000000000000000007474749a9a9a000000000000000000000000000000",
        "0000000000000000000000000000000000000000001e1e1eafafaf5151517b7b7b4747471b1b1b000000000000000000",
        "0000000000000000000000000000007979790b0b0b8888880202029898982c2c2c4b4b4b000000000000000000000000",
        "0000000000000000004242420202024545458a8a8a5b5b5b6c6c6c878787767676000000000000000000000000000000",
        "0000000000000000004b4b4b9494946f6f6f5757573e3e3e2d2d2d727272484848000000000000000000000000000000",
        "0000000000000000000000009b9b9b151515050505262626000000080808000000000000000000000000000000000000",
        "0000000000000000000000000f0f0f535353000000000000000000000000000000000000000000000000000000000000",
    });
}

// The colours hold red in the low byte and go to the corners clockwise from the top left: red,
// green, blue, white. They are blended over the whole string and not glyph by glyph: the left stem
// of the M fades from ad353e down to ad9199, while its right side is already halfway to the green
// that only the end of the W reaches.
TEST_F(TextRenderTest, DejaVuSansFourColours) {
    GR_Text_SetFont(DejaVu(24));
    GR_Text_DrawColor(2, 4, "MW", -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
    ExpectGolden({
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "0000002b090c1d0508000000000000180e0a17110a06050312100a0000000000000f1b0f000000000000021d0b000501",
        "000000ad353e9c293c000000000000804b455c45360706045951410000000e0f103f5d510509080000000c7645000201",
        "000000ad4c5587334819090e25111a673a485c464a00000059525a030304221e3422243b131a2902090c0d5153000000",
        "000000ad636c351b236534496831572919255c475d0000003d3a501b1927342f5f04040a1f1e580a1934092542000000",
        "000000ad7a820c08098b5a7c7a4a7617101b5c4971000000201e3336345e373475000000201d7612186d040922000000",
        "000000ad91990c090a3629372a1f2d1711205c4b850000000505095a58bf2928630000001a18761c1ab4000001000000",
        "0000005651550605060000000000000b0a112e294a0000000000002a29640c0c2100000008082c0d0d59000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
    });
}

TEST_F(TextRenderTest, DejaVuSansSdfAtFourTimes) {
    LoadSdfShader();
    const int32_t index = DejaVu(9);
    // Switched on before anything is drawn with the font, so its glyphs are distance fields from
    // the start.
    Font_Get(index)->SetSDF(true);
    GR_Text_SetFont(index);
    // Starting above the frame makes up for the blank space over a small letter, which is four
    // times as tall here too; the ink then lies in rows 3 to 10.
    GR_Text_DrawTransformed(2, -6, "a", -1, -1, 4, 4, 0);
    ExpectGolden({
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "0000000909094b4b4b686868616161141414000000000000000000000000000000000000000000000000000000000000",
        "0000000909094545456a6a6aa7a7a7e5e5e51f1f1f000000000000000000000000000000000000000000000000000000",
        "0000000000000000000000000000007575757d7d7d000000000000000000000000000000000000000000000000000000",
        "000000000000272727696969676767acacaca9a9a9000000000000000000000000000000000000000000000000000000",
        "000000414141ecececa1a1a1707070acacacbababa000000000000000000000000000000000000000000000000000000",
        "0000009f9f9f9f9f9f0000000000008d8d8dc1c1c1000000000000000000000000000000000000000000000000000000",
        "0000004d4d4de5e5e5949494969696ffffffc1c1c1000000000000000000000000000000000000000000000000000000",
        "0000000000003f3f3f7474743f3f3f3f3f3f1e1e1e000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
    });
}

TEST_F(TextRenderTest, BuiltInFonts) {
    // An index of -1 stands for the built-in font and not for one that was added.
    GR_Text_SetFont(-1);
    GR_Text_Draw(2, 2, "Abc 1", -1, -1);
    // The first string is sent before the text state is freed and the layout flag changes under
    // it.
    GR_Batch_Flush();
    GR_Text_Free(); // the draw colour goes back to the game's default
    // The golden cells are those of white text, so the colour has to be set again for the second
    // string.
    GR_Draw_SetColour(0xFFFFFF);
    // The same string now comes out in another built-in font, which is why rows 6 to 9 differ from
    // rows 1 to 3.
    g_LoadedGame.newerLayout = true;
    GR_Text_Draw(2, 24, "Abc 1", -1, -1);
    ExpectGolden({
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "0000006161614949492222221313131818180000000909094e4e4e000000000000000000000000000000000000000000",
        "2626269c9c9c5656564d4d4d4e4e4e0909090000000000004b4b4b000000000000000000000000000000000000000000",
        "2727271111114646463838382b2b2b222222000000060606525252060606000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "0000002e2e2e000000222222000000000000000000000000000000000000323232000000000000000000000000000000",
        "000000cacaca292929a7a7a74242422c2c2c3f3f3f000000000000060606919191000000000000000000000000000000",
        "2c2c2c9b9b9b6c6c6c8f8f8f8989898b8b8b000000000000000000000000858585000000000000000000000000000000",
        "2f2f2f1313134343436363634242422d2d2d3f3f3f0000000000000a0a0a616161242424000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
    });
}

TEST_F(TextRenderTest, SdfTextCommitsTheShaderWithLinearFiltersUnlessAUserShaderIsSet) {
    LoadSdfShader();
    const int32_t index = DejaVu(12);
    CFontKV* font = Font_Get(index);
    font->SetSDF(true);
    CShader* sdf = Shader_Get(Shader_FindByName("__qx_sdf_shader"));
    ASSERT_NE(sdf, nullptr);
    // Static so that the observer, a lambda that captures nothing, can write to them.
    static CShader* s_seenShader;
    static uint32_t s_seenFilter;
    // Notes the state at the moment the quads are handed over. By the time DrawText has returned
    // the shader is unset again, so looking afterwards could not tell what the glyphs were drawn
    // with.
    GR_Batch_SetObserver([](int, DeviceTexture*, uint32_t, const uint8_t*, int) {
        s_seenShader = Shader_Current();
        s_seenFilter = RenderStateManager::GetSamplerState(Shader_BaseTextureStage(), 0);
    });
    // A negative stage means the shader names no base texture, and stage 0 is used.
    const int stage = sdf->baseTextureStage >= 0 ? sdf->baseTextureStage : 0;
    // Both filters start at 0, so that the 1 seen during the draw and the 0 found after it prove a
    // change and its undoing.
    RenderStateManager::SetSamplerState(stage, 0, 0);
    RenderStateManager::SetSamplerState(stage, 1, 0);
    font->DrawText(0, 0, Codes("ab").data(), 0xFFFFFF, 1);
    GR_Batch_Flush();
    EXPECT_EQ(s_seenShader, sdf) << "the glyphs were drawn with the SDF shader";
    EXPECT_EQ(s_seenFilter, 1u) << "and linear filtering";
    EXPECT_EQ(Shader_Current(), nullptr);
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 0), 0u) << "restored";
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 1), 0u);

    // A user shader draws the glyphs itself and the filters stay as they are.
    CShader user = *sdf;
    // A copy with the same program but another address and name: what makes the font stand back is
    // that a shader is set at all, not what that shader does.
    user.name = "user";
    Shader_SetPending(&user);
    Shader_Commit();
    font->DrawText(0, 0, Codes("ab").data(), 0xFFFFFF, 1);
    GR_Batch_Flush();
    EXPECT_EQ(s_seenShader, &user);
    EXPECT_EQ(s_seenFilter, 0u);
    EXPECT_EQ(Shader_Current(), &user);
    // The observer is global and would go on being called for the batches of later tests.
    GR_Batch_SetObserver(nullptr);
}

} // namespace
