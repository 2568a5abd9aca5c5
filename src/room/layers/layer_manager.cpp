// The layer manager's operations on layers and elements: ids, insertion, run-time state, lookups,
// adding, removing, destroying, moving and emptying.
#include "room/layers/layer_manager.h"

#include "base/console/console.h"
#include "gfx/particle/particle_layers.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_pool.h"
#include "room/layers/tilemap.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/script_instances.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <strings.h>
#include <vector>

CIdCounter Layer_LayerIds(1);
int32_t Layer_HighestDataLayerID = 0;
CIdCounter Layer_ElementIds(0);
int32_t Layer_TargetRoom = -1;

namespace {

LayerElementHooks s_hooks;

bool IsActiveInstanceElement(const CLayerElement* element) {
    const CInstance* instance = LayerElement_BoundInstance(element);
    return instance && !(instance->flags & INSTANCE_DEACTIVATED);
}

void ForgetCached(RoomLayers& layers, const CLayerElement* element) {
    if (layers.cachedElement == element) layers.cachedElement = nullptr;
}

// Unbinds the instance of an instance element, if any: it is no longer on a layer.
void Unbind(CInstance* instance) {
    if (!instance) return;
    instance->flags &= ~INSTANCE_ON_LAYER;
    instance->layerId = -1;
}

void ReturnBlocks(CTileBlockLayerElement* element) {
    while (CTileBlock* block = element->blockHead) {
        element->blockHead = block->next;
        Layer_Pools().tileBlocks.Return(block);
    }
    element->blockTail = nullptr;
    element->blockCount = 0;
}

void BuildTileBlocks(CTileBlockLayerElement* element) {
    const RoomTileDefinitions* stored = element->storedTiles.get();
    const int32_t count = stored ? static_cast<int32_t>(stored->size()) : 0;
    element->tileCount = count;
    CTileBlock* block = nullptr;
    for (int32_t j = 0; j < count; ++j) {
        if (j % kTileBlockSlots == 0) {
            block = Layer_Pools().tileBlocks.Take();
            block->previous = element->blockTail;
            (element->blockTail ? element->blockTail->next : element->blockHead) = block;
            element->blockTail = block;
            ++element->blockCount;
        }
        const RoomTileDefinition& d = (*stored)[static_cast<size_t>(j)];
        CLegacyTile& tile = block->tiles[j % kTileBlockSlots];
        tile.x = static_cast<float>(d.x);
        tile.y = static_cast<float>(d.y);
        tile.index = d.background;
        tile.left = d.left;
        tile.top = d.top;
        tile.width = d.width;
        tile.height = d.height;
        tile.depth = static_cast<float>(d.depth);
        tile.id = d.id;
        tile.xscale = d.xscale;
        tile.yscale = d.yscale;
        tile.blend = d.colour & 0xFFFFFF;
        tile.alpha = static_cast<float>(d.colour >> 24) / 255.0f;
        tile.visible = 1;
        ++block->used;
    }
    element->runtimeReady = true;
}

// Binds an instance element to its instance (taking over the element that holds the instance on
// another layer); false when the instance is missing. The room's instance map names the element before
// anything is bound: an element bound without that entry could not be found to be taken off when its
// instance goes. A map that cannot take it (memory refused) leaves everything as it was and raises
// (std::bad_alloc, or the error a game raises for refused memory).
bool BindInstanceElement(CRoom* room, CLayer* layer, CInstanceLayerElement* element) {
    CInstance* instance = element->instanceId >= 0 ? InstanceMap_Find(element->instanceId) : nullptr;
    if (!instance) return false;
    const auto* entry = room->layers.instanceMap.Find(instance->id);
    if ((!entry || entry->value != element) && !room->layers.instanceMap.Insert(instance->id, element))
        throw std::bad_alloc();
    if ((instance->flags & INSTANCE_ON_LAYER) && instance->layerId != -1) {
        if (CLayer* holder = CLayerManager::GetLayerFromID(room, instance->layerId)) {
            for (CLayerElement* other = holder->elementHead; other; other = other->next) {
                if (other == element || LayerElement_BoundInstance(other) != instance) continue;
                LayerElements_Unlink(holder, other);
                --holder->elementCount;
                room->layers.elementMap.Remove(other->id);
                ForgetCached(room->layers, other);
                Layer_ReturnElement(other);
                break;
            }
        }
    }
    element->instance = instance;
    instance->flags |= INSTANCE_ON_LAYER;
    instance->layerId = layer->id;
    return true;
}

// Lists the element with the room and gives it its instance; false (nothing kept) when the instance is
// not made. The room's list takes the id first, so that the instance is the last thing made and a
// refusal at either step keeps neither.
bool MakeSequenceInstance(CRoom* room, CSequenceLayerElement* element) {
    room->AddSequenceElementId(element->id);
    int32_t index = -1;
    try {
        index = s_hooks.newSequenceInstance ? s_hooks.newSequenceInstance(element) : -1;
    } catch (...) {
        room->RemoveSequenceElementId(element->id);
        throw;
    }
    if (index < 0) {
        room->RemoveSequenceElementId(element->id);
        DebugConsole().Output("Couldn't create new sequence instance for layer element\n");
        return false;
    }
    element->instanceIndex = index;
    // Ready before the create method runs: the method may destroy the element, whose removal then ends
    // its instance and returns the record to its pool, not to be touched again.
    element->runtimeReady = true;
    return true;
}

// Makes the run-time state (see BuildElementRuntimeData) and marks the element ready; false when it
// stays not ready. A sequence element's create method is left to StartElement.
bool MakeElementRuntimeData(CRoom* room, CLayer* layer, CLayerElement* element) {
    switch (element->kind) {
    case LAYER_ELEMENT_INSTANCE:
        if (!BindInstanceElement(room, layer, static_cast<CInstanceLayerElement*>(element))) return false;
        break;
    case LAYER_ELEMENT_TILE_BLOCK:
        BuildTileBlocks(static_cast<CTileBlockLayerElement*>(element));
        break;
    case LAYER_ELEMENT_PARTICLE: {
        auto* particle = static_cast<CParticleLayerElement*>(element);
        if (particle->assetIndex != -1 && particle->systemId == -1 && s_hooks.createParticleSystem)
            s_hooks.createParticleSystem(particle);
        break;
    }
    case LAYER_ELEMENT_SEQUENCE:
        return MakeSequenceInstance(room, static_cast<CSequenceLayerElement*>(element)); // marks it ready
    case LAYER_ELEMENT_BACKGROUND:
    case LAYER_ELEMENT_SPRITE:
    case LAYER_ELEMENT_TILEMAP:
    case LAYER_ELEMENT_TILE:
        break;
    default:
        return false;
    }
    element->runtimeReady = true;
    return true;
}

// What a ready element starts with: a sequence element's create method (which may destroy it).
void StartElement(CLayerElement* element) {
    if (element->kind == LAYER_ELEMENT_SEQUENCE && s_hooks.performSequenceEvent)
        s_hooks.performSequenceEvent(static_cast<CSequenceLayerElement*>(element)->instanceIndex, 0);
}

// The next id of the counter, above every id of the game data, passing over ids that layers of the
// room hold.
int32_t NextLayerId(CRoom* room) {
    Layer_LayerIds.PassOver(Layer_HighestDataLayerID);
    return Layer_LayerIds.Take([room](int32_t id) { return room && room->layers.layerMap.Find(id); });
}

// A new layer, whole or not at all: named, and entered in the room's id map before it joins the room's
// list (a listed layer its id cannot find would outlive its instances' elements). Memory refused on the
// way returns it to its pool and raises (std::bad_alloc, or the error a game raises for refused memory).
// Its record is the one given, else one from the pool.
CLayer* NewLayer(CRoom* room, int32_t depth, bool automatic, const char* name, CLayer* record = nullptr) {
    CLayer* layer = record ? record : Layer_Pools().layers.Take();
    try {
        layer->id = NextLayerId(room);
        layer->depth = depth;
        layer->automatic = automatic;
        layer->SetName(name);
        if (room && !room->layers.layerMap.Insert(layer->id, layer)) throw std::bad_alloc();
    } catch (...) {
        CLayerManager::FreeLayer(layer);
        throw;
    }
    if (room) room->layers.LinkBeforeFirstDeeper(layer);
    return layer;
}

bool HeldInDeactivatedList(const CLayerElement* element) {
    const CInstance* instance = LayerElement_BoundInstance(element);
    return instance && (instance->flags & INSTANCE_IN_DEACTIVATED_LIST);
}

// A run of elements from first to last (linked to each other) placed into the layer after `after`
// (at the head when null).
void SpliceRun(CLayer* layer, CLayerElement* after, CLayerElement* first, CLayerElement* last) {
    CLayerElement* before = after ? after->next : layer->elementHead;
    first->previous = after;
    last->next = before;
    (after ? after->next : layer->elementHead) = first;
    (before ? before->previous : layer->elementTail) = last;
}

// A run of elements linked to each other, built without asking memory.
struct ElementRun {
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;

