#include "sprite/bitmap_texture.h"

#include "gfx/device/device_texture.h"
#include "gfx/texture/texture.h"
#include "sprite/bitmap32.h"

#include <cstdint>

int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
    // The device texture is made before it takes a slot of the table: one whose pixels memory refused
    // shows nothing, and is freed here without having taken a slot.
    TextureInfo info;
    DeviceTexture* texture =
        GR_D3D_CreateTextureFromRGBA(reinterpret_cast<const uint8_t*>(bitmap->GetPixels()), bitmap->GetByteSize(),
                                     width, height, &info, 6);
    if (texture == nullptr) return -1;
    if (texture->pixels == nullptr) {
        GR_Surface_FreeChecked(texture);
        return -1;
    }
    // Device sizes from the texture (clamped to the largest side), the logical size the bitmap's.
    const int id = GR_Texture_AttachNew(texture, texture->width, texture->height);
    CTexture* record = GR_Texture_GetInfo(id);
    record->width = static_cast<int16_t>(width);
    record->height = static_cast<int16_t>(height);
    return id;
}

TextureSlotsTaken::TextureSlotsTaken() : m_count(GR_Texture_Count()) {}

TextureSlotsTaken::~TextureSlotsTaken() {
    GR_Texture_TrimTo(m_count);
}
