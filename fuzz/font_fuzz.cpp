// libFuzzer target of the fonts: the first byte chooses what the rest is.
//   0: a font file, opened as a run-time font, then glyphs cached (plain and as distance fields), text
//      measured, and text drawn with it as draw_text does (plain, coloured, turned and wrapped) into the
//      batcher without a device, whose batches are read vertex by vertex;
//   1: a wrap width (two bytes), then UTF-8 text, split into lines and laid out as a text element.
#include "fuzz_batch_reader.h"
#include "base/console/console.h"
#include "gfx/texture/texture.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"
#include "sprite/font/text.h"
#include "storage/load_save.h"

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Text drawn with the font as the draw_text family draws it.
void DrawWith(int32_t index) {
    const char* const text = "AVg \xc3\xa9\xe2\x96\xaf\xe4\xb8\xad| wrapped at\nsixty pixels";
    GR_Text_SetFont(index);
    GR_Text_Draw(10, 20, text, -1, -1);
    GR_Text_DrawColor(10, 40, text, 14, 60, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0.5f);
    GR_Text_DrawTransformed(10, 60, text, -1, 60, 2.5f, 0.5f, 33);
    GR_Text_StringHeight(text, -1, 60);
    GR_Batch_Flush();
    GR_Text_SetFont(-1);
}

// The font is a file of the save area, which for a game without a name is the working folder: a
// temporary folder of the fuzzer's own.
void FontFile(const uint8_t* data, size_t size) {
    if (!LoadSave_WriteSaveFile("fuzz.ttf", data, static_cast<uint32_t>(size))) return;
    const int32_t index = Font_Add("fuzz.ttf", 12, false, false, 32, 127);
    CFontKV* font = Font_Get(index);
    if (font == nullptr) return;
    const uint32_t text[] = {'A', 'V', 'g', 0x00E9, 0x25AF, 0x4E2D, '|', 0};
    for (int round = 0; round < 2; ++round) {
        for (const uint32_t* c = text; *c != 0; ++c)
            font->FindGlyph(static_cast<int32_t>(*c));
        font->GetWidth(text, 1);
        font->GetWidthSpaced(text, 8, 0.5f);
        DrawWith(index);
        font->SetSDF(round == 0);
    }
    // Deleted as font_delete does it, then freed as the frame's end frees what was deleted during it.
    Font_Delete(index);
    Font_ReleaseRetired();
}

void Text(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const int32_t width = static_cast<int16_t>(data[0] | data[1] << 8);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    TextLineList lines;
    GR_Text_SplitLines(text.c_str(), width, lines);
    GR_Text_StringWidth(text.c_str(), -1, width);
    GR_Text_LayoutLines(text.c_str(), lines, width, 100, data[0] % 4 | (data[1] % 3) << 8, (data[1] & 1) != 0,
                        static_cast<float>(data[0] % 5), 1.0f, 2.0f, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    const auto folder = std::filesystem::temp_directory_path() / ("hc_font_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    Font_InitFreeType();
    GR_Batch_SetObserver(FuzzBatch_Read);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] == 0)
        FontFile(data + 1, size - 1);
    else
        Text(data + 1, size - 1);
    return 0;
}