    void Add(CLayerElement* element) {
        element->previous = last;
        element->next = nullptr;
        (last ? last->next : first) = element;
        last = element;
    }
};

// Moves every element of `from` into `into` in three runs (Part of the merge of MoveLayerToDepth). The
// runs are relinked in place: nothing is asked of the heap, so the merge cannot stop half done.
void MergeElements(CLayer* from, CLayer* into) {
    ElementRun active, others, held;
    bool holding = false;
    for (CLayerElement* element = from->elementHead; element;) {
        CLayerElement* next = element->next;
        element->layer = into;
        if (CInstance* instance = LayerElement_BoundInstance(element)) instance->layerId = into->id;
        holding = holding || HeldInDeactivatedList(element);
        (holding ? held : element->kind == LAYER_ELEMENT_INSTANCE ? active : others).Add(element);
        element = next;
    }
    const int32_t moved = from->elementCount;
    from->elementHead = from->elementTail = nullptr;
    from->elementCount = 0;

    // Where the found layer's elements of instances held in the deactivated list begin, and its last
    // element before them that belongs to an instance not held there.
    CLayerElement* firstHeld = into->elementHead;
    while (firstHeld && !HeldInDeactivatedList(firstHeld))
        firstHeld = firstHeld->next;
    CLayerElement* lastNotHeld = nullptr;
    for (CLayerElement* e = into->elementHead; e != firstHeld; e = e->next)
        if (e->kind == LAYER_ELEMENT_INSTANCE) lastNotHeld = e;

    if (active.first) SpliceRun(into, nullptr, active.first, active.last);
    if (others.first) {
        CLayerElement* after = lastNotHeld ? lastNotHeld : active.last;
        SpliceRun(into, after, others.first, others.last);
    }
    if (held.first) {
        CLayerElement* after = firstHeld ? firstHeld->previous : into->elementTail;
        SpliceRun(into, after, held.first, held.last);
    }
    into->elementCount += moved;
}

} // namespace

