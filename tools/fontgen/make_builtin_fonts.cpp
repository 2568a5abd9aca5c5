// Renders the engine's two built-in fonts from DejaVu Sans Mono (fonts-dejavu-core) and writes them as
// src/sprite/font/builtin_font_data.cpp: the debug font (codes 32 to 136, 4-byte {x, y, w, h} boxes on a
// 256 x 128 image) and the embedded default font (codes 32 to 127, glyph records on an image of its own),
// both images white with the coverage in alpha, as PNG.
//
// Build and run from the repository: cmake --build build/test --target make_builtin_fonts &&
// build/test/make_builtin_fonts src/sprite/font/builtin_font_data.cpp
#include "datawin/png_image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgba;
    Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    }
    // The rendered glyph with its pen at (x, baseline), clipped to the box (x, top, w, h).
    void Blit(const FT_GlyphSlot slot, int x, int baseline, int top, int w, int h) {
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = x + slot->bitmap_left + static_cast<int>(column);
                const int py = baseline - slot->bitmap_top + static_cast<int>(row);
                if (px < x || px >= x + w || py < top || py >= top + h) continue;
                rgba[(static_cast<size_t>(py) * width + px) * 4 + 3] =
                    bitmap.buffer[row * bitmap.pitch + column];
            }
    }
};

FT_Face Open(FT_Library library, const char* path, int pixels) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0)
        throw std::runtime_error(std::string("cannot open ") + path);
    FT_Set_Pixel_Sizes(face, 0, pixels);
    return face;
}

void Render(FT_Face face, uint32_t code) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
}

void WriteBytes(std::FILE* out, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(out, "const uint8_t %s[%zu] = {", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n    " : "", bytes[i]);
    std::fprintf(out, "\n};\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.cpp\n", argv[0]);
        return 2;
    }
    FT_Library library;
    FT_Init_FreeType(&library);

    // Debug font: 16 x 8 cells of 16 x 16 texels, each box one texel in from its cell's corner.
    FT_Face small = Open(library, kRegular, 12);
    const int smallAscender = static_cast<int>(small->size->metrics.ascender >> 6);
    const int smallAdvance = static_cast<int>(small->size->metrics.max_advance >> 6);
    Canvas debug(256, 128);
    std::vector<uint8_t> boxes;
    for (uint32_t code = 32; code <= 136; ++code) {
        const int cell = static_cast<int>(code - 32);
        const int x = (cell % 16) * 16 + 1, y = (cell / 16) * 16 + 1, h = 14;
        if (code < 127) {
            Render(small, code);
            debug.Blit(small->glyph, x, y + smallAscender, y, smallAdvance, h);
        }
        boxes.insert(boxes.end(), {uint8_t(x), uint8_t(y), uint8_t(smallAdvance), uint8_t(h)});
    }

    // Embedded default font: 11 points at 96 dpi, boxes of the advance by the line height, 4 texels apart.
    FT_Face bold = Open(library, kBold, 15);
    const int ascender = static_cast<int>(bold->size->metrics.ascender >> 6);
    const int lineHeight = static_cast<int>(bold->size->metrics.height >> 6);
    const int advance = static_cast<int>(bold->size->metrics.max_advance >> 6);
    Canvas embedded(256, 128);
    std::vector<uint8_t> glyphs;
    int x = 2, y = 2;
    for (uint32_t code = 32; code <= 127; ++code) {
        if (x + advance + 2 > embedded.width) x = 2, y += lineHeight + 4;
        if (code < 127) {
            Render(bold, code);
            embedded.Blit(bold->glyph, x, y + ascender, y, advance, lineHeight);
        }
        const int16_t fields[8] = {int16_t(code),       int16_t(x),       int16_t(y), int16_t(advance),
                                   int16_t(lineHeight), int16_t(advance), 0,          0};
        for (int16_t field : fields)
            glyphs.insert(glyphs.end(), {uint8_t(field & 0xFF), uint8_t((field >> 8) & 0xFF)});
        x += advance + 4;
    }
    if (y + lineHeight + 2 > embedded.height) throw std::runtime_error("the embedded font does not fit");

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "// Made by tools/fontgen/make_builtin_fonts.cpp from DejaVu Sans Mono; do not edit.\n"
                      "#include \"sprite/font/builtin_font_data.h\"\n\nnamespace {\n\n");
    WriteBytes(out, "kEmbeddedGlyphs", glyphs);
    WriteBytes(out, "kEmbeddedPng",
               DataWin_EncodePngRgba(embedded.width, embedded.height, embedded.rgba.data()));
    std::fprintf(out, "\n} // namespace\n\n");
    const std::vector<uint8_t> debugPng = DataWin_EncodePngRgba(debug.width, debug.height, debug.rgba.data());
    WriteBytes(out, "g_DebugFontBoxes", boxes);
    WriteBytes(out, "g_DebugFontPng", debugPng);
    std::fprintf(out, "const uint32_t g_DebugFontPngSize = sizeof g_DebugFontPng;\n\n");
    std::fprintf(
        out, "const EmbeddedFontRecord g_EmbeddedDefaultFont = {\n"
             "    \"DejaVu Sans Mono\", 11.0f, true, false, 32u | 1u << 16 | 3u << 24, 127, 1.0f, 1.0f, 96,\n"
             "    kEmbeddedGlyphs, kEmbeddedPng, sizeof kEmbeddedPng,\n};\n");
    std::fclose(out);
    FT_Done_Face(small);
    FT_Done_Face(bold);
    FT_Done_FreeType(library);
    return 0;
}
