/*
 * Gives scripts calls to create, find, change and destroy background elements in the room that
 * LayerArgs_Room answers. The plain setters and getters are instances of the shared templates with
 * Settings as their finder; creation, lookup on a layer and the image index have bodies of their
 * own. Converting a struct argument can run script code, so layers and settings are looked up
 * again after such a conversion and not kept across it.
 */
#include "room/builtins/layer_background_builtins.h"

#include "base/numbers/math_util.h"
#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite_table.h"

#include <memory>
#include <strings.h>

namespace {

using Data = CBackgroundElementData;

// The kind test inside LayerArgs_Element is what makes the downcast valid. An element whose
// settings are null counts as missing, so Settings and the templates built on it do not meet a
// half-built one.
CBackgroundLayerElement* Background(CRoom* room, const RValue* args) {
    auto* element = static_cast<CBackgroundLayerElement*>(LayerArgs_Element(room, args, 0, LAYER_ELEMENT_BACKGROUND));
    return element && element->settings ? element : nullptr;
}

Data* Settings(CRoom* room, const RValue* args) {
    CBackgroundLayerElement* element = Background(room, args);
    return element ? element->settings.get() : nullptr;
}

void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_background_create", argc, 2)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    // Tested before the sprite is converted, so a missing layer raises the error without running
    // script code for the sprite argument.
    if (!LayerArgs_Layer(room, target, 0)) {
        Code_RaiseError("layer_background_create() - could not find specified layer in current room");
        return;
    }
    const int32_t spriteIndex = Arg_GetInt32(args, 1);
    // Found again: converting a struct argument runs script code, which may destroy the layer.
    CLayer* layer = LayerArgs_Layer(room, target, 0);
    // A layer lost during the conversion ends the call with -1 and no error.
    if (!layer) return;
    auto settings = std::make_unique<Data>();
    settings->spriteIndex = spriteIndex;
    settings->blend = 0xFFFFFFFF;
    // The settings move into the pooled element before it is handed to the manager, because
    // Background treats an element without settings as missing.
    CBackgroundLayerElement* element = Layer_Pools().backgrounds.Take();
    element->settings = std::move(settings);
    LayerArgs_Default(result, CLayerManager::AddNewElement(room, layer, element, room == Run_GetCurrentRoom()));
}

// Any element of the id goes, whatever its kind; so does an automatic layer it leaves empty.
void F_Destroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_background_destroy", argc, 1)) return;
    CRoom* room = LayerArgs_Room();
    const int32_t id = Arg_GetInt32(args, 0);
    // The outcome is not reported: the result stays -1 whether or not the id matched an element.
    CLayerManager::RemoveElement(room, id, true, false);
}

void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_background_exists", argc, 2)) return;
    LayerArgs_Default(result, 0);
    // The id first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t id = Arg_GetInt32(args, 1);
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), target, 0);
    if (!layer) return;
    // Searches this layer's own list and not the whole room, so an element on another layer
    // answers 0. The first matching id decides, and an element of another kind also answers 0.
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->id == id) return LayerArgs_Default(result, element->kind == LAYER_ELEMENT_BACKGROUND ? 1 : 0);
}

void F_GetId(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_background_get_id", argc, 1)) return;
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), args, 0);
    if (!layer || !layer->name) return;
    // The first element named like the layer decides, without regard to case. If it is of another
    // kind the answer is -1, even when a background of the same name follows it.
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (strcasecmp(element->name.c_str(), layer->name->c_str()) == 0)
            return LayerArgs_Default(result, element->kind == LAYER_ELEMENT_BACKGROUND ? element->id : -1);
}

