#include "base/integrity/integrity_check.h"
#include "gfx/texture/texture.h"
#include "sprite/font/font.h"
#include "sprite/sprite_integrity.h"

#include <algorithm>
#include <vector>

namespace {

// The glyph cache's list: the count against the slots linked from the head, each slot's back link, the
// tail, and each slot's glyph one of the font's, placed where the slot lies. Answers the slots linked
// (sorted) for the glyphs' side, or none when the list itself is broken.
std::vector<const GlyphCacheSlot*> CheckCache(IntegrityReport& report, int64_t id, const CFontKV& font,
                                              const std::vector<const FontGlyph*>& glyphs) {
    const GlyphCache& cache = font.cache;
    std::vector<const GlyphCacheSlot*> slots;
    const GlyphCacheSlot* previous = nullptr;
    for (const GlyphCacheSlot* slot = cache.head; slot != nullptr; slot = slot->next) {
        if (slot->previous != previous) {
            report.Broken(id, "glyph cache slot %zu does not link back to the slot before it", slots.size());
            return {};
        }
        slots.push_back(slot);
        previous = slot;
        // A list longer than the count is reported, not walked for ever.
        if (static_cast<int64_t>(slots.size()) > std::max(cache.slotCount, 0)) break;
    }
    if (static_cast<int64_t>(slots.size()) != cache.slotCount) {
        report.Broken(id, "glyph cache counts %d slots, %s%zu are linked", cache.slotCount,
                      previous != nullptr && previous->next != nullptr ? "more than " : "", slots.size());
        return {};
    }
    if (cache.tail != previous) {
        report.Broken(id, "glyph cache's tail is not its last slot");
        return {};
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        const FontGlyph* glyph = slots[i]->glyph;
        if (glyph == nullptr) continue;
        if (!std::binary_search(glyphs.begin(), glyphs.end(), glyph))
            report.Broken(id, "glyph cache slot %zu holds a glyph that is not the font's", i);
        else if (glyph->x != slots[i]->x || glyph->y != slots[i]->y)
            report.Broken(id, "glyph cache slot %zu at (%d, %d) holds code %u placed at (%d, %d)", i, slots[i]->x,
                          slots[i]->y, static_cast<unsigned>(glyph->code), glyph->x, glyph->y);
    }
    std::sort(slots.begin(), slots.end());
    return slots;
}

} // namespace

void Font_CheckRecord(IntegrityReport& report, int64_t id, const CFontKV& font) {
    if (font.glyphCount < 0 || (font.glyphCount > 0 && font.glyphs == nullptr)) {
        report.Broken(id, "font counts %d glyphs without a glyph table", font.glyphCount);
        return;
    }
    std::vector<const FontGlyph*> glyphs;
    glyphs.reserve(static_cast<size_t>(font.glyphCount));
    for (int32_t i = 0; i < font.glyphCount; ++i) {
        const FontGlyph* glyph = font.glyphs[i];
        if (glyph == nullptr) {
            report.Broken(id, "glyph %d of %d is missing", i, font.glyphCount);
            return;
        }
        if (i > 0 && glyph->code < font.glyphs[i - 1]->code)
            report.Broken(id, "glyph %d (code %u) comes after code %u", i, static_cast<unsigned>(glyph->code),
                          static_cast<unsigned>(font.glyphs[i - 1]->code));
        glyphs.push_back(glyph);
    }
    if (font.texture != -1 && GR_Texture_GetInfo(font.texture) == nullptr)
        report.Broken(id, "font's texture %d is not in the texture table", font.texture);
    if (font.cache.textureId != -1 && font.cache.textureId != font.texture)
        report.Broken(id, "glyph cache draws into texture %d, the font's is %d", font.cache.textureId, font.texture);
    std::sort(glyphs.begin(), glyphs.end());
    const std::vector<const GlyphCacheSlot*> slots = CheckCache(report, id, font, glyphs);
    if (font.slotTable == nullptr || slots.size() != static_cast<size_t>(std::max(font.cache.slotCount, 0))) return;
    // A glyph placed in the cache is found through its entry of the slot table: that slot must be linked
    // and hold it (the entries of glyphs not placed are not read). A glyph of no size draws nothing from
    // the cache wherever it lies (the font's own space).
    for (int32_t i = 0; i < font.glyphCount; ++i) {
        const FontGlyph* glyph = font.glyphs[i];
        if ((glyph->x == -1 && glyph->y == -1) || glyph->w <= 0 || glyph->h <= 0) continue;
        const GlyphCacheSlot* slot = font.slotTable[i];
        if (slot == nullptr || !std::binary_search(slots.begin(), slots.end(), slot))
            report.Broken(id, "glyph %d (code %u) is placed in the cache but its slot is not linked", i,
                          static_cast<unsigned>(glyph->code));
        else if (slot->glyph != glyph)
            report.Broken(id, "glyph %d (code %u) is placed in the cache in a slot that holds another glyph", i,
                          static_cast<unsigned>(glyph->code));
    }
}
