/*
 * Lets scripts load, prefetch, flush, unload and inspect textures, one at a time or by group. The
 * texture_ calls for readiness, prefetch and flush take either a group name or a texture id, told
 * apart by IsText, and apply the same small helper to one texture or to the group's list. The
 * texturegroup_ calls find the group through NamedGroup and pass its index to the shared
 * g_TextureLoadManager or the TextureGroup functions. Missing groups are reported at most on the
 * debug console, not as script errors.
 */
#include "gfx/builtins/texture_group_builtins.h"

#include "base/console/console.h"
#include "debug/debug_overlay.h"
#include "gfx/device/device_texture.h"
#include "gfx/script_values.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_debug.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_load_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "sprite/sprite_table.h"

#include <vector>

namespace {

// Decides how a first argument is read: a string is a group name, another kind is converted to a
// texture id.
bool IsText(const RValue* value) {
    return RValue_GetKind(value) == RVK_STRING;
}

// The group an argument names, with its index; null (after the not-found line when a message is given)
// for a missing group.
TextureGroup* NamedGroup(const RValue* args, int* index, const char* notFound) {
    const char* name = Arg_GetString(args, 0);
    TextureGroup* group = TextureGroup_FindByName(name, index);
    // A null name is printed as an empty string, because passing null for %s is undefined. Callers
    // that pass no message get the null group without any output.
    if (group == nullptr && notFound != nullptr) DebugConsole().Output(notFound, name != nullptr ? name : "");
    return group;
}

// A texture's record when it holds data and its own (not borrowed) device texture.
CTexture* OwnRecord(int id) {
    // Borrowed device textures are left out so that Flush does not release, and Ready does not
    // report on, a texture the record does not own.
    CTexture* record = GR_Texture_GetInfo(id);
    return record != nullptr && !record->borrowed && record->texture != nullptr ? record : nullptr;
}

// Having a device texture is not enough: its resident flag must be set as well.
bool Ready(int id) {
    const CTexture* record = OwnRecord(id);
    return record != nullptr && (record->texture->flags & kTextureResident) != 0;
}

void Flush(int id) {
    if (CTexture* record = OwnRecord(id)) GR_D3D_ReleaseTexture(record->texture);
}

void Prefetch(int id) {
    // Fetches the record through GR_Texture_Get, unlike OwnRecord, so the ownership and null tests
    // are repeated here on what that call returns.
    const CTexture* record = GR_Texture_Get(id, true, true, false, false);
    if (record != nullptr && !record->borrowed && record->texture != nullptr)
        GR_D3D_PrefetchTexture(record->texture);
}

void F_TextureDebugMessages(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_TextureDebugLevel = Arg_GetInt32(args, 0);
    RValue_SetReal(result, -1);
}

void F_TextureFlush(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Set before any return, so the script reads -1 whether or not something was flushed.
    RValue_SetReal(result, -1);
    if (IsText(&args[0])) {
        int index = -1;
        const TextureGroup* group = NamedGroup(args, &index, "texture_flush(): Texture group %s not found\n");
        if (group == nullptr) return;
        // Cancelling comes before the releases, here and for a single texture below; a load left
        // pending could otherwise bring back what was just flushed.
        g_TextureLoadManager.CancelGroup(index, true);
        for (int32_t id : group->textures)
            Flush(id);
        return;
    }
    const int id = Arg_GetInt32(args, 0);
    // An id without a record ends here, before the load manager is asked to cancel anything.
    if (GR_Texture_GetInfo(id) == nullptr) return;
    g_TextureLoadManager.CancelTexture(id, true);
    Flush(id);
}

void F_TextureIsReady(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    if (IsText(&args[0])) {
        const TextureGroup* group =
            NamedGroup(args, nullptr, "texture_is_ready(): Texture group %s not found\n");
        if (group == nullptr) return;
        // One texture that is not ready settles the answer, and the 0 set at the start stands. A
        // group with no textures passes the loop and counts as ready.
        for (int32_t id : group->textures)
            if (!Ready(id)) return;
        RValue_SetReal(result, 1);
        return;
    }
    RValue_SetReal(result, Ready(Arg_GetInt32(args, 0)) ? 1 : 0);
}

void F_TexturePrefetch(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    if (IsText(&args[0])) {
        int index = -1;
        const TextureGroup* group =
            NamedGroup(args, &index, "texture_prefetch(): Texture group %s not found\n");
        if (group == nullptr) return;
        for (int32_t id : group->textures)
            Prefetch(id);
        // The group's status is refreshed once, after the whole list. The single-texture path has
        // no group index, so it reports the texture id instead.
        TextureGroup_UpdateStatus(index);
        return;
    }
    const int id = Arg_GetInt32(args, 0);
    if (GR_Texture_GetInfo(id) == nullptr) return;
    Prefetch(id);
    TextureGroup_NotifyTexture(id);
}

// The ids of one list of the named group as a new array (empty for a missing group).
template <int Kind>
void F_GroupList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    // Indexed by Kind, as is the choice of list below: 0 textures, 1 sprites, 2 fonts, 3 tilesets.
    // The two must stay in the same order.
    static constexpr const char* kErrors[4] = {
        "texturegroup_get_textures() - needs the name of the texture group",
        "texturegroup_get_sprites() - needs the name of the texture group",
        "texturegroup_get_fonts() - needs the name of the texture group",
        "texturegroup_get_tilesets() - needs the name of the texture group",
    };
    if (argc != 1) {
        Code_RaiseErrorText(kErrors[Kind]);
        return;
    }
    // Ids are gathered as doubles because the array is returned as reals. The vector stays empty
    // for a missing group, which gives a zero-length array.
    std::vector<double> ids;
    if (const TextureGroup* group = NamedGroup(args, nullptr, nullptr)) {
        // The textures are a container with iterators, while the three asset lists are read
        // through count and At, hence the two ways of copying.
        if (Kind == 0) {
            ids.assign(group->textures.begin(), group->textures.end());
        } else {
            const TextureGroupAssets& list = Kind == 1   ? group->sprites
                                             : Kind == 2 ? group->fonts
                                                         : group->tileSets;
            for (uint32_t i = 0; i < list.count; ++i)
                ids.push_back(list.At(i));
        }
    }
    Graphics_ReturnRealArray(result, self, ids.data(), static_cast<int>(ids.size()));
}

