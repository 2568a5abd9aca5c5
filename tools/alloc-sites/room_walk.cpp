/*
 * Compares the current room's linked lists with the id maps and stored counts that describe the
 * same objects. One pass follows the active instances and a second follows the layers, with each
 * layer's elements walked inside it. A mismatch goes to SitesScenario_Problem and the walk
 * continues, so one call can report several. Nothing is written to the room.
 */
#include "room_walk.h"

#include "sites_scenario.h"

#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_start.h"

void RoomWalk_Current(bool roomWanted) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) {
        if (roomWanted) SitesScenario_Problem("the game runs without a room");
        return;
    }
    int32_t instances = 0;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext) {
        ++instances;
        // Compared by pointer, so another instance filed under the same id is reported too.
        if (InstanceMap_Find(instance->id) != instance)
            SitesScenario_Problem("instance %d of the room is not the instance map's", instance->id);
        if (instance->object_index < 0 || instance->object_index >= Object_Count())
            SitesScenario_Problem("instance %d is of object %d, which does not exist", instance->id,
                                  instance->object_index);
    }
    // The counter is kept apart from the list, so an instance linked but not counted, or the
    // reverse, shows up here.
    if (instances != room->active.count)
        SitesScenario_Problem("the room holds %d active instances and counts %d", instances, room->active.count);
    int32_t layers = 0;
    for (CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next) {
        ++layers;
        const auto* filed = room->layers.layerMap.Find(layer->id);
        // Find yields an entry, not the layer itself, hence the null test before its value is
        // read.
        if (filed == nullptr || filed->value != layer)
            SitesScenario_Problem("layer %d is not in the room's layer map", layer->id);
        int32_t elements = 0;
        for (CLayerElement* element = layer->elementHead; element != nullptr; element = element->next) {
            ++elements;
            if (element->layer != layer)
                SitesScenario_Problem("element %d of layer %d names another layer", element->id, layer->id);
            const auto* found = room->layers.elementMap.Find(element->id);
            if (found == nullptr || found->value != element)
                SitesScenario_Problem("element %d of layer %d is not in the room's element map", element->id,
                                      layer->id);
            // The cast below is valid for this kind alone; the checks above apply to elements of
            // every kind.
            if (element->kind != LAYER_ELEMENT_INSTANCE) continue;
            const CInstance* bound = static_cast<const CInstanceLayerElement*>(element)->instance;
            // An element with no instance bound is accepted.
            if (bound != nullptr && InstanceMap_Find(bound->id) != bound)
                SitesScenario_Problem("element %d of layer %d is bound to an instance that is gone", element->id,
                                      layer->id);
        }
        if (elements != layer->elementCount)
            SitesScenario_Problem("layer %d holds %d elements and counts %d", layer->id, elements,
                                  layer->elementCount);
    }
    if (layers != room->layers.count)
        SitesScenario_Problem("the room holds %d layers and counts %d", layers, room->layers.count);
}
