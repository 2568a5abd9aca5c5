#include "room/builtins/layer_general_builtins.h"

#include "base/console/console.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/pending_lists.h"
#include "room/builtins/builtin_results.h"
#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

#include <cstdio>
#include <vector>

namespace {

CLayer* Find(CRoom* room, const RValue* args) {
    return LayerArgs_Layer(room, args, 0);
}

// The layer of argument 0 after the count test; null (the result at its default) when the built-in
// does nothing more.
CLayer* CountedLayer(RValue* result, const char* name, int32_t argc, const RValue* args, int32_t expected,
                     double fallback) {
    LayerArgs_Default(result, fallback);
    if (!LayerArgs_Count(name, argc, expected)) return nullptr;
    return Find(LayerArgs_Room(), args);
}

void SetIds(RValue* result, const std::vector<double>& ids) {
    Room_SetNumberArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

void F_GetId(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_get_id", argc, 1)) return;
    CRoom* room = LayerArgs_Room();
    if (const CLayer* layer = CLayerManager::GetLayerFromName(room, Arg_GetString(args, 0)))
        LayerArgs_Default(result, layer->id);
}

void F_GetIdAtDepth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const std::vector<double> none{-1};
    CRoom* room = LayerArgs_Room();
    if (!room) return SetIds(result, none);
    if (argc != 1) {
        Code_RaiseError("layer_get_id_at_depth() - takes a single argument");
        return SetIds(result, none);
    }
    const int32_t depth = Arg_GetInt32(args, 0);
    std::vector<double> ids;
    for (const CLayer* layer = room->layers.head; layer; layer = layer->next)
        if (layer->depth == depth && !layer->automatic) ids.push_back(layer->id);
    SetIds(result, ids.empty() ? none : ids);
}

void F_GetDepth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_get_depth", argc, 1)) return;
    if (const CLayer* layer = Find(LayerArgs_Room(), args))
        LayerArgs_Default(result, layer->depth);
    else
        DebugConsole().Output("layer_get_depth() - layer not found in current room\n");
}

void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc < 1) {
        Code_RaiseError("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = Arg_GetInt32(args, 0);
    const char* name = argc >= 2 ? Arg_GetString(args, 1) : nullptr;
    // A name whose text form the heap refused makes no layer under the empty name in its place.
    if (name && Arg_StringRefused(args, 1, name)) return;
    CLayer* layer = CLayerManager::AddLayer(LayerArgs_Room(), depth, name);
    if (!name) {
        char generated[16];
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", static_cast<unsigned>(layer->id));
        layer->SetName(generated);
    }
    LayerArgs_Default(result, layer->id);
}

void F_Destroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    CRoom* room = LayerArgs_Room();
    if (const CLayer* layer = CountedLayer(result, "layer_destroy", argc, args, 1, -1))
        CLayerManager::DestroyLayer(room, layer->id);
    else if (argc == 1)
        DebugConsole().Output("layer_destroy() - layer not found in current room\n");
}

void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (CountedLayer(result, "layer_exists", argc, args, 1, 0)) LayerArgs_Default(result, 1);
}

void F_SetVisible(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (CLayer* layer = CountedLayer(result, "layer_set_visible", argc, args, 2, -1))
        layer->visible = Arg_GetBool(args, 1);
    else if (argc == 2)
        DebugConsole().Output("layer_set_visible() - could not find specified layer in current room\n");
}

void F_GetVisible(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (const CLayer* layer = CountedLayer(result, "layer_get_visible", argc, args, 1, 0))
        LayerArgs_Default(result, layer->visible ? 1 : 0);
    else if (argc == 1)
        DebugConsole().Output("layer_get_visible() - could not find specified layer in current room\n");
}

template <bool Begin> void F_Script(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    CLayer* layer = CountedLayer(result, Begin ? "layer_script_begin" : "layer_script_end", argc, args, 2, -1);
    if (!layer) return;
    if (Begin)
        layer->SetBeginScript(&args[1]);
    else
        layer->SetEndScript(&args[1]);
    Layer_EnsureScriptInstance(layer);
}

template <bool Begin> void F_GetScript(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const CLayer* layer =
        CountedLayer(result, Begin ? "layer_get_script_begin" : "layer_get_script_end", argc, args, 1, -1);
    if (layer) RValue_Copy(result, Begin ? &layer->beginScript : &layer->endScript);
}

