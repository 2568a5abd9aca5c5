// CFontKV: one font: its glyph table, the image the glyphs are cut from, its metrics and what drawing
// needs. Fonts come from the game data file's font chunk, from the two built-in fonts (the debug font and
// the embedded default font), from font files rasterised at run time (font_freetype.cpp, glyph_cache.cpp)
// and from sprite frames (font_sprite.cpp); all share this record, the glyph lookup and the measures.
//
// FontGlyph is 16 bytes followed by its kerning pairs, little-endian, the same in the game data file and in
// memory. Glyph tables are in ascending order of code point. Data-file glyphs lie in the game data image;
// built-in and sprite fonts keep theirs in one block with the pointer table; run-time fonts own one block
// per glyph. A run-time glyph whose x and y are both -1 is not in the glyph cache.
//
// Text reaches a font as zero-terminated arrays of 32-bit code points. Main thread only.
#pragma once

#include <cstdint>

struct DeviceTexture;
struct FT_FaceRec_;
struct TexturePageEntry;
class CDataReader;

struct __attribute__((packed)) FontKerning {
    int16_t previous; // the code point this glyph follows
    int16_t amount;   // pen movement before the glyph is drawn
};

struct __attribute__((packed)) FontGlyph {
    uint16_t code;
    int16_t x, y;         // rectangle in the font image (relative to the entry's source position)
    int16_t w, h;         // size; for sprite fonts w is the frame index
    int16_t advance;      // pen movement after the glyph ("shift")
    int16_t offset;       // horizontal offset of the rectangle from the pen
    int16_t kerningCount; // pairs that follow, ascending by previous code point

    FontKerning* Kerning() { return reinterpret_cast<FontKerning*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 16 && sizeof(FontKerning) == 4);

// Of a cached distance field: the texels of the glyph's quad, from left and top up to right and bottom (not
// included), that the engine's SDF shader needs to colour what the whole quad colours, drawn at one pixel
// per texel or more; none when right <= left (glyph_cache.cpp measures them when the glyph is cached).
struct GlyphReach {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One cell of the glyph cache, linked most recently filled first.
struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;
    GlyphCacheSlot* previous = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0; // top-left texel of the cell
    int32_t lastUsed = 0; // frame number of the last lookup
    // Caches of distance fields: the glyph's reach for pixels centred anywhere (0), and for pixels centred
    // on texel centres across (+1), down (+2) or both, which only one pixel per texel gives.
    GlyphReach reach[4];
};

// The glyph cache of a run-time font (all zero, texture id -1, in every other font).
struct GlyphCache {
    GlyphCacheSlot* head = nullptr;
    GlyphCacheSlot* tail = nullptr;
    DeviceTexture* texture = nullptr;
    FT_FaceRec_* face = nullptr;
    int32_t textureId = -1;
    int32_t slotCount = 0;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t marginX = 2, marginY = 2;
    bool sdf = false;
    int32_t spread = 0;
};

// Empties the cache and lays its slots out anew for the current cell size (none while the cell size is not
// set or a cell does not fit the texture; fewer when the heap refuses one, the slot count always that of
// the slots linked); every cached glyph becomes uncached. Submits the batch first.
void Font_GlyphCacheInit(GlyphCache& cache);

// The embedded default font as the built-in font data holds it.
struct EmbeddedFontRecord {
    const char* name;
    float size;
    bool bold, italic;
    uint32_t range; // first in bits 0-15, charset in 16-23, antialias + 1 in 24-31
    int32_t last;
    float xScale, yScale;
    int32_t glyphCount;
    const uint8_t* glyphs; // glyphCount records, each followed by its kerning pairs
    const uint8_t* png;
    uint32_t pngSize;
};

// The spread given to new fonts: 8 until FreeType reports its own.
extern int32_t g_FontDefaultSpread;
// The frame number that cache slots record as their last use: the count of drawn frames.
int32_t Font_CurrentFrame();

class CFontKV {
  public:
    CFontKV();
    virtual ~CFontKV();
    CFontKV(const CFontKV&) = delete;
    CFontKV& operator=(const CFontKV&) = delete;

    // The debug font: glyphs first..last from the box table (4 bytes {x, y, w, h} per code from first on)
    // on a 256 x 128 texture; texel inset 0.5. False, with the font left without glyphs or entry, when
    // memory for it is refused.
    bool CreateDefault(const uint8_t* boxes, int32_t first, int32_t last, int32_t textureId);
    // The embedded default font, its texture made from the record's PNG. False as CreateDefault, the
    // texture let go.
    bool CreateFromEmbedded(const EmbeddedFontRecord& record);
    // A run-time font from a font file (font_freetype.cpp); invalid when the file cannot be opened or the
    // heap refuses its glyph table, a glyph, its cache texture or its slot table.
    void CreateFreeType(const char* fileName, float size, bool bold, bool italic, int32_t first,
                        int32_t last);
    // A font whose glyphs are the sprite's frames, one per code point of the map text (font_sprite.cpp);
    // invalid when the sprite has no frames or memory for the name or the glyphs is refused with null.
    void CreateFromSprite(int32_t spriteIndex, const char* map, bool proportional, int32_t separation);

