/*
 * Script functions for the tile elements on room layers: creating and removing them, testing for
 * them, and reading or changing their fields and source region. The bodies written out here set a
 * fallback result first and return early when a count, layer or tile is wrong. Those that write to
 * a layer or tile look it up twice, once to reject a bad target early and once after the arguments
 * are converted, since a conversion may run script code that removes it. Plain fields go through
 * the Set and Get templates, and LayerTile_InitFunctions registers everything.
 */
#include "room/builtins/layer_tile_builtins.h"

#include "base/console/console.h"
#include "room/builtins/builtin_results.h"
#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

namespace {

using Tile = CTileLayerElement;

// Answers null when the lookup finds no tile, which callers must test. Set and Get also take this
// function as their lookup.
Tile* Find(CRoom* room, const RValue* args) {
    return static_cast<Tile*>(LayerArgs_Element(room, args, 0, LAYER_ELEMENT_TILE));
}

// The arguments are layer, x, y, sprite, then left, top, width and height of the region.
void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_tile_create", argc, 8)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    if (!LayerArgs_Layer(room, target, 0)) {
        DebugConsole().Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // The conversions run in the order 3, 1, 2, 4, 5, 6, 7. A script can notice this order when
    // struct arguments run code, so keep it when editing.
    const int32_t spriteIndex = Arg_GetInt32(args, 3);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const int32_t left = Arg_GetInt32(args, 4), top = Arg_GetInt32(args, 5), width = Arg_GetInt32(args, 6),
                  height = Arg_GetInt32(args, 7);
    // Found again: converting a struct argument runs script code, which may destroy the layer.
    CLayer* layer = LayerArgs_Layer(room, target, 0);
    // The layer went away during the conversions: the answer stays -1, and no tile has been taken
    // from the pool.
    if (!layer) return;
    Tile* tile = Layer_Pools().tiles.Take();
    tile->spriteIndex = spriteIndex;
    tile->x = x;
    tile->y = y;
    tile->left = left;
    tile->top = top;
    tile->width = width;
    tile->height = height;
    // Set here so that a new tile shows without a call to layer_tile_visible.
    tile->visible = 1;
    // Added last, so the manager receives a tile whose fields are already filled in.
    LayerArgs_Default(result, CLayerManager::AddNewElement(room, layer, tile, room == Run_GetCurrentRoom()));
}

// The answer is -1 whether or not an element was removed.
void F_Destroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_tile_destroy", argc, 1)) return;
    CRoom* room = LayerArgs_Room();
    CLayerManager::RemoveElement(room, Arg_GetInt32(args, 0), true, false);
}

// The fallback is 0 even for a wrong argument count, where layer_sprite_exists leaves -1.
void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, 0);
    if (argc != 1 && argc != 2) {
        Code_RaiseError("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoom* room = LayerArgs_Room();
    // This form searches by id alone and ignores the kind: the id of a sprite element answers 1
    // here, but 0 in the form that names its layer.
    if (argc == 1) {
        const int32_t id = Arg_GetInt32(args, 0);
        return LayerArgs_Default(result, CLayerManager::GetElementFromID(room, id) ? 1 : 0);
    }
    // The id first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t id = Arg_GetInt32(args, 1);
    // The room is asked for again, after both conversions, instead of reusing the one taken above.
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), target, 0);
    if (!layer) return;
    // Ids are compared before kinds, so an element of another kind with this id ends the walk with
    // 0.
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->id == id) return LayerArgs_Default(result, element->kind == LAYER_ELEMENT_TILE ? 1 : 0);
}

// The result is -1 on success as well; layer_tile_get_region reads the values back.
void F_Region(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_tile_region", argc, 5)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    if (!Find(room, target)) return;
    // Read before the tile is taken: converting a struct runs script code, which may remove the tile.
    const int32_t left = Arg_GetInt32(args, 1), top = Arg_GetInt32(args, 2), width = Arg_GetInt32(args, 3),
                  height = Arg_GetInt32(args, 4);
    // All four numbers are ready by now, so no script code runs between the writes and none can
    // see a half-changed region.
    Tile* tile = Find(room, target);
    if (!tile) return;
    tile->left = left;
    tile->top = top;
    tile->width = width;
    tile->height = height;
}