// No count test: any count is taken, but a call without an argument has nothing to read.
void F_SetTargetRoom(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc >= 1) Layer_TargetRoom = Arg_GetInt32(args, 0);
}

void F_GetTargetRoom(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    LayerArgs_Default(result, Layer_TargetRoom);
}

void F_ResetTargetRoom(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Layer_TargetRoom = -1;
}

void F_GetAll(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue*) {
    LayerArgs_Default(result, -1);
    if (argc != 0) {
        Code_RaiseError("layer_get_all() - doesn't take any arguments");
        return;
    }
    const CRoom* room = LayerArgs_Room();
    if (!room) return;
    std::vector<double> ids;
    for (const CLayer* layer = room->layers.head; layer; layer = layer->next)
        if (!layer->automatic) ids.push_back(layer->id);
    SetIds(result, ids);
}

void F_GetAllElements(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc != 1) {
        Code_RaiseError("layer_get_all_elements() - takes one argument");
        return;
    }
    CRoom* room = LayerArgs_Room();
    if (!room) return;
    const CLayer* layer = Find(room, args);
    if (!layer) {
        DebugConsole().Output("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    for (const CLayerElement* element = layer->elementHead; element; element = element->next) {
        const CInstance* instance = LayerElement_BoundInstance(element);
        if (instance && (instance->flags & (INSTANCE_DEAD | INSTANCE_MARKED))) continue;
        ids.push_back(element->id);
    }
    SetIds(result, ids);
}

void F_GetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc != 1) {
        Code_RaiseError("layer_get_name() - takes a layer name or ID");
        return;
    }
    CRoom* room = LayerArgs_Room();
    if (!room) return;
    const CLayer* layer = Find(room, args);
    if (!layer) {
        DebugConsole().Output("layer_get_name() - can't find specified layer\n");
        return;
    }
    RValue_SetString(result, layer->name ? layer->name->c_str() : "");
}

void F_Depth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc != 2) {
        Code_RaiseError("layer_depth() - wrong number of parameters");
        return;
    }
    // The depth first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t depth = Arg_GetInt32(args, 1);
    CRoom* room = LayerArgs_Room();
    if (!room) return;
    CLayer* layer = Find(room, target);
    if (!layer) {
        DebugConsole().Output("layer_depth() - can't find specified layer\n");
        return;
    }
    if (depth == layer->depth) return;
    // The depth list has room for the layer's instances before the layer moves.
    int32_t bound = 0;
    for (CLayerElement* element = layer->elementHead; element; element = element->next)
        bound += LayerElement_BoundInstance(element) != nullptr ? 1 : 0;
    if (!DepthChangedList.Reserve(bound)) return;
    CLayerManager::MoveLayerToDepth(room, layer, depth, false);
    // The flush finds these instances already at their layer's depth: they stay on it.
    for (CLayerElement* element = layer->elementHead; element; element = element->next) {
        if (CInstance* instance = LayerElement_BoundInstance(element)) {
            instance->depth = static_cast<float>(depth);
            (void)DepthChangedList.AddOnce(instance); // room reserved above
        }
    }
}

// The element of argument 0 after the no-room and not-found lines of the element built-ins.
CLayerElement* ReportedElement(const char* name, const RValue* args) {
    CRoom* room = LayerArgs_Room();
    const int32_t id = Arg_GetInt32(args, 0);
    if (!room) {
        DebugConsole().Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElement* element = CLayerManager::GetElementFromID(room, id);
    if (!element) DebugConsole().Output("%s() - can't find specified element\n", name);
    return element;
}

void F_GetElementLayer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc != 1) {
        Code_RaiseError("layer_get_element_layer() - takes a single parameter");
        return;
    }
    const CLayerElement* element = ReportedElement("layer_get_element_layer", args);
    if (!element) return;
    if (!element->layer) {
        DebugConsole().Output("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    LayerArgs_Default(result, element->layer->id);
}

void F_GetElementType(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc != 1) {
        Code_RaiseError("layer_get_element_type() - takes a single parameter");
        return;
    }
    if (const CLayerElement* element = ReportedElement("layer_get_element_type", args))
        LayerArgs_Default(result, element->kind);
}

