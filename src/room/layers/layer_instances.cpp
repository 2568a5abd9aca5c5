// Placing instances on layers: at room start, on creation, after depth and activation changes.
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {

bool LayersEnabled() {
    return g_LoadedGame.newerLayout;
}

// Steps 2 to 4 of placing: the layer of the instance's layer id, else the automatic layer of its
// depth (made after the layers of that depth when missing). New records come from the stock when one
// is given.
void Place(CRoom* room, CInstance* instance, CRoomStartStock* stock = nullptr) {
    CLayer* layer =
        instance->layerId != -1 ? CLayerManager::GetLayerFromID(room, instance->layerId) : nullptr;
    if (!layer) {
        const int32_t depth = Double_ToInt32(instance->depth);
        for (CLayer* other = room->layers.head; other && other->depth <= depth; other = other->next) {
            if (other->depth == depth && other->automatic) {
                layer = other;
                break;
            }
        }
        if (!layer) layer = CLayerManager::AddAutomaticLayer(room, depth, stock);
    }
    CLayerManager::AddInstanceToLayer(room, layer, instance, stock);
}

bool HasAutomaticLayer(const CRoom* room, int32_t depth) {
    for (const CLayer* layer = room->layers.head; layer && layer->depth <= depth; layer = layer->next)
        if (layer->depth == depth && layer->automatic) return true;
    return false;
}

} // namespace

CRoomStartStock::~CRoomStartStock() {
    for (CLayer* layer : layers)
        CLayerManager::FreeLayer(layer);
    for (CInstanceLayerElement* element : instanceElements)
        Layer_ReturnElement(element);
}

CLayer* CRoomStartStock::TakeLayer() {
    if (layers.empty()) return Layer_Pools().layers.Take();
    CLayer* layer = layers.back();
    layers.pop_back();
    return layer;
}

CInstanceLayerElement* CRoomStartStock::TakeInstanceElement() {
    if (instanceElements.empty()) return Layer_Pools().instances.Take();
    CInstanceLayerElement* element = instanceElements.back();
    instanceElements.pop_back();
    return element;
}

void CLayerManager::PrepareRoomInstances(CRoom* room, CRoomStartStock& stock) {
    if (!LayersEnabled() || !room) return;
    int32_t elements = 0, instanceElements = 0;
    for (const CLayer* layer = room->layers.head; layer; layer = layer->next) {
        for (const CLayerElement* element = layer->elementHead; element; element = element->next) {
            ++elements;
            if (element->kind == LAYER_ELEMENT_INSTANCE) ++instanceElements;
        }
    }
    // The instances not on a layer: each may need an element and an automatic layer of its depth
    // (one per depth that has none).
    int32_t instances = 0, newElements = 0;
    std::vector<int32_t> depths;
    for (CRoomInstanceList* list : {&room->active, &room->deactivated}) {
        for (CInstance* instance = list->head; instance; instance = instance->roomNext) {
            ++instances;
            if (instance->flags & INSTANCE_ON_LAYER) continue;
            if (!FindInstanceEntry(room, instance->id)) ++newElements;
            const int32_t depth = Double_ToInt32(instance->depth);
            if (!GetLayerFromID(room, instance->layerId) && !HasAutomaticLayer(room, depth))
                depths.push_back(depth);
        }
    }
    std::sort(depths.begin(), depths.end());
    const auto newLayers = static_cast<int32_t>(std::unique(depths.begin(), depths.end()) - depths.begin());
    if (!room->layers.Reserve(newLayers, newElements, newElements + instanceElements)) throw std::bad_alloc();
    stock.elementIds.reserve(static_cast<size_t>(elements));
    stock.unplaced.reserve(static_cast<size_t>(instances));
    stock.layers.reserve(static_cast<size_t>(newLayers));
    stock.instanceElements.reserve(static_cast<size_t>(newElements));
    while (static_cast<int32_t>(stock.layers.size()) < newLayers)
        stock.layers.push_back(Layer_Pools().layers.Take());
    while (static_cast<int32_t>(stock.instanceElements.size()) < newElements)
        stock.instanceElements.push_back(Layer_Pools().instances.Take());
}

