#include "room/builtins/layer_instance_builtins.h"

#include "base/console/console.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "room/builtins/builtin_results.h"
#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

#include <vector>

namespace {

constexpr int32_t kFirstInstanceId = 100000;

void F_AddInstance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_add_instance", argc, 2)) return;
    // The id first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t id = Arg_GetInt32(args, 1);
    CRoom* room = LayerArgs_Room();
    CLayer* layer = LayerArgs_Layer(room, target, 0);
    if (!layer) {
        Code_RaiseError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    if (room == Run_GetCurrentRoom()) {
        CInstance* instance = CInstance::Find(id);
        if (!instance) {
            Code_RaiseError("layer_add_instance() - could not find specified instance");
            return;
        }
        // Taking the instance off an automatic layer it holds alone would destroy the layer it is to
        // join: it stays where it is.
        const bool alone = (instance->flags & INSTANCE_ON_LAYER) && instance->layerId == layer->id &&
                           layer->automatic && layer->elementCount == 1;
        if (alone) return;
        // hazards: no-script: an instance element: its removal runs no event; a layer it empties is bare.
        CLayerManager::RemoveInstance(room, instance);
        CLayerManager::AddInstanceToLayer(room, layer, instance);
        return;
    }
    // A room that is not running knows the instance by its id only.
    if (CInstanceLayerElement* old = CLayerManager::FindInstanceEntry(room, id); old && old->layer) {
        CLayer* owner = CLayerManager::GetLayerFromID(room, old->layer->id);
        if (owner == old->layer) {
            // hazards: no-script: an instance's element whose instance stays runs no event when removed.
            CLayerManager::RemoveElementFromLayer(room, owner, old, false);
            if (owner->automatic && owner->elementCount == 0 && owner != layer) {
                // hazards: no-script: the layer destroyed here holds no element, so no event runs.
                CLayerManager::DestroyLayer(room, owner->id);
            }
        } else if (owner) {
            DebugConsole().Output("Layer system integrity compromised, instance %d not on layer %d\n", id,
                                  owner->id);
        }
    }
    CInstanceLayerElement* element = Layer_Pools().instances.Take();
    element->instanceId = id;
    element->id = CLayerManager::TakeElementId(room);
    CLayerManager::InsertNewElement(room, layer, element, false);
}

void F_HasInstance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_ReplaceWithBool(result, false);
    if (!LayerArgs_Count("layer_has_instance", argc, 2)) return;
    // The id first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t id = Arg_GetInt32(args, 1);
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), target, 0);
    if (!layer) {
        DebugConsole().Output("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    if (id >= kFirstInstanceId) {
        const CInstance* instance = CInstance::Find(id);
        if (!instance) {
            DebugConsole().Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        RValue_ReplaceWithBool(result, (instance->flags & INSTANCE_ON_LAYER) && instance->layerId == layer->id);
        return;
    }
    for (const CLayerElement* element = layer->elementHead; element; element = element->next) {
        const CInstance* instance = LayerElement_BoundInstance(element);
        if (instance && (instance->object_index == id || Object_IsChildOf(instance->object, id)))
            return RValue_ReplaceWithBool(result, true);
    }
}

// The ids are taken first: a Destroy event may remove other elements of the layer.
void F_DestroyInstances(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (argc != 1) {
        Code_RaiseError("layer_destroy_instances() - takes one argument");
        return;
    }
    CRoom* room = LayerArgs_Room();
    if (!room) return;
    CLayer* layer = LayerArgs_Layer(room, args, 0);
    if (!layer) {
        DebugConsole().Output("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    const int32_t layerId = layer->id;
    std::vector<int32_t> ids;
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->kind == LAYER_ELEMENT_INSTANCE) ids.push_back(element->id);
    for (int32_t id : ids) {
        const CLayerElement* element = CLayerManager::GetElementFromID(room, id);
        if (element && element->layer && element->layer->id == layerId)
            CLayerManager::RemoveElement(room, id, false, true);
    }
}

// Deactivation walks from the head, activation from the tail: each stops at the first instance that
// is already in the wanted state.
template <bool Deactivate>
void F_SetLayerActivation(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, 0);
    if (!LayerArgs_Count(Deactivate ? "instance_deactivate_layer" : "instance_activate_layer", argc, 1)) return;
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), args, 0);
    if (!layer) return;
    for (CLayerElement* element = Deactivate ? layer->elementHead : layer->elementTail; element;
         element = Deactivate ? element->next : element->previous) {
        CInstance* instance = LayerElement_BoundInstance(element);
        if (!instance) continue;
        if (((instance->flags & INSTANCE_DEACTIVATED) != 0) == Deactivate) break;
        if (!ActivationChangeList.AddOnce(instance)) return;
        instance->SetDeactivated(Deactivate);
    }
}

void F_GetInstance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -4);
    if (!LayerArgs_Count("layer_instance_get_instance", argc, 1)) return;
    CRoom* room = LayerArgs_Room();
    const auto* element =
        static_cast<const CInstanceLayerElement*>(LayerArgs_Element(room, args, 0, LAYER_ELEMENT_INSTANCE));
    if (element) Room_SetInstanceRef(result, element->instanceId);
}

} // namespace

void LayerInstance_InitFunctions() {
    Function_Add("layer_destroy_instances", F_DestroyInstances, 1);
    Function_Add("layer_add_instance", F_AddInstance, 2);
    Function_Add("layer_has_instance", F_HasInstance, 2);
    Function_Add("instance_activate_layer", F_SetLayerActivation<false>, 1);
    Function_Add("instance_deactivate_layer", F_SetLayerActivation<true>, 1);
    Function_Add("layer_instance_get_instance", F_GetInstance, 1);
}
