// A run-time room state's layers: copied from its template when the room is made, or read back from a
// saved game state.
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/layer_saved.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/saving/saved_values.h"
#include "room/script_values.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

void CopyHeader(CLayerElement* to, const CLayerElement* from) {
    to->id = from->id;
    to->name = from->name;
}

// A copy of a template element of the same kind and id, not yet linked; null for an element that is
// not copied.
CLayerElement* CopyElement(const CLayerElement* from) {
    switch (from->kind) {
    case LAYER_ELEMENT_BACKGROUND: {
        const auto* source = static_cast<const CBackgroundLayerElement*>(from);
        if (!source->settings) return nullptr;
        auto* copy = Layer_Pools().backgrounds.Take();
        copy->settings = std::make_unique<CBackgroundElementData>(*source->settings);
        return copy;
    }
    case LAYER_ELEMENT_INSTANCE: {
        auto* copy = Layer_Pools().instances.Take();
        copy->instanceId = static_cast<const CInstanceLayerElement*>(from)->instanceId;
        return copy;
    }
    case LAYER_ELEMENT_TILE_BLOCK: {
        const auto* source = static_cast<const CTileBlockLayerElement*>(from);
        if (!source->storedTiles && !source->blockHead) return nullptr;
        auto* copy = Layer_Pools().tileBlockElements.Take();
        if (source->storedTiles)
            copy->storedTiles = std::make_unique<RoomTileDefinitions>(*source->storedTiles);
        copy->tileCount = source->tileCount;
        for (const CTileBlock* block = source->blockHead; block; block = block->next) {
            CTileBlock* own = Layer_Pools().tileBlocks.Take();
            std::copy(block->tiles, block->tiles + kTileBlockSlots, own->tiles);
            own->used = block->used;
            own->previous = copy->blockTail;
            (copy->blockTail ? copy->blockTail->next : copy->blockHead) = own;
            copy->blockTail = own;
            ++copy->blockCount;
        }
        copy->runtimeReady = copy->blockHead != nullptr;
        return copy;
    }
    case LAYER_ELEMENT_SPRITE: {
        auto* copy = Layer_Pools().sprites.Take();
        *copy = *static_cast<const CSpriteLayerElement*>(from);
        copy->framePosition = copy->imageIndex;
        return copy;
    }
    case LAYER_ELEMENT_TILEMAP: {
        const auto* source = static_cast<const CTilemapLayerElement*>(from);
        auto* copy = Layer_Pools().tilemaps.Take();
        copy->tileSetIndex = source->tileSetIndex;
        copy->x = source->x;
        copy->y = source->y;
        copy->width = source->width;
        copy->height = source->height;
        copy->frame = source->frame;
        if (source->cells)
            copy->SetOwnedCells(source->cells, static_cast<int64_t>(source->width) * source->height);
        return copy;
    }
    case LAYER_ELEMENT_PARTICLE: {
        auto* copy = Layer_Pools().particles.Take();
        *copy = *static_cast<const CParticleLayerElement*>(from);
        return copy;
    }
    case LAYER_ELEMENT_TILE: {
        auto* copy = Layer_Pools().tiles.Take();
        *copy = *static_cast<const CTileLayerElement*>(from);
        return copy;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        auto* copy = Layer_Pools().sequences.Take();
        *copy = *static_cast<const CSequenceLayerElement*>(from);
        copy->changeMask = 0;
        return copy;
    }
    default:
        return nullptr;
    }
}

void FillLayer(CRoom* room, CLayer* layer, const CLayer* from) {
    layer->id = from->id;
    layer->depth = from->depth;
    layer->xOffset = from->xOffset;
    layer->yOffset = from->yOffset;
    layer->hspeed = from->hspeed;
    layer->vspeed = from->vspeed;
    layer->visible = from->visible;
    layer->SetBeginScript(&from->beginScript);
    layer->SetEndScript(&from->endScript);
    layer->effectHooks = from->effectHooks;
    layer->effectEnabled = from->effectEnabled;
    layer->SetEffect(&from->effect);
    layer->shader = from->shader;
    if (from->effectSettings)
        layer->effectSettings = std::make_unique<CLayerEffectSettings>(*from->effectSettings);
    Layer_EnsureScriptInstance(layer);
    layer->name = from->name;
    if (ScriptValue_IsObject(&layer->effect) && layer->effect.obj &&
        layer->effect.obj->objectKind == OBJECT_KIND_EFFECT)
        room->AddUniqueId(layer->id);
}

// A copy of a template layer, not yet linked; memory refused on the way returns it to its pool.
CLayer* CopyLayer(CRoom* room, const CLayer* from) {
    CLayer* layer = Layer_Pools().layers.Take();
    try {
        FillLayer(room, layer, from);
    } catch (...) {
        CLayerManager::FreeLayer(layer);
        throw;
    }
    return layer;
}

} // namespace

void CLayerManager::BuildRoomLayers(CRoom* room, const CRoom* source) {
    if (!room || !source) return;
    // A map still without its block gets one before the room changes: emptied in place, the maps then
    // take what follows.
    if (!room->layers.Reserve(0, 0, 0)) throw std::bad_alloc();
    ClearRoomLayers(room);
    room->ClearEffectLayerIds();
    // Each layer and element is copied whole or not at all: a layer joins the list once its id map
    // takes it, an element once the element and instance maps do (a listed record its id cannot find
    // would outlive what it names). Memory refused on the way raises with the copies made so far kept.
    for (const CLayer* from = source->layers.head; from; from = from->next) {
        CLayer* layer = CopyLayer(room, from);
        if (!room->layers.layerMap.Insert(layer->id, layer)) {
            room->RemoveEffectLayerId(layer->id);
            FreeLayer(layer);
            throw std::bad_alloc();
        }
        room->layers.Append(layer);
        for (const CLayerElement* element = from->elementHead; element; element = element->next) {
            CLayerElement* copy = CopyElement(element);
            if (!copy) continue;
            // Only copied tile blocks are ready: the room start readies the rest.
            const bool ready = copy->kind == LAYER_ELEMENT_TILE_BLOCK && copy->runtimeReady;
            CopyHeader(copy, element);
            copy->layer = nullptr;
            copy->next = copy->previous = nullptr;
            copy->runtimeReady = ready;
            InsertNewElement(room, layer, copy, false);
        }
    }
}

bool CLayerManager::DeserialiseLayer(CRoom* room, SavedValueReader& in) {
    SavedLayer saved;
    if (!room || !Layer_ReadSaved(in, &saved)) return false;
    Layer_AddSaved(room, saved);
    return true;
}
