/*
 * Answers script questions about textures and passes preload and scale requests on to the texture
 * layer. A script's texture value is a 64-bit handle that may stand for a registered page entry or
 * carry a texture id in its low half. LowId and IdOrEntryPage turn it into an id in two ways, and
 * handlers must pick the one that suits the handles they accept.
 */
#include "gfx/builtins/texture_builtins.h"

#include "gfx/image/png_decode.h"
#include "gfx/script_values.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_handles.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// The low 32 bits of a handle as a texture id.
int LowId(const RValue* args) {
    // Takes only the low half and does not look for a page entry: 0x100000005 gives 5, and a
    // handle of -1 gives -1.
    return static_cast<int32_t>(static_cast<uint64_t>(Arg_GetPtrOrInt(args, 0)));
}

// A registered entry's page, else the low 32 bits of the value.
int IdOrEntryPage(const RValue* args) {
    const int64_t handle = Arg_GetPtrOrInt(args, 0);
    // The entry lookup must see the full 64 bits, so it comes before the value is cut down to an
    // id.
    if (const TexturePageEntry* entry = TexturePageEntry_FromHandle(handle)) return entry->texture;
    return static_cast<int32_t>(static_cast<uint64_t>(handle));
}

void F_TextureGetWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTexture* record = GR_Texture_Get(LowId(args), false, false, false, true);
    // A size in pixels times the size of one texel. Without a record the answer is 1.0, not an
    // error.
    RValue_SetReal(result, record != nullptr ? record->width * record->texelWidth : 1.0);
}

void F_TextureGetHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTexture* record = GR_Texture_Get(LowId(args), false, false, false, true);
    RValue_SetReal(result, record != nullptr ? record->height * record->texelHeight : 1.0);
}

void F_TextureGetUvs(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    double uvs[8];
    // Passes the whole handle, not LowId's half, and hands the eight values back as a script
    // array.
    Texture_GetUvs(Arg_GetPtrOrInt(args, 0), uvs);
    Graphics_ReturnRealArray(result, self, uvs, 8);
}

void F_TexturePreload(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_Texture_Preload(IdOrEntryPage(args));
}

void F_TextureSetPriority(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_Texture_Get(IdOrEntryPage(args), false, false, false, true);
}

void F_TextureGlobalScale(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The number itself must be the power of two: 2.5 is not taken as 2, nor 2^40 as the int32 end.
    const double given = Arg_GetReal(args, 0);
    const int32_t scale = Double_ToInt32(given);
    // The order of the tests matters: 0 & -1 is 0 and would pass as a power of two, so values up
    // to 0 are refused first. Then 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails. A NaN fails
    // the first comparison, since it equals nothing.
    if (scale != given || scale <= 0 || (scale & (scale - 1)) != 0) {
        Code_RaiseErrorText(
            "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    Texture_SetGlobalScale(scale);
}

} // namespace

void Texture_InitFunctions() {
    Function_Add("texture_get_width", F_TextureGetWidth, 1);
    Function_Add("texture_get_height", F_TextureGetHeight, 1);
    Function_Add("texture_get_uvs", F_TextureGetUvs, 1);
    Function_Add("texture_preload", F_TexturePreload, 1);
    Function_Add("texture_set_priority", F_TextureSetPriority, 2);
    Function_Add("texture_global_scale", F_TextureGlobalScale, 1);
}