void Layer_SetElementHooks(const LayerElementHooks& hooks) {
    s_hooks = hooks;
}

const LayerElementHooks& Layer_ElementHooks() {
    return s_hooks;
}

void Layer_EnsureScriptInstance(const CLayer* layer) {
    if (LayerScriptInstance || !(layer->HasBeginScript() || layer->HasEndScript())) return;
    LayerScriptInstance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
}

void Layer_ReleaseScriptInstance() {
    if (!LayerScriptInstance) return;
    if (!g_GCEnabled) delete LayerScriptInstance;
    LayerScriptInstance = nullptr;
}

namespace CLayerManager {

void Init() {
    Layer_MakePools();
    g_TilemapGlobalMask = kTileDefaultMask;
    Layer_ReleaseScriptInstance();
}

int32_t TakeElementId(CRoom* room) {
    // An id the room still holds is passed over, so that a lookup finds one element per id.
    return Layer_ElementIds.Take([room](int32_t id) { return room && room->layers.elementMap.Find(id); });
}

CSequenceLayerElement* NewSequenceElement() {
    return Layer_Pools().sequences.Take();
}

CParticleLayerElement* NewParticleElement() {
    return Layer_Pools().particles.Take();
}

bool InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool toTail) {
    if (toTail) {
        LayerElements_Append(layer, element);
    } else if (element->kind == LAYER_ELEMENT_INSTANCE) {
        LayerElements_PushHead(layer, element);
    } else {
        CLayerElement* last = nullptr;
        for (CLayerElement* e = layer->elementHead; e && IsActiveInstanceElement(e); e = e->next)
            last = e;
        if (last)
            LayerElements_InsertAfter(layer, last, element);
        else
            LayerElements_PushHead(layer, element);
    }
    ++layer->elementCount;
    element->layer = layer;
    bool mapped = room->layers.elementMap.Insert(element->id, element);
    if (room->layers.cachedElement && room->layers.cachedElement->id == element->id)
        room->layers.cachedElement = element;
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* instanceElement = static_cast<CInstanceLayerElement*>(element);
        mapped = room->layers.instanceMap.Insert(instanceElement->instanceId, instanceElement) && mapped;
    }
    return mapped;
}