// Returns a status of 0 or more, or -1 for an argument that is not a string, an unknown group or a
// status that cannot be determined. The last two also print a console line.
void F_GroupGetStatus(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    if (!IsText(&args[0])) return;
    int index = -1;
    if (NamedGroup(args, &index, "texturegroup_get_status(): Texture group %s not found\n") == nullptr)
        return;
    const int status = TextureGroup_GetStatus(index);
    if (status < 0) {
        DebugConsole().Output(
            "texturegroup_get_status(): Status of texture group %s could not be determined\n",
            Arg_GetString(args, 0));
        return;
    }
    RValue_SetReal(result, status);
}

void F_GroupLoad(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc < 1 || !IsText(&args[0])) return;
    int index = -1;
    if (NamedGroup(args, &index, "texturegroup_load(): Texture group %s not found\n") == nullptr) return;
    // Prefetching is the default: it is skipped only when a second argument is given and is false.
    const bool prefetch = argc < 2 || Arg_GetBool(args, 1);
    TextureLoadManager& manager = g_TextureLoadManager;
    // The result is 0 for success and stays -1 otherwise, so a script must not test it as a truth
    // value. F_GroupUnload answers in the same way.
    if (manager.LoadGroup(index, prefetch, manager.asynchronousByDefault)) RValue_SetReal(result, 0);
}

void F_GroupUnload(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    if (!IsText(&args[0])) return;
    int index = -1;
    if (NamedGroup(args, &index, "texturegroup_unload(): Texture group %s not found\n") == nullptr) return;
    if (g_TextureLoadManager.UnloadGroup(index)) RValue_SetReal(result, 0);
}

void F_GroupSetMode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    // The arguments first to last, then the settings: a conversion that runs script code sees them as
    // they were.
    const bool explicitLoading = argc >= 1 && Arg_GetBool(args, 0);
    const bool debug = argc >= 2 && Arg_GetBool(args, 1);
    const int32_t sprite = argc >= 3 ? Arg_GetInt32(args, 2) : -1;
    TextureLoadManager& manager = g_TextureLoadManager;
    // Settings change only for arguments that were given. The script asks for explicit loading
    // while the manager stores automatic loading, hence the inversion.
    if (argc >= 1) manager.automatic = !explicitLoading;
    if (argc >= 2) {
        manager.debug = debug;
        // The flag word is assigned as a whole: debug on leaves just the texture group flag set,
        // debug off leaves none.
        g_DebugOverlayFlags = debug ? uint32_t{DEBUG_OVERLAY_TEXTURE_GROUPS} : 0u;
    }
    if (argc >= 3) {
        const bool exists = Sprite_Exists(sprite);
        if (!exists)
            DebugConsole().Output(
                "texturegroup_mode: Specified sprite %d does not exist, switching back to default\n", sprite);
        // A sprite that does not exist resets the default to -1, it does not keep the previous
        // choice. Passing -1 on purpose also goes through the existence test.
        manager.defaultSprite = exists ? sprite : -1;
    }
}

} // namespace

// The two entries with -1 take optional arguments and check argc themselves. The template argument
// of F_GroupList picks the list, so it must match the script name beside it.
void TextureGroup_InitFunctions() {
    Function_Add("texture_is_ready", F_TextureIsReady, 1);
    Function_Add("texture_prefetch", F_TexturePrefetch, 1);
    Function_Add("texture_flush", F_TextureFlush, 1);
    Function_Add("texturegroup_get_textures", F_GroupList<0>, 1);
    Function_Add("texturegroup_get_sprites", F_GroupList<1>, 1);
    Function_Add("texturegroup_get_fonts", F_GroupList<2>, 1);
    Function_Add("texturegroup_get_tilesets", F_GroupList<3>, 1);
    Function_Add("texturegroup_load", F_GroupLoad, -1);
    Function_Add("texturegroup_unload", F_GroupUnload, 1);
    Function_Add("texturegroup_get_status", F_GroupGetStatus, 1);
    Function_Add("texturegroup_set_mode", F_GroupSetMode, -1);
    Function_Add("texture_debug_messages", F_TextureDebugMessages, 1);
}
