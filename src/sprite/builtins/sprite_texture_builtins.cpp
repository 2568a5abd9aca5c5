// sprite_prefetch and sprite_flush (with their array forms): a sprite's texture pages made resident on
// the device or released from it; skeleton sprites through their atlas pages. And the nine-slice
// built-ins of sprites.
#include "sprite/builtins/sprite_builtins.h"

#include "base/console/console.h"
#include "gfx/device/device_texture.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "sprite/nine_slice.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <string>

namespace {

// Serves both as a template argument, giving each built-in its own function, and as an ordinary
// argument to the shared helpers.
enum class Work { Prefetch, Flush };

// Makes a texture resident and fetched, or releases its device texture; a texture that borrows a
// fallback's is left alone. Answers its group (-1 for none).
int32_t Handle(int32_t id, Work work) {
    if (work == Work::Prefetch) {
        CTexture* record = GR_Texture_Get(id, true, true, false, false);
        if (record == nullptr || record->borrowed) return -1;
        // A record without a device texture skips the prefetch but still answers its group, so the
        // caller can update that group's status.
        if (record->texture != nullptr) GR_D3D_PrefetchTexture(record->texture);
        return record->group;
    }
    CTexture* record = GR_Texture_GetInfo(id);
    if (record != nullptr && record->texture != nullptr && !record->borrowed) GR_D3D_ReleaseTexture(record->texture);
    // Releasing reports no group; the callers update a group's status only when prefetching.
    return -1;
}

// One sprite's pages. prefix names the built-in in the messages; false ends the built-in with -1.
bool HandleSprite(int32_t index, Work work, const std::string& prefix, bool single, bool* found) {
    CSprite* sprite = Sprite_Get(index);
    *found = sprite != nullptr;
    if (sprite == nullptr) {
        DebugConsole().Output("%s: Sprite id %d not found\n", prefix.c_str(), index);
        // A missing sprite ends the single form but not the array form. For an array of 5, 999 and
        // 7 where 999 doesn't exist, the message is printed and 7 is still handled.
        return single ? false : true;
    }
    if (sprite->kind == SPRITE_VECTOR) {
        DebugConsole().Output("%s: not supported for vector sprites (sprite id %d)\n", prefix.c_str(), index);
        return false;
    }
    if (sprite->kind == SPRITE_SKELETON) {
        const CSkeletonSprite* skeleton = sprite->skeleton;
        if (skeleton == nullptr) {
            DebugConsole().Output("%s: spine sprite does not have skeleton (sprite id %d)\n", prefix.c_str(), index);
            return false;
        }
        for (int32_t page = 0; page < skeleton->GetPageCount(); ++page) {
            const int32_t id = skeleton->GetTexture(page);
            if (id == -1) {
                DebugConsole().Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", prefix.c_str(),
                                      index);
                // One page without a texture is reported and passed over; the remaining pages are
                // still handled.
                continue;
            }
            const int32_t group = Handle(id, work);
            // Each atlas page updates the status of its own group, since a skeleton's pages need
            // not share one.
            if (work == Work::Prefetch) TextureGroup_UpdateStatus(group);
        }
        return false;
    }
    int32_t group = -1;
    for (int32_t frame = 0; frame < sprite->frameCount; ++frame) {
        const int32_t id = sprite->GetTextureId(frame);
        // Frames without a texture id are skipped silently, unlike the atlas pages above.
        if (id < 0) continue;
        const int32_t frameGroup = Handle(id, work);
        // A frame that answers -1 doesn't wipe out a group found earlier: answers of 3 and then -1
        // leave 3. If no frame gives a group, the update below is called with -1.
        if (frameGroup >= 0) group = frameGroup;
    }
    if (work == Work::Prefetch) TextureGroup_UpdateStatus(group);
    return true;
}

template <Work W> void F_Single(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = W == Work::Prefetch ? "sprite_prefetch" : "sprite_flush";
    const int32_t index = Arg_GetInt32(args, 0);
    RValue_ReplaceWithReal(result, -1);
    // Vertices still waiting in the batch may use the textures about to be released, so they are
    // drawn first. A missing sprite releases nothing and leaves the batch alone.
    if (W == Work::Flush && Sprite_Exists(index)) GR_Batch_Flush();
    bool found = false;
    const bool done = HandleSprite(index, W, name, true, &found);
    // The -1 set above stands only when the sprite was found but HandleSprite answered false, as
    // for a vector sprite. A missing sprite answers 0 here, although HandleSprite reports false
    // for it.
    if (!found || done) RValue_ReplaceWithReal(result, 0);
}

