// The "sprites" and "fonts" families of the integrity check (base/integrity/integrity_check.h). Sprites:
// the table against its count, each slot's record against its index and name, the name hash against the
// slots, and each record's bitmap, texture, frame-entry and mask counts against their arrays, its texture
// ids against the texture table. Fonts: the table against its count and names, each font's glyph count
// against its glyph table, its glyph cache's count against the slots linked, and the cached glyphs
// against the cache. Main thread only.
#pragma once

#include <cstdint>

class CFontKV;
class CSprite;
class IntegrityReport;

// Registers both families; the sprite layer's install calls it.
void Sprite_AddIntegrityFamilies();

// The table walks (sprite_table.cpp, font/font_table.cpp), which hand each record to the record rules
// below (sprite_integrity.cpp, font/font_integrity.cpp).
void Sprite_CheckTable(IntegrityReport& report);
void Sprite_CheckRecord(IntegrityReport& report, int64_t id, const CSprite& sprite);
void Font_CheckTable(IntegrityReport& report);
void Font_CheckRecord(IntegrityReport& report, int64_t id, const CFontKV& font);
