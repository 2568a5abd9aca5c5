// Script texture handles: -1 (no texture), a texture id (0 up to the slot count), or the handle of a
// registered texture-page entry (texture_page_entry.h). Another negative value names no texture, as an id
// of no slot does; any other value is refused with the script error "Illegal texture supplied.": no
// number a script holds is ever taken for an address.
#pragma once

#include <cstdint>

struct TexturePageEntry;

enum class TextureHandleKind { None, Texture, Entry };

// What the value names: None for a negative value, Texture for an id below the slot count, Entry (with
// *entry set) for a registered entry's handle; any other value raises the error and answers None.
TextureHandleKind Texture_ClassifyHandle(int64_t handle, TexturePageEntry** entry);
// The texture id a handle names when it can be drawn now (its page asked for through its group when it
// is not resident); -1 when it does not resolve. Unknown values raise the error.
int Texture_ResolveHandle(int64_t handle);
// What texture_get_uvs answers for a handle: for a registered entry whose texture is found, its
// rectangle on the page (left, top, right, bottom as fractions of the page's device size), its target
// offsets and its width and height over its bounding size; otherwise 0, 0, 1, 1, 0, 0, 1, 1.
void Texture_GetUvs(int64_t handle, double uvs[8]);