void InsertNewElement(CRoom* room, CLayer* layer, CLayerElement* element, bool toTail) {
    bool listed = false;
    try {
        listed = InsertElement(room, layer, element, toTail);
    } catch (...) {
        // hazards: no-script: the element is taken off without destroying its instance: no event runs.
        RemoveElementFromLayer(room, layer, element, false);
        throw;
    }
    if (listed) return;
    // hazards: no-script: the element is taken off without destroying its instance: no event runs.
    RemoveElementFromLayer(room, layer, element, false);
    throw std::bad_alloc();
}

void BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (!room || !layer || !element || element->runtimeReady) return;
    if (MakeElementRuntimeData(room, layer, element)) StartElement(element);
}

void ReleaseElementRuntimeData(CRoom* room, CLayerElement* element) {
    if (!element || !element->runtimeReady) return;
    // Released before a clean-up script runs: an element the script removes meanwhile is not released
    // again, and nothing below reads the element after the script.
    element->runtimeReady = false;
    switch (element->kind) {
    case LAYER_ELEMENT_INSTANCE: {
        // The bound instance is the one of the element's id.
        auto* instanceElement = static_cast<CInstanceLayerElement*>(element);
        Unbind(instanceElement->instance);
        instanceElement->instance = nullptr;
        break;
    }
    case LAYER_ELEMENT_TILE_BLOCK:
        ReturnBlocks(static_cast<CTileBlockLayerElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE: {
        auto* sequence = static_cast<CSequenceLayerElement*>(element);
        if (room) room->RemoveSequenceElementId(sequence->id);
        const int32_t instanceIndex = sequence->instanceIndex;
        if (instanceIndex >= 0) {
            if (s_hooks.performSequenceEvent) s_hooks.performSequenceEvent(instanceIndex, 12);
            if (s_hooks.releaseSequenceTracks) s_hooks.releaseSequenceTracks(instanceIndex);
        }
        break;
    }
    default:
        break;
    }
}

CLayer* GetLayerFromID(CRoom* room, int32_t id) {
    if (!room) return nullptr;
    auto* entry = room->layers.layerMap.Find(id);
    return entry ? entry->value : nullptr;
}

CLayer* GetLayerFromName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    for (CLayer* layer = room->layers.head; layer; layer = layer->next)
        if (layer->name && strcasecmp(layer->name->c_str(), name) == 0) return layer;
    return nullptr;
}