void CLayerManager::AddRoomInstances(CRoom* room, CRoomStartStock* stock) {
    if (!LayersEnabled() || !room) return;
    // By id: a sequence's create event runs while its element is made ready, and its script may remove
    // elements and destroy layers (their records go back to the pools).
    // With a stock, the lists take over its storage, sized ahead.
    std::vector<int32_t> ids;
    if (stock) ids = std::move(stock->elementIds);
    ids.clear();
    for (const CLayer* layer = room->layers.head; layer; layer = layer->next)
        for (const CLayerElement* element = layer->elementHead; element; element = element->next)
            ids.push_back(element->id);
    for (int32_t id : ids) {
        CLayer* layer = nullptr;
        if (CLayerElement* element = GetElementFromID(room, id, &layer))
            BuildElementRuntimeData(room, layer, element);
    }
    std::vector<CInstance*> unplaced;
    if (stock) unplaced = std::move(stock->unplaced);
    unplaced.clear();
    InstanceIdMap_ForEach([&](CInstance* instance) {
        if (!(instance->flags & INSTANCE_ON_LAYER)) unplaced.push_back(instance);
    });
    for (CInstance* instance : unplaced)
        if (!(instance->flags & INSTANCE_ON_LAYER)) Place(room, instance, stock);
    for (CLayer* layer = room->layers.head; layer; layer = layer->next) {
        for (CLayerElement* element = layer->elementTail; element;) {
            CLayerElement* previous = element->previous;
            const CInstance* instance = LayerElement_BoundInstance(element);
            if (instance && (instance->flags & INSTANCE_DEACTIVATED) && element != layer->elementTail) {
                LayerElements_Unlink(layer, element);
                LayerElements_Append(layer, element);
            }
            element = previous;
        }
    }
}

void CLayerManager::AddInstance(CRoom* room, CInstance* instance) {
    if (!LayersEnabled() || !room || !instance || (instance->flags & INSTANCE_ON_LAYER)) return;
    Place(room, instance);
}

void CLayerManager::UpdateInstanceDepth(CRoom* room, CInstance* instance) {
    if (!room || !instance || !(instance->flags & INSTANCE_ON_LAYER)) return;
    CLayer* layer = GetLayerFromID(room, instance->layerId);
    if (!layer) return;
    const int32_t depth = Double_ToInt32(instance->depth);
    if (depth == layer->depth) return;
    if (layer->automatic && layer->elementCount == 1 &&
        std::fabs(static_cast<double>(instance->depth) - static_cast<double>(layer->depth)) < 20.0) {
        if (LayerElement_BoundInstance(layer->elementHead) == instance)
            MoveLayerToDepth(room, layer, depth, true);
        return;
    }
    // The automatic layer of the new depth is made before the instance leaves its layer: a refusal
    // leaves it where it was, not on no layer at all. The element and the map entries the removal frees
    // are those the placing takes again, so nothing after the removal asks memory.
    if (LayersEnabled() && !HasAutomaticLayer(room, depth)) (void)AddAutomaticLayer(room, depth);
    RemoveInstanceFromLayer(room, layer, instance);
    instance->layerId = -1;
    AddInstance(room, instance);
}

void CLayerManager::UpdateInstanceElementOrder(CRoom* room, CInstance* instance) {
    if (!LayersEnabled() || !room || !instance || !(instance->flags & INSTANCE_ON_LAYER)) return;
    CLayer* layer = GetLayerFromID(room, instance->layerId);
    CInstanceLayerElement* element = FindInstanceEntry(room, instance->id);
    if (!layer || !element || !element->layer) return;
    // The element sits on its own layer (normally the instance's).
    CLayer* holder = element->layer;
    LayerElements_Unlink(holder, element);
    if (instance->flags & INSTANCE_DEACTIVATED)
        LayerElements_Append(holder, element);
    else
        LayerElements_PushHead(holder, element);
}
