// sprite_get_uvs, sprite_get_texture and sprite_get_info: where a sprite's frames lie on their texture
// pages, and the whole description of a sprite as a struct.
#include "sprite/builtins/sprite_builtins.h"

#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/ref_array.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sprite/nine_slice.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>

namespace {

constexpr uint32_t kAttributes = PROPERTY_ALL;

// The frame argument: below 0, the floor of self's image_index.
int32_t FrameArgument(const RValue* args, int32_t index, QXObjectBase* self) {
    int32_t frame = Arg_GetInt32(args, index);
    if (frame < 0) {
        const float image = self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE
                                ? static_cast<CInstance*>(self)->GetImageIndex()
                                : 0;
        // A self that is not an instance counts as image 0. The range test keeps the cast defined,
        // which it would not be for NaN, infinity or a value outside int32_t. An image_index of
        // 3.7 gives 3 and -0.5 gives -1, so the answer can still be negative.
        frame = std::isfinite(image) && std::fabs(image) < 2e9f ? static_cast<int32_t>(std::floor(image)) : 0;
    }
    return frame;
}

// Wraps the frame into the list. C++ remainders keep the sign of the dividend: with 5 entries,
// frame 7 gives 2, and frame -1 gives -1, which the added 5 turns into 4. The empty test also
// prevents a division by zero. The entry found may itself be null, so callers must test it.
const TexturePageEntry* FrameEntryOf(const CSprite* sprite, int32_t frame) {
    if (sprite->frames == nullptr || sprite->frameListCount <= 0) return nullptr;
    int32_t index = frame % sprite->frameListCount;
    if (index < 0) index += sprite->frameListCount;
    return sprite->frames[index];
}

// value := a new array of length elements (each the number 0), made whole before it is filled; false,
// the array empty, when memory refused its length. The Set...At writes below land inside it.
bool NewArray(RValue* value, int32_t length) {
    RValue_Free(value);
    value->arr = RefArray_New();
    value->flags = 0;
    value->kind = RVK_ARRAY;
    if (length <= 0) return true;
    // One write at the last index, length - 1, brings the array to its full length at once, so
    // refused memory shows here and not halfway through the filling.
    RValue zero{};
    // hazards: no-script: the array is new: neither it nor its items hold an accessor.
    return RValue_ArraySetValue(value, &zero, nullptr, length - 1);
}

void SetNumberAt(RValue* array, int32_t index, double number) {
    RValue element{};
    RValue_SetReal(&element, number);
    // hazards: no-script: the array is one NewArray made: neither it nor its items hold an accessor.
    (void)RValue_ArraySetValue(array, &element, nullptr, index); // inside the length NewArray made
}

void SetStringAt(RValue* array, int32_t index, const char* text) {
    // Released also when the refusal of the array's growth raises.
    HeldValue element;
    RValue_SetString(&element.value, text);
    // hazards: no-script: the array is one NewArray made: neither it nor its items hold an accessor.
    (void)RValue_ArraySetValue(array, &element.value, nullptr, index); // inside the length NewArray made
}

void SetObjectAt(RValue* array, int32_t index, QXObjectBase* object) {
    RValue element{};
    element.obj = object;
    element.flags = 0;
    element.kind = RVK_OBJECT;
    // hazards: no-script: the array is one NewArray made: neither it nor its items hold an accessor.
    (void)RValue_ArraySetValue(array, &element, nullptr, index); // inside the length NewArray made
}

int32_t CountOf(size_t size) {
    return static_cast<int32_t>(size);
}

QXObjectBase* NewStruct() {
    // The holder is dropped without RValue_Free, because the object must outlive it; the caller
    // goes on to store the pointer in an array.
    RValue holder{};
    JS_NewObject(&holder);
    return holder.obj;
}

// The array is freed only after the struct has been given it, which ends the caller's own hold.
// The same RValue can then go back to NewArray for the next key.
void AddArray(QXObjectBase* object, const char* key, RValue* array) {
    object->AddRValue(key, array, kAttributes);
    RValue_Free(array);
}

void F_SpriteGetUVs(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
    if (sprite == nullptr) {
        Code_RaiseError("Trying to get texture from non-existing sprite.");
        return;
    }
    if (sprite->kind != SPRITE_BITMAP) {
        Code_RaiseError("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    // The answer when the frame has no entry or no texture with a size: the whole texture from 0,
    // 0 to 1, 1, no offset, and both size ratios 1.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const TexturePageEntry* entry = FrameEntryOf(sprite, FrameArgument(args, 1, self));
    const CTexture* texture = entry != nullptr ? GR_Texture_Get(entry->texture, false, false, false, true) : nullptr;
    if (texture != nullptr && texture->width != 0 && texture->height != 0) {
        // Page positions become fractions of the texture. On a 1024 by 512 texture, an entry at
        // 256, 128 with a target size of 128 by 64 gives 0.25, 0.25, 0.375 and 0.375. Zero sizes
        // are excluded above, so neither division is by zero.
        const float rw = 1.0f / static_cast<float>(texture->width), rh = 1.0f / static_cast<float>(texture->height);
        uvs[0] = static_cast<float>(entry->x) * rw;
        uvs[1] = static_cast<float>(entry->y) * rh;
        uvs[2] = static_cast<float>(entry->x + entry->targetWidth) * rw;
        uvs[3] = static_cast<float>(entry->y + entry->targetHeight) * rh;
        // The offsets are not divided by the texture size. The last two values are shares of the
        // bounding size: width 48 in boundingWidth 64 gives 0.75, and a bounding size of 0 gives
        // 0. Without the cast to double the division would be a whole-number one and give 0 for
        // that example.
        uvs[4] = entry->xOffset;
        uvs[5] = entry->yOffset;
        uvs[6] = entry->boundingWidth != 0 ? static_cast<double>(entry->width) / entry->boundingWidth : 0;
        uvs[7] = entry->boundingHeight != 0 ? static_cast<double>(entry->height) / entry->boundingHeight : 0;
    }
    if (!NewArray(result, 8)) return;
    for (int32_t i = 0; i < 8; ++i)
        SetNumberAt(result, i, uvs[i]);
}

void F_SpriteGetTexture(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
    if (sprite == nullptr) {
        Code_RaiseError("Trying to get texture from non-existing sprite.");
        return;
    }
    if (sprite->kind != SPRITE_BITMAP) {
        // Set before the error is raised, so that -1 is in place even if raising does not come
        // back here.
        RValue_ReplaceWithReal(result, -1);
        Code_RaiseError(sprite->kind == SPRITE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                      : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    // The old value is released before its fields are overwritten. The answer is of pointer kind,
    // not a number, and the frame goes to GetTexture as it is, where F_SpriteGetUVs wraps it
    // through FrameEntryOf.
    RValue_Free(result);
    result->v64 = sprite->GetTexture(FrameArgument(args, 1, self));
    result->flags = 0;
    result->kind = RVK_PTR;
}

QXObjectBase* FrameStruct(const TexturePageEntry* entry) {
    QXObjectBase* frame = NewStruct();
    // Values and kKeys are matched by position, so a new field needs its key at the same index and
    // the 11 changed in both lists and the loop. The crop keys carry the target size, the original
    // keys the bounding size. The entry must not be null.
    const int16_t fields[11] = {entry->x, entry->y, entry->width, entry->height, entry->xOffset, entry->yOffset,
                                entry->targetWidth, entry->targetHeight, entry->boundingWidth, entry->boundingHeight,
                                entry->texture};
    static const char* const kKeys[11] = {"x", "y", "w", "h", "x_offset", "y_offset", "crop_width", "crop_height",
                                          "original_width", "original_height", "texture"};
    for (int32_t i = 0; i < 11; ++i)
        frame->AddInt(kKeys[i], fields[i], kAttributes);
    return frame;
}

void AddSkeletonData(QXObjectBase* info, const SkSkeletonData* data) {
    // One RValue serves the four lists in turn, since AddArray frees it after each. When NewArray
    // is refused its length, the filling is skipped and the empty array is still added, so the
    // four keys are present either way.
    RValue array{};
    if (NewArray(&array, CountOf(data->animations.size())))
        for (size_t i = 0; i < data->animations.size(); ++i)
            SetStringAt(&array, static_cast<int32_t>(i), data->animations[i]->name.c_str());
    AddArray(info, "animation_names", &array);
    if (NewArray(&array, CountOf(data->skins.size())))
        for (size_t i = 0; i < data->skins.size(); ++i)
            SetStringAt(&array, static_cast<int32_t>(i), data->skins[i]->name.c_str());
    AddArray(info, "skin_names", &array);
    // A bone's and a slot's index is its place in the data's list.
    const bool bones = NewArray(&array, CountOf(data->bones.size()));
    for (const SkBoneData* bone : data->bones) {
        if (!bones) break;
        QXObjectBase* entry = NewStruct();
        // A bone without a parent gets the key with undefined, so a script finds parent on root
        // bones too.
        if (bone->parent != nullptr) {
            entry->AddString("parent", bone->parent->name.c_str(), kAttributes);
        } else {
            RValue undefined{};
            RValue_SetUndefined(&undefined);
            entry->AddRValue("parent", &undefined, kAttributes);
        }
        entry->AddString("name", bone->name.c_str(), kAttributes);
        entry->AddInt("index", bone->index, kAttributes);
        entry->AddReal("length", bone->length, kAttributes);
        entry->AddReal("x", bone->x, kAttributes);
        entry->AddReal("y", bone->y, kAttributes);
        entry->AddReal("rotation", bone->rotation, kAttributes);
        entry->AddReal("scale_x", bone->scaleX, kAttributes);
        entry->AddReal("scale_y", bone->scaleY, kAttributes);
        entry->AddReal("shear_x", bone->shearX, kAttributes);
        entry->AddReal("shear_y", bone->shearY, kAttributes);
        entry->AddInt("transform_mode", bone->inherit, kAttributes);
        SetObjectAt(&array, bone->index, entry);
    }
    AddArray(info, "bones", &array);
    const bool slots = NewArray(&array, CountOf(data->slots.size()));
    for (const SkSlotData* slot : data->slots) {
        if (!slots) break;
        QXObjectBase* entry = NewStruct();
        entry->AddString("name", slot->name.c_str(), kAttributes);
        entry->AddInt("index", slot->index, kAttributes);
        entry->AddString("bone", slot->bone != nullptr ? slot->bone->name.c_str() : "(none)", kAttributes);
        entry->AddString("attachment", slot->attachmentName.c_str(), kAttributes);
        entry->AddReal("red", slot->color.r, kAttributes);
        entry->AddReal("green", slot->color.g, kAttributes);
        entry->AddReal("blue", slot->color.b, kAttributes);
        entry->AddReal("alpha", slot->color.a, kAttributes);
        entry->AddInt("blend_mode", static_cast<int32_t>(slot->blendMode), kAttributes);
        // The dark color keys exist only on slots that have such a color, so a reader must test
        // for them first.
        if (slot->hasDark) {
            entry->AddReal("dark_red", slot->dark.r, kAttributes);
            entry->AddReal("dark_green", slot->dark.g, kAttributes);
            entry->AddReal("dark_blue", slot->dark.b, kAttributes);
            entry->AddReal("dark_alpha", slot->dark.a, kAttributes);
        }
        SetObjectAt(&array, slot->index, entry);
    }
    AddArray(info, "slots", &array);
}

// The sprite's own sequence, or null.
const CSequence* SequenceOf(const CSprite* sprite) {
    // The sprite holds its sequence as a plain object pointer, so the object's kind is tested
    // before the downcast.
    const QXObjectBase* object = sprite->sequence;
    return object != nullptr && object->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<const CSequence*>(object)
                                                                            : nullptr;
}

// The keyframes of the sequence's first sprite-frames track, or null when it has none.
const CKeyFrameStore* FramesStore(const CSequence* sequence) {
    // Tracks form a linked list and the first match ends the search, even if its store is null;
    // AddFrameInfo treats a null store like a missing track.
    for (CSequenceBaseTrack* track = sequence->tracks.first; track != nullptr; track = track->next)
        if (track->type == TRACK_SPRITE_FRAMES) return track->GetKeyframeStore();
    return nullptr;
}

// "messages": a {"frame", "message"} struct for every text of the message key of every message keyframe,
// in order; undefined without message keyframes.
void AddMessages(QXObjectBase* info, const CSequence* sequence) {
    const CKeyFrameStore* store = sequence != nullptr ? sequence->messageEventStore : nullptr;
    // A store without keyframes gives undefined, while keyframes that carry no texts give an empty
    // array, as NewArray accepts a length of 0.
    if (store == nullptr || store->count == 0) {
        RValue none{};
        RValue_SetUndefined(&none);
        info->AddRValue("messages", &none, kAttributes);
        return;
    }
    // The first pass counts the texts so that the array can be made at its full length; the second
    // fills it. Both must pick keys by the same test, or index would not match that length. With
    // message keyframes of 2, 0 and 1 events the length is 3, and the third keyframe writes index
    // 2.
    int32_t messages = 0;
    for (int32_t k = 0; k < store->count; ++k) {
        const CTrackKeyBase* first = store->keys[k]->FirstKey();
        if (first != nullptr && first->keyType == KEY_MESSAGE_EVENT)
            messages += static_cast<const CMessageEventKey*>(first)->eventCount;
    }
    RValue array{};
    const bool made = NewArray(&array, messages);
    int32_t index = 0;
    for (int32_t k = 0; made && k < store->count; ++k) {
        const Keyframe* keyframe = store->keys[k];
        const CTrackKeyBase* first = keyframe->FirstKey();
        if (first == nullptr || first->keyType != KEY_MESSAGE_EVENT) continue;
        const auto* key = static_cast<const CMessageEventKey*>(first);
        for (int32_t i = 0; i < key->eventCount; ++i) {
            QXObjectBase* entry = NewStruct();
            entry->AddReal("frame", keyframe->position, kAttributes);
            entry->AddString("message", key->events[i] != nullptr ? key->events[i] : "", kAttributes);
            SetObjectAt(&array, index++, entry);
        }
    }
    AddArray(info, "messages", &array);
}

// "frame_info": a {"frame", "duration", "image_index"} struct for every keyframe of the frames track, in
// order; undefined without a frames track.
void AddFrameInfo(QXObjectBase* info, const CSequence* sequence) {
    const CKeyFrameStore* store = sequence != nullptr ? FramesStore(sequence) : nullptr;
    // A track without keyframes gives an empty array here, unlike in AddMessages, where an empty
    // store gives undefined.
    if (store == nullptr) {
        RValue none{};
        RValue_SetUndefined(&none);
        info->AddRValue("frame_info", &none, kAttributes);
        return;
    }
    RValue array{};
    const bool made = NewArray(&array, store->count);
    for (int32_t k = 0; made && k < store->count; ++k) {
        const Keyframe* keyframe = store->keys[k];
        const CTrackKeyBase* first = keyframe->FirstKey();
        QXObjectBase* entry = NewStruct();
        entry->AddReal("frame", keyframe->position, kAttributes);
        entry->AddReal("duration", keyframe->length, kAttributes);
        // A keyframe whose first key is missing or of another type still gets an entry, with
        // image_index 0, so element k of the array belongs to keyframe k of the track.
        const bool framesKey = first != nullptr && first->keyType == TRACK_SPRITE_FRAMES;
        entry->AddInt("image_index", framesKey ? static_cast<const CSpriteFramesTrackKey*>(first)->imageIndex : 0,
                      kAttributes);
        SetObjectAt(&array, k, entry);
    }
    AddArray(info, "frame_info", &array);
}

void F_SpriteGetInfo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
    // A missing sprite raises no error and makes no struct; the result is left as it came.
    if (sprite == nullptr) return;
    RValue value{};
    JS_NewObject(&value);
    QXObjectBase* info = value.obj;
    info->AddInt("width", sprite->width, kAttributes);
    info->AddInt("height", sprite->height, kAttributes);
    info->AddInt("xoffset", sprite->xOrigin, kAttributes);
    info->AddInt("yoffset", sprite->yOrigin, kAttributes);
    info->AddBool("transparent", sprite->transparent, kAttributes);
    info->AddBool("smooth", sprite->smooth, kAttributes);
    info->AddBool("preload", sprite->preload, kAttributes);
    info->AddInt("type", sprite->kind, kAttributes);
    info->AddReal("bbox_left", sprite->bboxLeft, kAttributes);
    info->AddReal("bbox_top", sprite->bboxTop, kAttributes);
    info->AddReal("bbox_right", sprite->bboxRight, kAttributes);
    info->AddReal("bbox_bottom", sprite->bboxBottom, kAttributes);
    info->AddString("name", sprite->name != nullptr ? sprite->name : "", kAttributes);
    info->AddInt("num_subimages", sprite->kind == SPRITE_SKELETON ? kSkeletonFrameCount : sprite->frameCount,
                 kAttributes);
    const CSequence* sequence = SequenceOf(sprite);
    // Without a sequence the speed is reported as 1 and the type as -1, so both keys are present
    // either way.
    info->AddReal("frame_speed", sequence != nullptr ? sequence->playbackSpeed : 1, kAttributes);
    info->AddReal("frame_type", sequence != nullptr ? sequence->playbackSpeedType : -1, kAttributes);
    info->AddBool("use_mask", sprite->preciseFlag, kAttributes);
    // Masks made at run time take precedence: when runtimeMasks exists its count is reported,
    // whatever the data file's count is.
    info->AddInt("num_masks", sprite->runtimeMasks != nullptr ? sprite->runtimeMaskCount : sprite->dataFileMaskCount,
                 kAttributes);
    RValue array{};
    if (sprite->kind == SPRITE_BITMAP) {
        // Up to the last frame that has an entry, as the writes alone would have made it.
        int32_t frames = sprite->frames != nullptr ? sprite->frameListCount : 0;
        // Empty entries at the end are cut off, while those in between stay the number 0 that
        // NewArray wrote. A list of entry, null, entry, null gives three elements: struct, 0,
        // struct.
        while (frames > 0 && sprite->frames[frames - 1] == nullptr)
            --frames;
        if (NewArray(&array, frames))
            for (int32_t i = 0; i < frames; ++i)
                if (sprite->frames[i] != nullptr) SetObjectAt(&array, i, FrameStruct(sprite->frames[i]));
        AddArray(info, "frames", &array);
    }
    // These keys exist only for a skeleton sprite whose skeleton is present, and the four lists
    // only when its data is there as well.
    if (sprite->kind == SPRITE_SKELETON && sprite->skeleton != nullptr) {
        const CSkeletonSprite* skeleton = sprite->skeleton;
        const int32_t pages = skeleton->GetPageCount();
        info->AddInt("num_atlas", pages, kAttributes);
        if (NewArray(&array, pages))
            for (int32_t i = 0; i < pages; ++i)
                SetNumberAt(&array, i, skeleton->GetTexture(i));
        AddArray(info, "atlas_textures", &array);
        info->AddBool("premultiplied", skeleton->IsPremultiplied(), kAttributes);
        if (skeleton->data != nullptr) AddSkeletonData(info, skeleton->data);
    }
    RValue none{};
    RValue_SetUndefined(&none);
    if (sprite->nineSlice != nullptr)
        info->AddObject("nineslice", sprite->nineSlice, kAttributes);
    else
        info->AddRValue("nineslice", &none, kAttributes);
    AddMessages(info, sequence);
    AddFrameInfo(info, sequence);
    // The old result is released first, then takes over the struct by a plain copy. The local
    // value is not freed afterwards, since its hold on the struct has passed to result.
    RValue_Free(result);
    *result = value;
}

} // namespace

void SpriteInfo_InitFunctions() {
    Function_Add("sprite_get_uvs", F_SpriteGetUVs, 2);
    Function_Add("sprite_get_texture", F_SpriteGetTexture, 2);
    Function_Add("sprite_get_info", F_SpriteGetInfo, 1);
}