CLayerElement* GetElementFromID(CRoom* room, int32_t id, CLayer** layerOut) {
    if (!room) return nullptr;
    RoomLayers& layers = room->layers;
    CLayerElement* element = layers.cachedElement;
    if (!element || element->id != id) {
        auto* entry = layers.elementMap.Find(id);
        element = entry ? entry->value : nullptr;
        if (element) layers.cachedElement = element;
    }
    if (element && layerOut) *layerOut = element->layer;
    return element;
}

CInstanceLayerElement* FindInstanceEntry(CRoom* room, int32_t instanceId) {
    if (!room) return nullptr;
    auto* entry = room->layers.instanceMap.Find(instanceId);
    return entry ? entry->value : nullptr;
}

int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId) {
    CInstanceLayerElement* element = FindInstanceEntry(room, instanceId);
    return element && element->layer ? element->layer->id : -1;
}

CRoom* GetTargetRoom() {
    if (Layer_TargetRoom != -1)
        if (CRoom* target = Room_Data(Layer_TargetRoom)) return target;
    return Run_GetCurrentRoom();
}

CLayer* AddLayer(CRoom* room, int32_t depth, const char* name) {
    return NewLayer(room, depth, false, name);
}

CLayer* AddAutomaticLayer(CRoom* room, int32_t depth, CRoomStartStock* stock) {
    return NewLayer(room, depth, true, nullptr, stock ? stock->TakeLayer() : nullptr);
}

void SetLastLayerID(int32_t id) {
    Layer_HighestDataLayerID = id;
}

void DestroyLayer(CRoom* room, int32_t id) {
    CLayer* layer = GetLayerFromID(room, id);
    if (!layer || layer->destroyGuard) return;
    // The Destroy events of its instances may put elements on the layer (an instance made on it): the
    // elements it had are removed with their instances, those added meanwhile only leave it, so that a
    // Destroy event that makes an instance on the layer cannot keep the removal going. The list of ids is
    // made before the guard goes up: a refusal leaves the layer as it was, destroyable.
    std::vector<int32_t> had;
    had.reserve(static_cast<size_t>(std::max(layer->elementCount, 0)));
    for (CLayerElement* element = layer->elementHead; element; element = element->next)
        had.push_back(element->id);
    layer->destroyGuard = true;
    try {
        for (int32_t elementId : had) {
            CLayerElement* element = GetElementFromID(room, elementId);
            if (element && element->layer == layer) RemoveElementFromLayer(room, layer, element, true);
        }
    } catch (...) {
        // An error raised by a Destroy event (or memory refused there) ends the removal with the layer
        // still listed: it is destroyable again, not held by a guard nobody lowers.
        if (GetLayerFromID(room, id) == layer) layer->destroyGuard = false;
        throw;
    }
    while (layer->elementHead)
        RemoveElementFromLayer(room, layer, layer->elementHead, false);
    room->layers.Unlink(layer);
    room->layers.layerMap.Remove(layer->id);
    FreeLayer(layer);
}

void FreeLayer(CLayer* layer) {
    if (layer) Layer_Pools().layers.Return(layer);
}

void MoveLayerToDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (!room || !layer || layer->depth == depth) return;
    const int32_t old = layer->depth;
    layer->depth = depth;
    // A layer being emptied (destroyGuard) is moved, never merged away under the walk that empties it.
    const bool mayMerge = merge && layer->automatic && !layer->destroyGuard;
    RoomLayers& layers = room->layers;
    auto mergeInto = [&](CLayer* found) {
        MergeElements(layer, found);
        layers.Unlink(layer);
        layers.layerMap.Remove(layer->id);
        FreeLayer(layer);
    };
    if (depth < old) {
        for (CLayer* other = layer->previous; other; other = other->previous) {
            if (mayMerge && other->automatic && other->depth == depth) return mergeInto(other);
            if (other->depth < depth) {
                if (other != layer->previous) {
                    layers.Unlink(layer);
                    layers.LinkAfter(other, layer);
                }
                return;
            }
        }
        layers.Unlink(layer);
        layers.PushHead(layer);
    } else {
        for (CLayer* other = layer->next; other; other = other->next) {
            if (mayMerge && other->automatic && other->depth == depth) return mergeInto(other);
            if (other->depth > depth) {
                if (other != layer->next) {
                    layers.Unlink(layer);
                    layers.LinkBefore(other, layer);
                }
                return;
            }
        }
        layers.Unlink(layer);
        layers.Append(layer);
    }
}

