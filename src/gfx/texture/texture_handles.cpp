#include "gfx/texture/texture_handles.h"

#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/values/code_error.h"

TextureHandleKind Texture_ClassifyHandle(int64_t handle, TexturePageEntry** entry) {
    *entry = nullptr;
    if (handle == -1) return TextureHandleKind::None;
    if (handle >= 0 && handle < GR_Texture_Count()) return TextureHandleKind::Texture;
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
    return GR_Texture_EnsureLoaded(id, false, false, false, true) ? id : -1;
}
