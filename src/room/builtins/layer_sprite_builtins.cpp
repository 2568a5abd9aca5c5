/*
 * Script functions that create, remove, look up, read and change the sprite elements on room
 * layers. The bodies written out here put the fallback answer into result first, then check the
 * argument count, then look up the room and the layer or element, so an early return leaves the
 * fallback standing. Converting an argument may run script code, so the pointer that gets used is
 * taken after the conversions. The one-field functions come from the Set and Get templates, which
 * share Find with F_Index, and LayerSprite_InitFunctions binds the bodies to their script names.
 */
#include "room/builtins/layer_sprite_builtins.h"

#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "sequence/layers/sequence_layer_access.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <strings.h>

namespace {

using Sprite = CSpriteLayerElement;

// The cast relies on the lookup being asked for LAYER_ELEMENT_SPRITE. Callers test for null, and
// call again after converting an argument instead of keeping the pointer.
Sprite* Find(CRoom* room, const RValue* args) {
    return static_cast<Sprite*>(LayerArgs_Element(room, args, 0, LAYER_ELEMENT_SPRITE));
}

// The arguments are layer, x, y and sprite. The result stays -1 until the element has been added.
void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sprite_create", argc, 4)) return;
    CRoom* room = LayerArgs_Room();
    // A one-value array, because the lookups take an argument list and an index. Both lookups
    // below work from this same target.
    const RValue target[1] = {LayerArgs_Target(args)};
    // Tested before the other arguments are converted, so a missing layer is reported without
    // running their script code.
    if (!LayerArgs_Layer(room, target, 0)) {
        Code_RaiseError("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    const int32_t spriteIndex = Arg_GetInt32(args, 3);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    // Found again: converting a struct argument runs script code, which may destroy the layer.
    CLayer* layer = LayerArgs_Layer(room, target, 0);
    // A layer lost during the conversions leaves -1 and raises no error. No element has been taken
    // from the pool yet, so none has to be given back.
    if (!layer) return;
    Sprite* element = Layer_Pools().sprites.Take();
    element->spriteIndex = spriteIndex;
    element->x = x;
    element->y = y;
    // The element is filled in before it is handed over. The last argument tells the manager
    // whether this room is the current one.
    LayerArgs_Default(result, CLayerManager::AddNewElement(room, layer, element, room == Run_GetCurrentRoom()));
}

// The result is -1 after a removal too, so a script cannot read success from it.
void F_Destroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sprite_destroy", argc, 1)) return;
    CRoom* room = LayerArgs_Room();
    CLayerManager::RemoveElement(room, Arg_GetInt32(args, 0), true, false);
}

void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sprite_exists", argc, 2)) return;
    // A wrong argument count answers -1; from here on a missing layer or id answers 0.
    LayerArgs_Default(result, 0);
    // The id first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t id = Arg_GetInt32(args, 1);
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), target, 0);
    if (!layer) return;
    // The first element with the id decides: if it is a tile, the answer is 0 and the walk ends.
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->id == id) return LayerArgs_Default(result, element->kind == LAYER_ELEMENT_SPRITE ? 1 : 0);
}

void F_GetId(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sprite_get_id", argc, 2)) return;
    // The name first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const char* name = Arg_GetString(args, 1);
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), target, 0);
    if (!layer) return;
    // The first match ends the search whatever its kind: with a tile "Tree" ahead of a sprite
    // "tree", asking for "TREE" gives -1.
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (strcasecmp(element->name.c_str(), name) == 0)
            return LayerArgs_Default(result, element->kind == LAYER_ELEMENT_SPRITE ? element->id : -1);
}

