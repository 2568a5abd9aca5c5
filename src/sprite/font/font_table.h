// The font table: every font by index, the game data file's first, then those added at run time, with a
// name per slot (the asset name of a data-file font, "__newfont%d" with its index for the others). A
// deleted slot stays empty and is never reused: new fonts are appended. Main thread only.
#pragma once

#include <cstdint>

class CDataReader;
class CFontKV;

// Starts FreeType (font_freetype.h), then destroys every font and name; before the font chunk is read.
void Font_InitFreeType();
// The font chunk: a u32 count and count entry offsets (0 an empty slot); each entry becomes a font named
// by its asset name. Entries are checked against the chunk (a fault otherwise).
void Font_Load(CDataReader& body);
// Shut-down: every font's texture freed, then every font and name, and the table emptied.
void Font_Free();

// A run-time font from a font file; its index, or -1 when it cannot be made.
[[nodiscard]] int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
// Sprite fonts mapping first, first + 1, ... (one per frame), or the code points of the map text, to the
// sprite's frames; the index or -1.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
// Builds a sprite font into slot index (the slot's name stays; the old font is retired as by
// Font_Delete); false outside the table or when the font cannot be made.
[[nodiscard]] bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
[[nodiscard]] bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional,
                           int32_t separation);
// Empties the font's slot; false when the slot holds none. The font itself is retired: a draw that holds
// it (a glyph's draw may run script code) goes on with it until Font_ReleaseRetired frees it.
bool Font_Delete(int32_t index);
// The frame's end: frees the fonts deleted or replaced since the last call.
void Font_ReleaseRetired();

CFontKV* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
// The slot's name, or "<undefined>" outside the table or for an empty slot.
const char* Font_GetName(int32_t index);
// The lowest index holding a font of exactly that name, or -1.
int32_t Font_FindByName(const char* name);
// The number of slots.
int32_t Font_Count();

// The anti-aliasing switch of later font_add calls; on at start.
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