void ClearRoomLayers(CRoom* room) {
    if (!room) return;
    RoomLayers& layers = room->layers;
    while (CLayer* layer = layers.head) {
        // A clean-up script run meanwhile cannot destroy the layer being emptied.
        layer->destroyGuard = true;
        while (layer->elementHead)
            RemoveElementFromLayer(room, layer, layer->elementHead, false);
        layers.Unlink(layer);
        FreeLayer(layer);
    }
    layers.EmptyMaps();
}

void CleanRoomElements(CRoom* room) {
    // By id: a clean-up script may remove elements and layers while the elements are released. It may
    // also add elements (a Destroy event that makes an instance, which joins a layer): each round
    // releases what the one before left ready, until the room holds no ready element.
    std::vector<int32_t> ids;
    while (room) {
        ids.clear();
        for (CLayer* layer = room->layers.head; layer; layer = layer->next)
            for (CLayerElement* element = layer->elementHead; element; element = element->next)
                if (element->runtimeReady) ids.push_back(element->id);
        if (ids.empty()) break;
        for (int32_t id : ids)
            ReleaseElementRuntimeData(room, GetElementFromID(room, id));
    }
    Layer_ReleaseScriptInstance();
}

int32_t AddNewElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialise) {
    if (!room || !layer || !element) return -1;
    // A sequence's create event runs in the run-time state's making; its script may destroy the element,
    // whose record then goes back to its pool (and may be taken again): the id is the one given here.
    const int32_t id = TakeElementId(room);
    element->id = id;
    // Listed whole, with a sequence element's instance, or taken back out: a refusal keeps nothing. The
    // create method runs after, on the whole element.
    try {
        if (!InsertElement(room, layer, element, false) ||
            (initialise && !MakeElementRuntimeData(room, layer, element) &&
             element->kind == LAYER_ELEMENT_SEQUENCE)) {
            RemoveElementFromLayer(room, layer, element, false);
            return -1;
        }
    } catch (...) {
        RemoveElementFromLayer(room, layer, element, false);
        throw;
    }
    if (initialise && element->runtimeReady) StartElement(element);
    return id;
}

int32_t AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool initialise,
                             bool automatic) {
    if (!element) return -1;
    CLayer* found = nullptr;
    for (CLayer* layer = room ? room->layers.head : nullptr; layer && layer->depth <= depth;
         layer = layer->next) {
        if (layer->depth == depth && (!automatic || layer->automatic)) {
            found = layer;
            break;
        }
    }
    // An element that gets no layer goes back to its pool, also when memory refuses the automatic one.
    if (!found && room && automatic) {
        try {
            found = AddAutomaticLayer(room, depth);
        } catch (...) {
            Layer_ReturnElement(element);
            throw;
        }
    }
    if (!found) {
        Layer_ReturnElement(element);
        return -1;
    }
    return AddNewElement(room, found, element, initialise);
}

