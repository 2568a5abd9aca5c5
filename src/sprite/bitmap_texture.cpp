#include "sprite/bitmap_texture.h"

#include "gfx/texture/texture.h"
#include "sprite/bitmap32.h"

int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    return GR_Texture_CreateFromRGBA(bitmap->GetWidth(), bitmap->GetHeight(),
                                     reinterpret_cast<const uint8_t*>(bitmap->GetPixels()),
                                     bitmap->GetByteSize());
}
