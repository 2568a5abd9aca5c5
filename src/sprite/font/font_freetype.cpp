// Run-time fonts from font files: the FreeType library, finding the file (save area, game folder, then the
// system's font folders), and building the glyph table, kerning and the empty glyph cache. Glyph images
// come later, one by one, through the cache (glyph_cache.cpp). Metrics are 26.6 fixed point; Ceil26 is
// (value + 63) >> 6.
#include "sprite/font/font_freetype.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/device/device_texture.h"
#include "gfx/texture/texture.h"
#include "platform/files/platform_files.h"
#include "platform/files/platform_fonts.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"
#include "sprite/sprite_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int32_t g_FontTexturePageSize = 1024;

namespace {

FT_Library s_library = nullptr;
int32_t s_spread = 8;

int32_t Ceil26(FT_Pos value) {
    return static_cast<int32_t>((value + 63) >> 6);
}

// The file from the save area, the game's folder, or the system's font folders.
uint8_t* ReadFontFile(const char* name, int32_t* size) {
    uint32_t length = 0;
    if (uint8_t* bytes = Sprite_ReadFile(name, &length)) {
        *size = static_cast<int32_t>(length);
        return bytes;
    }
    std::string path;
    if (!PlatformFonts_Find(name, &path)) return nullptr;
    void* buffer = nullptr;
    uint64_t read = 0;
    const PlatformFileBuffer allocate = [](uint64_t bytes, void* context) {
        return *static_cast<void**>(context) =
                   MemoryManager_Alloc(bytes > 0 ? bytes : 1, __FILE__, __LINE__, false);
    };
    if (!PlatformFiles_ReadWhole(path.c_str(), allocate, &buffer, &read) || read > 0x7FFFFFFF) {
        MemoryManager_Free(buffer);
        return nullptr;
    }
    *size = static_cast<int32_t>(read);
    return static_cast<uint8_t*>(buffer);
}

struct MappedCode {
    uint32_t code;
    FT_UInt index;
};

// A glyph record of 16 bytes and its pairs in one block of the memory manager; null when the block is
// refused.
FontGlyph* NewGlyph(const FontGlyph& fields, const std::vector<FontKerning>& pairs) {
    auto* glyph = static_cast<FontGlyph*>(MemoryManager_Alloc(
        sizeof(FontGlyph) + sizeof(FontKerning) * pairs.size(), __FILE__, __LINE__, false));
    if (glyph == nullptr) return nullptr;
    *glyph = fields;
    glyph->kerningCount = static_cast<int16_t>(pairs.size());
    if (!pairs.empty()) std::memcpy(glyph->Kerning(), pairs.data(), sizeof(FontKerning) * pairs.size());
    return glyph;
}

} // namespace

void FontFreeType_Init() {
    if (s_library == nullptr) {
        const FT_Error error = FT_Init_FreeType(&s_library);
        if (error != 0) {
            DebugConsole().Output("Error while initialising FreeType %d\n", error);
            s_library = nullptr;
            return;
        }
    }
    FT_Int spread = 0;
    const FT_Error error = FT_Property_Get(s_library, "bsdf", "spread", &spread);
    if (error != 0) {
        DebugConsole().Output("Couldn't get SDF spread value from FreeType %d\n", error);
        return;
    }
    s_spread = spread;
    g_FontDefaultSpread = spread;
}

FT_LibraryRec_* FontFreeType_Library() {
    if (s_library == nullptr) FontFreeType_Init();
    return s_library;
}

void FontFreeType_DoneFace(FT_FaceRec_* face) {
    FT_Done_Face(face);
}

bool FontFreeType_SetSpread(int32_t spread) {
    if (spread == s_spread) return true;
    if (FontFreeType_Library() == nullptr) return false;
    FT_Int value = spread;
    if (FT_Property_Set(s_library, "bsdf", "spread", &value) != 0) return false;
    s_spread = spread;
    return true;
}

int32_t FontFreeType_Spread() {
    return s_spread;
}

void CFontKV::CreateFreeType(const char* fileName, float pointSize, bool isBold, bool isItalic,
                             int32_t firstCode, int32_t lastCode) {
    name = VM_StrDup(fileName != nullptr ? fileName : "");
    if (name == nullptr) {
        valid = false;
        return;
    }
    size = pointSize;
    bold = isBold;
    italic = isItalic;
    first = std::max(firstCode, 0);
    last = std::min(lastCode, 255);
    charset = 0;
    antialias = Font_GetAddAntialias() ? 3 : 0;
    OpenFreeType();
}