void F_Index(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, 0);
    if (!LayerArgs_Count("layer_sprite_index", argc, 2)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    // An unknown element returns here, before argument 1 is converted.
    if (!Find(room, target)) return;
    // Read before the element is taken: converting a struct runs script code, which may remove it.
    float index = Arg_GetFloat(args, 1);
    Sprite* element = Find(room, target);
    if (!element) return;
    const CSprite* sprite = Sprite_Get(element->spriteIndex);
    float position = 0;
    // Both values go in by address: the call may change index as well as fill position. The frame
    // position is written only when it returns true, and imageIndex must be stored after it to
    // receive the changed index.
    if (sprite && sprite->sequence && Sequence_SpriteFramePosition(sprite->sequence, &index, &position))
        element->framePosition = position;
    element->imageIndex = index;
}

// The name is a template argument, so each script function gets its own instance; the member
// pointer picks the field it writes.
template <LayerBuiltinName Name, auto Field> constexpr auto Set = LayerArgs_Setter<Name, Find, Field>;
// NotFound is the getter's answer when there is no such sprite element.
template <LayerBuiltinName Name, auto Field, int NotFound>
constexpr auto Get = LayerArgs_Getter<Name, Find, Field, NotFound>;

} // namespace

// In the Set and Get rows the name stands twice, once for the registry and once for the template,
// and the two must agree. The last number is the argument count.
void LayerSprite_InitFunctions() {
    Function_Add("layer_sprite_get_id", F_GetId, 2);
    Function_Add("layer_sprite_exists", F_Exists, 2);
    Function_Add("layer_sprite_create", F_Create, 4);
    Function_Add("layer_sprite_destroy", F_Destroy, 1);
    Function_Add("layer_sprite_change", Set<"layer_sprite_change", &Sprite::spriteIndex>, 2);
    // This one has its own body because it may move framePosition too, which a one-field setter
    // cannot do.
    Function_Add("layer_sprite_index", F_Index, 2);
    Function_Add("layer_sprite_speed", Set<"layer_sprite_speed", &Sprite::imageSpeed>, 2);
    Function_Add("layer_sprite_xscale", Set<"layer_sprite_xscale", &Sprite::xscale>, 2);
    Function_Add("layer_sprite_yscale", Set<"layer_sprite_yscale", &Sprite::yscale>, 2);
    Function_Add("layer_sprite_angle", Set<"layer_sprite_angle", &Sprite::angle>, 2);
    Function_Add("layer_sprite_blend", Set<"layer_sprite_blend", &Sprite::blend>, 2);
    Function_Add("layer_sprite_alpha", Set<"layer_sprite_alpha", &Sprite::alpha>, 2);
    Function_Add("layer_sprite_x", Set<"layer_sprite_x", &Sprite::x>, 2);
    Function_Add("layer_sprite_y", Set<"layer_sprite_y", &Sprite::y>, 2);
    // Without an element, the sprite and index getters answer -1, the scales 1 and the rest 0.
    Function_Add("layer_sprite_get_sprite", Get<"layer_sprite_get_sprite", &Sprite::spriteIndex, -1>, 1);
    Function_Add("layer_sprite_get_index", Get<"layer_sprite_get_index", &Sprite::imageIndex, -1>, 1);
    Function_Add("layer_sprite_get_speed", Get<"layer_sprite_get_speed", &Sprite::imageSpeed, 0>, 1);
    Function_Add("layer_sprite_get_xscale", Get<"layer_sprite_get_xscale", &Sprite::xscale, 1>, 1);
    Function_Add("layer_sprite_get_yscale", Get<"layer_sprite_get_yscale", &Sprite::yscale, 1>, 1);
    Function_Add("layer_sprite_get_angle", Get<"layer_sprite_get_angle", &Sprite::angle, 0>, 1);
    Function_Add("layer_sprite_get_blend", Get<"layer_sprite_get_blend", &Sprite::blend, 0>, 1);
    Function_Add("layer_sprite_get_alpha", Get<"layer_sprite_get_alpha", &Sprite::alpha, 0>, 1);
    Function_Add("layer_sprite_get_x", Get<"layer_sprite_get_x", &Sprite::x, 0>, 1);
    Function_Add("layer_sprite_get_y", Get<"layer_sprite_get_y", &Sprite::y, 0>, 1);
}