void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, CRoomStartStock* stock) {
    if (!room || !layer || !instance || (instance->flags & INSTANCE_ON_LAYER)) return;
    CInstanceLayerElement* element = FindInstanceEntry(room, instance->id);
    const bool reused = element != nullptr;
    if (element && element->instance) {
        DebugConsole().Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    // A reused element keeps its place, so the instance takes that element's layer.
    if (element && element->layer) layer = element->layer;
    if (!element) {
        element = stock ? stock->TakeInstanceElement() : Layer_Pools().instances.Take();
        element->id = TakeElementId(room);
        element->instanceId = instance->id;
    }
    element->instance = instance;
    instance->flags |= INSTANCE_ON_LAYER;
    instance->layerId = layer->id;
    instance->depth = static_cast<float>(layer->depth);
    element->runtimeReady = true;
    if (!reused) {
        // An element that stayed bound without its map entries would keep pointing at the instance
        // after it is gone.
        InsertNewElement(room, layer, element, (instance->flags & INSTANCE_IN_DEACTIVATED_LIST) != 0);
    } else if (instance->flags & INSTANCE_DEACTIVATED) {
        LayerElements_Unlink(layer, element);
        LayerElements_Append(layer, element);
    }
}

void RemoveElement(CRoom* room, int32_t id, bool destroyEmpty, bool destroyInstance) {
    CLayer* layer = nullptr;
    CLayerElement* element = GetElementFromID(room, id, &layer);
    if (!element || !layer) return;
    const int32_t layerId = layer->id;
    RemoveElementFromLayer(room, layer, element, destroyInstance);
    // Looked up again: a clean-up script may have destroyed the layer.
    layer = GetLayerFromID(room, layerId);
    if (destroyEmpty && layer && layer->automatic && layer->elementCount == 0) DestroyLayer(room, layerId);
}

void RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance) {
    if (!layer || !element) return;
    if (room) {
        room->layers.elementMap.Remove(element->id);
        ForgetCached(room->layers, element);
    }
    // Off the layer before a clean-up script runs, so that a script destroying the layer does not
    // remove the element a second time; the layer is not read afterwards.
    LayerElements_Unlink(layer, element);
    --layer->elementCount;
    ReleaseElementRuntimeData(room, element);
    switch (element->kind) {
    case LAYER_ELEMENT_BACKGROUND:
        static_cast<CBackgroundLayerElement*>(element)->settings.reset();
        break;
    case LAYER_ELEMENT_INSTANCE: {
        auto* instanceElement = static_cast<CInstanceLayerElement*>(element);
        if (room) room->layers.instanceMap.Remove(instanceElement->instanceId);
        Unbind(instanceElement->instance);
        instanceElement->instance = nullptr;
        if (destroyInstance) Instance_DestroyTarget(nullptr, nullptr, instanceElement->instanceId, true);
        break;
    }
    case LAYER_ELEMENT_TILE_BLOCK: {
        auto* blocks = static_cast<CTileBlockLayerElement*>(element);
        blocks->storedTiles.reset();
        ReturnBlocks(blocks);
        break;
    }
    case LAYER_ELEMENT_TILEMAP:
        static_cast<CTilemapLayerElement*>(element)->FreeCells();
        break;
    case LAYER_ELEMENT_PARTICLE:
        // The system lives on (its owner ends it) without naming an element that is gone.
        ParticleSystem_ForgetElement(static_cast<CParticleLayerElement*>(element)->systemId, element->id);
        break;
    default:
        break;
    }
    Layer_ReturnElement(element);
}

void RemoveInstance(CRoom* room, CInstance* instance) {
    if (!instance || !(instance->flags & INSTANCE_ON_LAYER)) return;
    if (CLayer* layer = GetLayerFromID(room, instance->layerId))
        RemoveInstanceFromLayer(room, layer, instance);
    else
        Unbind(instance);
}

void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || !(instance->flags & INSTANCE_ON_LAYER)) return;
    CInstanceLayerElement* element = FindInstanceEntry(room, instance->id);
    if (!element || !element->layer) return;
    if (element->layer != layer) {
        DebugConsole().Output("Layer system integrity compromised, instance %d not on layer %d\n",
                              instance->id, layer->id);
        return;
    }
    room->layers.elementMap.Remove(element->id);
    room->layers.instanceMap.Remove(instance->id);
    ForgetCached(room->layers, element);
    LayerElements_Unlink(layer, element);
    --layer->elementCount;
    Layer_ReturnElement(element);
    Unbind(instance);
    // hazards: no-script: the layer destroyed here holds no element, so no event or clean-up script runs.
    if (layer->automatic && layer->elementCount == 0) DestroyLayer(room, layer->id);
}

} // namespace CLayerManager