void F_Index(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_background_index", argc, 2)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    if (!Settings(room, target)) return;
    // Read before the settings are taken: converting a struct runs script code, which may remove the
    // element and free its settings.
    const float value = Arg_GetFloat(args, 1);
    Data* settings = Settings(room, target);
    if (!settings) return;
    // The wrap uses the frame count of the sprite set now: with 4 frames, 5.5 is stored as 1.5. A
    // later layer_background_sprite call stores only the sprite and does not wrap this value
    // again.
    settings->imageIndex = Math_WrapFloat(value, static_cast<float>(Sprite_GetFrameCount(settings->spriteIndex)));
}

// The type of the field selects the LayerArgs_Store overload that converts the argument.
template <LayerBuiltinName Name, auto Field> constexpr auto Set = LayerArgs_Setter<Name, Settings, Field>;
template <LayerBuiltinName Name, auto Field, int NotFound>
constexpr auto Get = LayerArgs_Getter<Name, Settings, Field, NotFound>;

} // namespace

void LayerBackground_InitFunctions() {
    Function_Add("layer_background_get_id", F_GetId, 1);
    Function_Add("layer_background_exists", F_Exists, 2);
    Function_Add("layer_background_create", F_Create, 2);
    Function_Add("layer_background_destroy", F_Destroy, 1);
    Function_Add("layer_background_visible", Set<"layer_background_visible", &Data::visible>, 2);
    Function_Add("layer_background_htiled", Set<"layer_background_htiled", &Data::htiled>, 2);
    Function_Add("layer_background_vtiled", Set<"layer_background_vtiled", &Data::vtiled>, 2);
    Function_Add("layer_background_xscale", Set<"layer_background_xscale", &Data::xscale>, 2);
    Function_Add("layer_background_yscale", Set<"layer_background_yscale", &Data::yscale>, 2);
    Function_Add("layer_background_stretch", Set<"layer_background_stretch", &Data::stretch>, 2);
    Function_Add("layer_background_blend", Set<"layer_background_blend", &Data::blend>, 2);
    Function_Add("layer_background_alpha", Set<"layer_background_alpha", &Data::alpha>, 2);
    Function_Add("layer_background_index", F_Index, 2);
    Function_Add("layer_background_speed", Set<"layer_background_speed", &Data::imageSpeed>, 2);
    Function_Add("layer_background_sprite", Set<"layer_background_sprite", &Data::spriteIndex>, 2);
    // Same template arguments as the line above, so both names share one function, and a count
    // error under either one names layer_background_sprite.
    Function_Add("layer_background_change", Set<"layer_background_sprite", &Data::spriteIndex>, 2);
    // The last template argument is the answer for a missing background: 1 for visibility and the
    // scales, -1 for the sprite and image index, 0 for the rest. A script cannot tell these from
    // stored values of the same number.
    Function_Add("layer_background_get_visible", Get<"layer_background_get_visible", &Data::visible, 1>, 1);
    Function_Add("layer_background_get_sprite", Get<"layer_background_get_sprite", &Data::spriteIndex, -1>, 1);
    Function_Add("layer_background_get_htiled", Get<"layer_background_get_htiled", &Data::htiled, 0>, 1);
    Function_Add("layer_background_get_vtiled", Get<"layer_background_get_vtiled", &Data::vtiled, 0>, 1);
    Function_Add("layer_background_get_xscale", Get<"layer_background_get_xscale", &Data::xscale, 1>, 1);
    Function_Add("layer_background_get_yscale", Get<"layer_background_get_yscale", &Data::yscale, 1>, 1);
    Function_Add("layer_background_get_stretch", Get<"layer_background_get_stretch", &Data::stretch, 0>, 1);
    Function_Add("layer_background_get_blend", Get<"layer_background_get_blend", &Data::blend, 0>, 1);
    Function_Add("layer_background_get_alpha", Get<"layer_background_get_alpha", &Data::alpha, 0>, 1);
    Function_Add("layer_background_get_index", Get<"layer_background_get_index", &Data::imageIndex, -1>, 1);
    Function_Add("layer_background_get_speed", Get<"layer_background_get_speed", &Data::imageSpeed, 0>, 1);
}