    // Fills the record from a font entry at offset of the font chunk (body), in the layout of the byte-code
    // version. Entry, glyph records and kerning lists must lie inside the chunk and the texture-page entry
    // inside the image; glyphs out of code order are sorted. False, with the image's fault set, otherwise.
    bool LoadFromChunk(CDataReader& body, uint32_t offset, int32_t bytecodeVersion);

    // Frees what the record owns and restores the defaults (spread, SDF flag, charset, antialias, glyph
    // count, entry and entry size stay).
    void Clear();
    // Frees the texture of the texture field (when set) and forgets it.
    void FreeTexture();

    // The glyph of a code point; a miss answers the glyph of U+25AF (or none). A run-time font caches the
    // glyph it finds and stamps its slot with the current frame; slot, when given, receives the cache slot
    // that holds the glyph (null when none does).
    FontGlyph* FindGlyph(int32_t codePoint, const GlyphCacheSlot** slot = nullptr);
    static FontKerning* FindKerning(int32_t previous, FontGlyph* glyph);
    // The glyph's unscaled advance; 0 without a glyph.
    int32_t GetAdvance(int32_t codePoint);
    // Line height x y scale, truncated.
    int32_t GetHeight() const;
    // Sum of scaled advances, truncated at each step, plus spacing between code points; no kerning.
    int32_t GetWidth(const uint32_t* text, float spacing);
    // The same in float over at most count code points.
    float GetWidthSpaced(const uint32_t* text, int32_t count, float spacing);

    bool IsBold() const { return bold; }
    bool IsItalic() const { return italic; }
    float GetSize() const { return size; }
    int32_t GetLast() const { return last; }
    bool IsSDF() const { return sdf; }
    bool IsFreeType() const { return slotTable != nullptr; }
    // A script texture handle: the registered entry's handle, else the texture field.
    int64_t GetTextureId() const;
    // The texture id the glyph image lies on: the entry's page, else the texture field.
    int32_t ImageTextureId() const;

    // --- drawing (font_draw.cpp, font_draw_colour.cpp); colours 0xBBGGRR, alpha 0..1 ---
    void DrawText(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void DrawTextColor(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                       uint32_t c4, float alpha);
    // Scales already include the font's; angle in degrees.
    void DrawTextTransformed(float x, float y, const uint32_t* text, float xScale, float yScale, float angle,
                             uint32_t colour, float alpha);
    void DrawTextTransformedColor(float x, float y, const uint32_t* text, float xScale, float yScale,
                                  float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                  float alpha);
    // A laid-out line: the pen also moves by the character spacing after every code point and by the word
    // spacing after every space (text_layout.cpp).
    void DrawTextLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
                      float wordSpacing);

    // --- run-time fonts (font_freetype.cpp, glyph_cache.cpp) ---
    bool OpenFreeType();
    GlyphCacheSlot* CacheGlyph(FontGlyph* glyph, int32_t frame, bool antialias);
    void GlyphCacheReset();
    void SetSDF(bool on);
    void SetSDFSpread(int32_t spread);

    char* name = nullptr;
    TexturePageEntry* entry = nullptr;
    FontGlyph** glyphs = nullptr;
    uint8_t* fileData = nullptr;
    GlyphCache cache;
    GlyphCacheSlot** slotTable = nullptr;
    int32_t fileSize = 0;
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t spread;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32, last = 128;
    int32_t sprite = -1;
    int32_t entryWidth = 0, entryHeight = 0;
    int32_t lineHeight = 0;
    int32_t texture = -1;
    int32_t glyphCount = 0;
    float xScale = 1.0f, yScale = 1.0f;
    float texelInset = 0.0f;
    bool bold = false, italic = false;
    bool valid = true;
    bool sdf = false;
    // Built-in and sprite fonts: the block holding the pointer table and glyph records; built-in fonts also
    // own their entry.
    void* glyphBlock = nullptr;
    bool ownsEntry = false;

  private:
    void SetLineHeightFromGlyphs();
    // Clear, and the entry this font owns freed: a font without glyphs that draws nothing.
    void Abandon();
    // A sprite font's line: the pen moved by the sprite's origin, then every frame but the space's drawn and
    // the pen moved by the advance and the character spacing.
    void DrawSpriteLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                        float charSpacing);
    int32_t FindGlyphIndex(int32_t codePoint) const;
};

// Orders two glyph pointers by their codes (for std::qsort over a glyph table).
int Font_CompareGlyphCodes(const void* a, const void* b);
// The code points before the terminating 0.
int32_t UTF32_Length(const uint32_t* text);