template <Work W> void F_Multi(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string prefix = W == Work::Prefetch ? "sprite_prefetch_multi" : "sprite_flush_multi";
    RValue_ReplaceWithReal(result, -1);
    // The kind is tested before arr is read, because that member is meaningful only for an array
    // value.
    if (RValue_GetKind(&args[0]) != RVK_ARRAY) {
        DebugConsole().Output("%s: parameter should be array of sprite indices\n", prefix.c_str());
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].arr;
    if (array == nullptr || array->items == nullptr) {
        DebugConsole().Output("%s: array parameter invalid\n", prefix.c_str());
        return;
    }
    // One flush ahead of the loop serves the whole array, whether or not its sprites exist.
    if (W == Work::Flush) GR_Batch_Flush();
    for (int32_t i = 0; i < array->length; ++i) {
        bool found = false;
        // Stopping here leaves the -1 set above and doesn't undo the work on earlier elements. An
        // empty array never enters the loop and answers 0.
        if (!HandleSprite(Arg_GetInt32(array->items, i), W, prefix, false, &found)) return;
    }
    RValue_ReplaceWithReal(result, 0);
}

void F_GetNineSlice(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 1) return Code_RaiseError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    RValue_ReplaceWithReal(result, -1);
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        DebugConsole().Output("Sprite id %d not found\n", index);
        return;
    }
    // The nine-slice is made on the first request, so a script always gets an object for an
    // existing sprite. Asking is therefore not a pure read: it can change the sprite.
    if (sprite->nineSlice == nullptr) sprite->SetNineSlice(new CNineSliceData());
    RValue_Free(result);
    // The script receives the sprite's own object, not a copy, so changes made through it are
    // changes to the sprite's nine-slice. The -1 set earlier is released before the fields are
    // filled in by hand.
    result->obj = sprite->nineSlice;
    result->flags = 0;
    result->kind = RVK_OBJECT;
}

void F_SetNineSlice(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 2)
        return Code_RaiseError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    RValue_ReplaceWithReal(result, -1);
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        DebugConsole().Output("Sprite id %d not found\n", index);
        return;
    }
    const RValue* value = &args[1];
    // The tests depend on their order: obj is meaningful only for an object value, and objectKind
    // can be read only once the pointer is known not to be null.
    if (RValue_GetKind(value) == RVK_OBJECT && value->obj != nullptr && value->obj->objectKind == OBJECT_KIND_NINESLICE) {
        sprite->SetNineSlice(static_cast<CNineSliceData*>(value->obj));
        return;
    }
    // Objects are kept out of the number conversion, so one of the wrong kind reaches the message
    // below. Only -1 removes the nine-slice; another number, such as 5, gets the message too.
    if (RValue_GetKind(value) != RVK_OBJECT && Arg_GetInt32(args, 1) == -1) {
        sprite->SetNineSlice(nullptr);
        return;
    }
    DebugConsole().Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

void F_NineSliceCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_Free(result);
    // The new object belongs to no sprite yet; a script attaches it with sprite_set_nineslice.
    result->obj = new CNineSliceData();
    result->flags = 0;
    result->kind = RVK_OBJECT;
}

} // namespace

void SpriteTexture_InitFunctions() {
    // Each template is registered twice, so the prefetch and flush forms share one body and a
    // change to either template affects both.
    Function_Add("sprite_prefetch", F_Single<Work::Prefetch>, 1);
    Function_Add("sprite_prefetch_multi", F_Multi<Work::Prefetch>, 1);
    Function_Add("sprite_flush", F_Single<Work::Flush>, 1);
    Function_Add("sprite_flush_multi", F_Multi<Work::Flush>, 1);
    Function_Add("sprite_get_nineslice", F_GetNineSlice, 1);
    Function_Add("sprite_set_nineslice", F_SetNineSlice, 2);
    Function_Add("sprite_nineslice_create", F_NineSliceCreate, 0);
}