void F_ElementMove(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc != 2) {
        Code_RaiseError("layer_element_move() - takes two parameters");
        return;
    }
    // Both ids first: converting them may run script code that removes the element or the layer.
    const RValue elementId[1] = {LayerArgs_Target(args)};
    const int32_t layerId = Arg_GetInt32(args, 1);
    CLayerElement* element = ReportedElement("layer_element_move", elementId);
    if (!element) return;
    CRoom* room = LayerArgs_Room();
    CLayer* target = CLayerManager::GetLayerFromID(room, layerId);
    if (!target) {
        DebugConsole().Output("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayer* from = element->layer;
    if (from == target) return;
    if (from) {
        LayerElements_Unlink(from, element);
        --from->elementCount;
    }
    CInstance* instance = LayerElement_BoundInstance(element);
    if (instance) {
        instance->layerId = target->id;
        instance->flags |= INSTANCE_ON_LAYER;
    }
    // The element keeps its id: InsertElement enters the same record again in the room's maps, which
    // hold it under its ids already, so a refused entry leaves them as they were.
    (void)CLayerManager::InsertElement(room, target, element, false);
    if (instance) CLayerManager::UpdateInstanceElementOrder(room, instance);
}

template <LayerBuiltinName Name, auto F> constexpr auto Set = LayerArgs_Setter<Name, Find, F>;
template <LayerBuiltinName Name, auto F, int NotFound>
constexpr auto Get = LayerArgs_Getter<Name, Find, F, NotFound, false, NotFound>;

} // namespace

void LayerGeneral_InitFunctions() {
    Function_Add("layer_get_id", F_GetId, 1);
    Function_Add("layer_get_id_at_depth", F_GetIdAtDepth, 1);
    Function_Add("layer_get_depth", F_GetDepth, 1);
    Function_Add("layer_create", F_Create, 2);
    Function_Add("layer_destroy", F_Destroy, 1);
    Function_Add("layer_set_visible", F_SetVisible, 2);
    Function_Add("layer_get_visible", F_GetVisible, 1);
    Function_Add("layer_exists", F_Exists, 1);
    Function_Add("layer_x", Set<"layer_x", &CLayer::xOffset>, 2);
    Function_Add("layer_y", Set<"layer_y", &CLayer::yOffset>, 2);
    Function_Add("layer_get_x", Get<"layer_get_x", &CLayer::xOffset, 0>, 1);
    Function_Add("layer_get_y", Get<"layer_get_y", &CLayer::yOffset, 0>, 1);
    Function_Add("layer_hspeed", Set<"layer_hspeed", &CLayer::hspeed>, 2);
    Function_Add("layer_vspeed", Set<"layer_vspeed", &CLayer::vspeed>, 2);
    Function_Add("layer_get_hspeed", Get<"layer_get_hspeed", &CLayer::hspeed, 0>, 1);
    Function_Add("layer_get_vspeed", Get<"layer_get_vspeed", &CLayer::vspeed, 0>, 1);
    Function_Add("layer_script_begin", F_Script<true>, 2);
    Function_Add("layer_script_end", F_Script<false>, 2);
    Function_Add("layer_shader", Set<"layer_shader", &CLayer::shader>, 2);
    Function_Add("layer_get_script_begin", F_GetScript<true>, 1);
    Function_Add("layer_get_script_end", F_GetScript<false>, 1);
    Function_Add("layer_get_shader", Get<"layer_get_shader", &CLayer::shader, -1>, 1);
    Function_Add("layer_set_target_room", F_SetTargetRoom, 1);
    Function_Add("layer_get_target_room", F_GetTargetRoom, 0);
    Function_Add("layer_reset_target_room", F_ResetTargetRoom, 0);
    Function_Add("layer_get_all", F_GetAll, 0);
    Function_Add("layer_get_all_elements", F_GetAllElements, 1);
    Function_Add("layer_get_name", F_GetName, 1);
    Function_Add("layer_depth", F_Depth, 2);
    Function_Add("layer_get_element_layer", F_GetElementLayer, 1);
    Function_Add("layer_get_element_type", F_GetElementType, 1);
    Function_Add("layer_element_move", F_ElementMove, 2);
}