// Answers an array on success but the plain number -1 when the tile is missing, so a script has to
// tell the two apart.
void F_GetRegion(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_tile_get_region", argc, 1)) return;
    const Tile* tile = Find(LayerArgs_Room(), args);
    if (!tile) return;
    // The same order as arguments 1 to 4 of layer_tile_region, so the values can be passed
    // straight back.
    const double region[4] = {static_cast<double>(tile->left), static_cast<double>(tile->top),
                              static_cast<double>(tile->width), static_cast<double>(tile->height)};
    Room_SetNumberArray(result, region, 4);
}

// Any value other than 0 (NaN included) shows the tile.
void F_Visible(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    // The extra true selects the quoted form of the name in the count message, as it does in Set
    // and Get below.
    if (!LayerArgs_Count("layer_tile_visible", argc, 2, true)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    if (!Find(room, target)) return;
    // Compared as a float so that a fraction counts: 0.5 is not 0.0, so visible becomes 1.
    const bool visible = Arg_GetFloat(args, 1) != 0.0f;
    // Looked up again after the conversion; a tile that is gone by then is skipped without an
    // error.
    if (Tile* tile = Find(room, target)) tile->visible = visible ? 1 : 0;
}

// Every field bound through Set is stored as one converted value; the region and the visible flag
// need more than that and have their own bodies.
template <LayerBuiltinName Name, auto Field> constexpr auto Set = LayerArgs_Setter<Name, Find, Field, true>;
template <LayerBuiltinName Name, auto Field, int NotFound>
constexpr auto Get = LayerArgs_Getter<Name, Find, Field, NotFound, true>;

} // namespace

void LayerTile_InitFunctions() {
    // Registered with 2, though the body accepts one argument as well and does its own count
    // check.
    Function_Add("layer_tile_exists", F_Exists, 2);
    Function_Add("layer_tile_create", F_Create, 8);
    Function_Add("layer_tile_destroy", F_Destroy, 1);
    Function_Add("layer_tile_change", Set<"layer_tile_change", &Tile::spriteIndex>, 2);
    Function_Add("layer_tile_xscale", Set<"layer_tile_xscale", &Tile::xscale>, 2);
    Function_Add("layer_tile_yscale", Set<"layer_tile_yscale", &Tile::yscale>, 2);
    Function_Add("layer_tile_blend", Set<"layer_tile_blend", &Tile::blend>, 2);
    Function_Add("layer_tile_alpha", Set<"layer_tile_alpha", &Tile::alpha>, 2);
    Function_Add("layer_tile_x", Set<"layer_tile_x", &Tile::x>, 2);
    Function_Add("layer_tile_y", Set<"layer_tile_y", &Tile::y>, 2);
    Function_Add("layer_tile_region", F_Region, 5);
    // Not a Set row, because F_Visible reduces the value to 1 or 0 first. Reading needs no such
    // step, so the getter is an ordinary Get.
    Function_Add("layer_tile_visible", F_Visible, 2);
    Function_Add("layer_tile_get_sprite", Get<"layer_tile_get_sprite", &Tile::spriteIndex, -1>, 1);
    Function_Add("layer_tile_get_xscale", Get<"layer_tile_get_xscale", &Tile::xscale, 1>, 1);
    Function_Add("layer_tile_get_yscale", Get<"layer_tile_get_yscale", &Tile::yscale, 1>, 1);
    Function_Add("layer_tile_get_blend", Get<"layer_tile_get_blend", &Tile::blend, 0>, 1);
    Function_Add("layer_tile_get_alpha", Get<"layer_tile_get_alpha", &Tile::alpha, 0>, 1);
    Function_Add("layer_tile_get_x", Get<"layer_tile_get_x", &Tile::x, 0>, 1);
    Function_Add("layer_tile_get_y", Get<"layer_tile_get_y", &Tile::y, 0>, 1);
    Function_Add("layer_tile_get_region", F_GetRegion, 1);
    Function_Add("layer_tile_get_visible", Get<"layer_tile_get_visible", &Tile::visible, 0>, 1);
}
