// Textures made from 32-bit bitmaps. The texture table lives in the graphics layer, which does not see
// bitmaps; this is the bitmap's side of it.
#pragma once

class CBitmap32;

// The id of a new texture of the bitmap's size and pixels (format 6), or -1 for an invalid or missing
// bitmap or when no texture can be made (memory refused for its pixels included: then no slot of the
// texture table is taken).
[[nodiscard]] int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);

// While alive, notes the texture table's length; when it ends, takes back the slots past it that are out
// of use again, so a rebuild that failed and unloaded the textures it made leaves the table as it found
// it. Asks for no memory.
class TextureSlotsTaken {
  public:
    TextureSlotsTaken();
    ~TextureSlotsTaken();
    TextureSlotsTaken(const TextureSlotsTaken&) = delete;
    TextureSlotsTaken& operator=(const TextureSlotsTaken&) = delete;

  private:
    int m_count;
};