bool CFontKV::OpenFreeType() {
    valid = false;
    fileData = ReadFontFile(name, &fileSize);
    if (fileData == nullptr) {
        DebugConsole().Output("FreeType :: unable to find font file %s\n", name);
        return false;
    }
    FT_Library library = FontFreeType_Library();
    if (library == nullptr) return false;
    FT_Face face = nullptr;
    FT_Error error = FT_New_Memory_Face(library, fileData, fileSize, 0, &face);
    if (error != 0) {
        DebugConsole().Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error,
                              name);
        return false;
    }
    cache.face = face;
    // The height goes to FreeType in 26.6 fixed point; a size that is not finite or whose fixed-point
    // value leaves 32 bits is one it cannot set.
    const float height = size * 64.0f;
    error = std::isfinite(height) && std::fabs(height) < 2147483648.0f
                ? FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(height), 96, 96)
                : FT_Err_Invalid_Pixel_Size;
    if (error != 0) {
        DebugConsole().Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error,
                              error);
        return false;
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        DebugConsole().Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                              error, error);
        return false;
    }

    std::vector<MappedCode> mapped;
    int32_t mapEntries = 0;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
         code = FT_Get_Next_Char(face, code, &index)) {
        ++mapEntries;
        if (code < 0x10000) mapped.push_back({static_cast<uint32_t>(code), index});
    }
    // The count is set once its table exists: the font's release walks glyphCount entries.
    const int32_t count = 1 + static_cast<int32_t>(mapped.size());
    glyphs = static_cast<FontGlyph**>(
        MemoryManager_Alloc(sizeof(FontGlyph*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    if (glyphs == nullptr) return false;
    glyphCount = count;

    const FT_Size_Metrics& metrics = face->size->metrics;
    const std::vector<FontKerning> none;
    FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), FT_LOAD_DEFAULT);
    // The table is zeroed: a refused glyph leaves the ones made to the font's release.
    glyphs[0] = NewGlyph(
        FontGlyph{32, 0, 0, 0, 0, static_cast<int16_t>(Ceil26(face->glyph->metrics.horiAdvance)), 0, 0},
        none);
    if (glyphs[0] == nullptr) return false;
    const bool kerning = FT_HAS_KERNING(face);
    std::vector<FontKerning> pairs;
    int32_t made = 1;
    for (const MappedCode& c : mapped) {
        FT_Load_Glyph(face, c.index, FT_LOAD_DEFAULT);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        const FontGlyph fields{static_cast<uint16_t>(c.code),
                               -1,
                               -1,
                               static_cast<int16_t>(Ceil26(m.width)),
                               static_cast<int16_t>(Ceil26(metrics.ascender + m.height - m.horiBearingY)),
                               static_cast<int16_t>(Ceil26(m.horiAdvance)),
                               static_cast<int16_t>(Ceil26(m.horiBearingX)),
                               0};
        pairs.clear();
        if (kerning && static_cast<int32_t>(c.code) >= first && static_cast<int32_t>(c.code) <= last) {
            for (const MappedCode& p : mapped) {
                if (static_cast<int32_t>(p.code) < first) continue;
                if (static_cast<int32_t>(p.code) > last) break;
                FT_Vector k;
                if (FT_Get_Kerning(face, p.index, c.index, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
                    pairs.push_back({static_cast<int16_t>(p.code), static_cast<int16_t>(Ceil26(k.x))});
            }
        }
        if ((glyphs[made++] = NewGlyph(fields, pairs)) == nullptr) return false;
    }
    std::qsort(glyphs, static_cast<size_t>(glyphCount), sizeof(FontGlyph*), Font_CompareGlyphCodes);
    lineHeight = Ceil26(metrics.height);

    int32_t side = std::clamp(g_FontTexturePageSize, 64, 8192);
    // In 64 bits: at sizes FreeType still takes, the cell's sides pass 46,000 pixels.
    const int64_t cellArea = std::max<int64_t>(1, (int64_t{Ceil26(metrics.max_advance)} + 4) *
                                                      (int64_t{Ceil26(metrics.height)} + 4));
    while (side * side / cellArea > 4 * (mapEntries + 1))
        side >>= 1;
    // Without its slot table a run-time font could never cache or draw a glyph.
    slotTable = static_cast<GlyphCacheSlot**>(MemoryManager_Alloc(
        sizeof(GlyphCacheSlot*) * static_cast<size_t>(glyphCount), __FILE__, __LINE__, true));
    if (slotTable == nullptr) return false;
    // The cache texture is made and filled aside and takes a texture slot last: a font that fails keeps
    // no slot. A texture refused its pixels by a raising refusal is freed by its maker.
    DeviceTexture* page = GR_D3D_CreateTexture(side, side, 0, 0, 6);
    if (page->pixels == nullptr) {
        GR_Surface_FreeChecked(page);
        Code_RaiseError("Couldn't initialise glyph cache due to missing texture");
        return false;
    }
    for (int32_t i = 0; i < page->width * page->height; ++i) {
        uint8_t* texel = page->pixels + 4 * static_cast<size_t>(i);
        texel[0] = texel[1] = texel[2] = 0xFF, texel[3] = 0;
    }
    // A refused slot frees the texture and raises.
    cache.textureId = GR_Texture_AttachNew(page, page->width, page->height);
    texture = cache.textureId;
    cache.texture = page;
    cache.spread = spread;
    cache.marginX = cache.marginY = 2;
    cache.textureWidth = page->width;
    cache.textureHeight = page->height;
    cache.cellWidth = cache.cellHeight = -1;
    texelInset = 0.0f;
    valid = true;
    return true;
}
