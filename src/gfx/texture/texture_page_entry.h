// TexturePageEntry: where one image lies on a texture page and how it sits in the image's full
// rectangle: eleven signed 16-bit fields, 22 bytes without padding, the same in the game data file and
// in memory (entries of the file are used where they lie). The texture field holds the page's index in
// the file until the texture pages are loaded, and the page's texture id after.
//
// Script handles: scripts never hold an entry's address. An entry is registered here and scripts get a
// tagged handle of it: kTexturePageEntryHandleTag in bits 32..47, bit 31 set and the registry index below.
// The handle is above every texture id, its low 32 bits read as a signed texture id are negative, and it
// is exact in a double. A value that is not a registered entry's handle resolves to no entry.
#pragma once

#include <cstdint>

struct __attribute__((packed)) TexturePageEntry {
    int16_t x, y, width, height;           // the source rectangle on the page
    int16_t xOffset, yOffset;              // the target offset inside the full rectangle
    int16_t targetWidth, targetHeight;     // the size at which the region is drawn
    int16_t boundingWidth, boundingHeight; // the full rectangle
    int16_t texture;                       // page index in the file; the page's texture id once loaded
};
static_assert(sizeof(TexturePageEntry) == 22);

constexpr int64_t kTexturePageEntryHandleTag = 0x5450;

// Registers the entry (the same entry twice gives the same handle) and answers its handle.
int64_t TexturePageEntry_Register(TexturePageEntry* entry);
// The entry of a handle; null for any value that is not the handle of a registered entry.
TexturePageEntry* TexturePageEntry_FromHandle(int64_t handle);
// True when the value has the shape of an entry handle (tag and bit 31), registered or not.
bool TexturePageEntry_IsHandle(int64_t value);
// Forgets one entry (its handle resolves to nothing from then on), or every entry.
void TexturePageEntry_Unregister(int64_t handle);
// Forgets the entry when it is registered; asks for no memory, so that an entry's owner can let it go
// while a refusal unwinds.
void TexturePageEntry_Forget(const TexturePageEntry* entry);
void TexturePageEntry_ClearRegistry();
