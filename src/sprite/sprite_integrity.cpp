/*
 * Checks one sprite record's counts, arrays and texture ids against each other and registers the
 * sprite and font families with the integrity check. Sprite_CheckRecord only reports: it repairs
 * nothing and goes on after a broken rule, so one record can give several reports.
 */
#include "sprite/sprite_integrity.h"

#include "base/integrity/integrity_check.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "sprite/sprite.h"

namespace {

// A count and the array it counts: never negative, and an array wherever the count is above 0.
bool CountHolds(IntegrityReport& report, int64_t id, const char* what, int32_t count, const void* array) {
    if (count < 0) {
        report.Broken(id, "%s count %d is negative", what, count);
        return false;
    }
    if (count > 0 && array == nullptr) {
        report.Broken(id, "%s count %d with no array", what, count);
        return false;
    }
    return true;
}

} // namespace

// The results of the count tests gate the walks further down: textures, frames and masks are
// indexed only where the count and its array agreed.
void Sprite_CheckRecord(IntegrityReport& report, int64_t id, const CSprite& sprite) {
    CountHolds(report, id, "bitmap", sprite.bitmapCount, sprite.bitmaps);
    const bool textures = CountHolds(report, id, "texture", sprite.textureCount, sprite.textures);
    const bool frames = CountHolds(report, id, "frame entry", sprite.frameListCount, sprite.frames);
    const bool masks = CountHolds(report, id, "mask", sprite.runtimeMaskCount, sprite.runtimeMasks);
    CountHolds(report, id, "data-file mask", sprite.dataFileMaskCount, sprite.dataFileMasks);
    // An id of -1 stands for a frame without a texture and is passed over.
    if (textures)
        for (int32_t i = 0; i < sprite.textureCount; ++i)
            if (sprite.textures[i] != -1 && GR_Texture_GetInfo(sprite.textures[i]) == nullptr)
                report.Broken(id, "frame %d's texture %d is not in the texture table", i, sprite.textures[i]);
    // The entries are either all the sprite's own or all borrowed: a borrowed list must count 0 of
    // its own, an owned one as many as the list is long.
    if (!sprite.ownsEntries) {
        if (sprite.localEntryCount != 0)
            report.Broken(id, "%d entries of its own counted with a frames list it does not own", sprite.localEntryCount);
    } else if (sprite.localEntryCount != sprite.frameListCount) {
        report.Broken(id, "%d entries of its own in a frames list of %d", sprite.localEntryCount, sprite.frameListCount);
    } else if (frames && textures) {
        // Each entry of its own draws from its frame's texture: one left naming a texture the sprite let go
        // of draws whatever takes that slot next.
        for (int32_t i = 0; i < sprite.localEntryCount; ++i) {
            const TexturePageEntry* entry = sprite.frames[i];
            if (entry == nullptr) {
                report.Broken(id, "entry %d of its own is missing", i);
                continue;
            }
            // A frame past the end of the texture list counts as having no texture, so its entry
            // must hold -1.
            const int32_t texture = i < sprite.textureCount ? sprite.textures[i] : -1;
            // An entry keeps its texture in 16 bits, so the id is cut the same way before the two
            // are compared: -1 stays -1, and 40000 is compared as -25536.
            if (entry->texture != static_cast<int16_t>(texture & 0xFFFF))
                report.Broken(id, "entry %d draws from texture %d, its frame's texture is %d", i, entry->texture, texture);
        }
    }
    if (masks && sprite.runtimeMaskCount > 0) {
        if (!sprite.ownsMasks) report.Broken(id, "%d masks counted that it does not own", sprite.runtimeMaskCount);
        // The bytes one mask must hold for the whole frame; a larger mask passes, a smaller one
        // would be read past its end.
        const int64_t needed = Sprite_MaskRowBytes(sprite.width) * sprite.height;
        for (int32_t i = 0; i < sprite.runtimeMaskCount; ++i) {
            const SpriteMask& mask = sprite.runtimeMasks[i];
            if (mask.bits == nullptr)
                report.Broken(id, "mask %d has no bits", i);
            else if (mask.size < needed)
                report.Broken(id, "mask %d holds %d bytes, a %d x %d frame needs %lld", i, mask.size, sprite.width,
                              sprite.height, static_cast<long long>(needed));
        }
    }
}

void Sprite_AddIntegrityFamilies() {
    Integrity_AddFamily("sprites", Sprite_CheckTable);
    Integrity_AddFamily("fonts", Font_CheckTable);
}
