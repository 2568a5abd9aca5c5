/*
 * Turns the numbers scripts hold into textures. Classification comes first and decides between a
 * plain texture id and a registered page entry; resolving and the UV query both build on it, and
 * both ask for the page to be loaded on the way.
 */
#include "gfx/texture/texture_handles.h"

#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/values/code_error.h"

#include <algorithm>

TextureHandleKind Texture_ClassifyHandle(int64_t handle, TexturePageEntry** entry) {
    *entry = nullptr;
    if (handle < 0) return TextureHandleKind::None; // below every id: names no texture
    // With 40 texture slots, 0 to 39 are ids, and 40 upwards is looked up as an entry handle.
    if (handle < GR_Texture_Count()) return TextureHandleKind::Texture;
    *entry = TexturePageEntry_FromHandle(handle);
    if (*entry != nullptr) return TextureHandleKind::Entry;
    Code_RaiseErrorText("Illegal texture supplied.");
    return TextureHandleKind::None;
}

int Texture_ResolveHandle(int64_t handle) {
    TexturePageEntry* entry = nullptr;
    int id = -1;
    switch (Texture_ClassifyHandle(handle, &entry)) {
    case TextureHandleKind::None:
        return -1;
    case TextureHandleKind::Texture:
        id = static_cast<int>(handle);
        break;
    case TextureHandleKind::Entry:
        id = entry->texture;
        break;
    }
    // A page still loading gives -1 now and may resolve on a later call.
    return GR_Texture_EnsureLoaded(id, false, false, false, true) ? id : -1;
}

void Texture_GetUvs(int64_t handle, double uvs[8]) {
    const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    std::copy(whole, whole + 8, uvs);
    TexturePageEntry* entry = nullptr;
    if (Texture_ClassifyHandle(handle, &entry) != TextureHandleKind::Entry) return;
    const CTexture* record = GR_Texture_Get(entry->texture, false, false, false, true);
    if (record == nullptr || record->deviceWidth == 0 || record->deviceHeight == 0) return;
    const double w = record->deviceWidth, h = record->deviceHeight;
    // An entry at x 64 with target width 32 on a 256 wide page gives left 0.25 and right 0.375.
    uvs[0] = entry->x / w;
    uvs[1] = entry->y / h;
    uvs[2] = (entry->x + entry->targetWidth) / w;
    uvs[3] = (entry->y + entry->targetHeight) / h;
    uvs[4] = entry->xOffset;
    uvs[5] = entry->yOffset;
    // A width of 30 in a bounding width of 60 gives 0.5; the zero test avoids a division by zero.
    uvs[6] = entry->boundingWidth != 0 ? static_cast<double>(entry->width) / entry->boundingWidth : 1.0;
    uvs[7] = entry->boundingHeight != 0 ? static_cast<double>(entry->height) / entry->boundingHeight : 1.0;
}
