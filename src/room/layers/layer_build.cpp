// A run-time room state's layers: copied from its template when the room is made, or read back from a
// saved game state.
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/saved_values.h"
#include "room/script_values.h"

#include <algorithm>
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

CLayer* CopyLayer(CRoom* room, const CLayer* from) {
    CLayer* layer = Layer_Pools().layers.Take();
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
    if (ScriptValue_IsObject(&layer->effect) && layer->effect.obj &&
        layer->effect.obj->objectKind == OBJECT_KIND_EFFECT)
        room->AddUniqueId(layer->id);
    if (from->effectSettings)
        layer->effectSettings = std::make_unique<CLayerEffectSettings>(*from->effectSettings);
    Layer_EnsureScriptInstance(layer);
    layer->name = from->name;
    return layer;
}

} // namespace

void CLayerManager::BuildRoomLayers(CRoom* room, const CRoom* source) {
    if (!room || !source) return;
    ClearRoomLayers(room);
    room->layers.ResetMaps();
    room->ClearEffectLayerIds();
    for (const CLayer* from = source->layers.head; from; from = from->next) {
        CLayer* layer = CopyLayer(room, from);
        for (const CLayerElement* element = from->elementHead; element; element = element->next) {
            CLayerElement* copy = CopyElement(element);
            if (!copy) continue;
            // Only copied tile blocks are ready: the room start readies the rest.
            const bool ready = copy->kind == LAYER_ELEMENT_TILE_BLOCK && copy->runtimeReady;
            CopyHeader(copy, element);
            copy->layer = nullptr;
            copy->next = copy->previous = nullptr;
            copy->runtimeReady = ready;
            InsertElement(room, layer, copy, false);
        }
        room->layers.Append(layer);
        room->layers.layerMap.Insert(layer->id, layer);
    }
}

namespace {

bool Flag(SavedValueReader& in) {
    return in.I32() != 0;
}

// A count read from the state whose entries (at least entrySize bytes each) must fit in what is left.
bool ReadCount(SavedValueReader& in, uint64_t entrySize, uint32_t* count) {
    const int32_t value = in.I32();
    if (in.Failed() || value < 0 || static_cast<uint64_t>(value) * entrySize > in.Remaining()) return false;
    *count = static_cast<uint32_t>(value);
    return true;
}

template <typename T> T* Add(CRoom* room, CLayer* layer, T* element, bool runtime) {
    element->id = CLayerManager::TakeElementId();
    CLayerManager::InsertElement(room, layer, element, false);
    if (runtime && room == Run_GetCurrentRoom()) CLayerManager::BuildElementRuntimeData(room, layer, element);
    return element;
}

bool ReadBackgrounds(CRoom* room, CLayer* layer, SavedValueReader& in) {
    uint32_t count = 0;
    if (!ReadCount(in, 13 * 4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto settings = std::make_unique<CBackgroundElementData>();
        settings->visible = Flag(in);
        settings->foreground = Flag(in);
        settings->spriteIndex = in.I32();
        settings->htiled = Flag(in);
        settings->vtiled = Flag(in);
        settings->xscale = in.F32();
        settings->yscale = in.F32();
        settings->stretch = Flag(in);
        settings->blend = static_cast<uint32_t>(in.I32());
        settings->alpha = in.F32();
        settings->imageIndex = in.F32();
        settings->imageSpeed = in.F32();
        settings->speedType = in.I32();
        CBackgroundLayerElement* element = Layer_Pools().backgrounds.Take();
        element->settings = std::move(settings);
        Add(room, layer, element, true);
    }
    return !in.Failed();
}

bool ReadTilemaps(CRoom* room, CLayer* layer, SavedValueReader& in) {
    uint32_t count = 0;
    if (!ReadCount(in, 9 * 4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t tileSet = in.I32();
        const std::optional<std::string> name = in.Text();
        const float x = in.F32(), y = in.F32();
        const int32_t width = in.I32(), height = in.I32();
        const float frame = in.F32();
        if (in.Failed() || width < 0 || height < 0) return false;
        const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        if (cells * 4 > in.Remaining()) return false;
        std::vector<uint32_t> words(cells);
        for (uint32_t& word : words)
            word = in.U32();
        CTilemapLayerElement* map = Layer_Pools().tilemaps.Take();
        map->tileSetIndex = tileSet;
        if (name) map->name = *name;
        map->x = x;
        map->y = y;
        map->width = width;
        map->height = height;
        map->frame = frame;
        map->SetOwnedCells(words.data(), static_cast<int64_t>(cells));
        map->mask = in.U32();
        Add(room, layer, map, true);
    }
    return !in.Failed();
}

bool ReadSprites(CRoom* room, CLayer* layer, SavedValueReader& in) {
    uint32_t count = 0;
    if (!ReadCount(in, 10 * 4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        CSpriteLayerElement* sprite = Layer_Pools().sprites.Take();
        sprite->spriteIndex = in.I32();
        sprite->imageSpeed = in.F32();
        sprite->speedType = in.I32();
        sprite->xscale = in.F32();
        sprite->yscale = in.F32();
        sprite->angle = in.F32();
        sprite->blend = in.U32();
        sprite->alpha = in.F32();
        sprite->x = in.F32();
        sprite->y = in.F32();
        Add(room, layer, sprite, true);
    }
    return !in.Failed();
}

bool ReadTiles(CRoom* room, CLayer* layer, SavedValueReader& in) {
    uint32_t count = 0;
    if (!ReadCount(in, 13 * 4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        CTileLayerElement* tile = Layer_Pools().tiles.Take();
        tile->visible = Flag(in);
        tile->spriteIndex = in.I32();
        tile->x = in.F32();
        tile->y = in.F32();
        tile->width = in.I32();
        tile->height = in.I32();
        tile->xscale = in.F32();
        tile->yscale = in.F32();
        tile->extra = in.F32();
        tile->blend = in.U32();
        tile->alpha = in.F32();
        tile->left = in.I32();
        tile->top = in.I32();
        Add(room, layer, tile, false);
    }
    return !in.Failed();
}

} // namespace

bool CLayerManager::DeserialiseLayer(CRoom* room, SavedValueReader& in) {
    if (!room) return false;
    CLayer* layer = Layer_Pools().layers.Take();
    layer->id = in.I32();
    layer->name = in.Text();
    layer->depth = in.I32();
    layer->xOffset = in.F32();
    layer->yOffset = in.F32();
    layer->hspeed = in.F32();
    layer->vspeed = in.F32();
    layer->visible = Flag(in);
    layer->automatic = Flag(in);
    RValue script{};
    RValue_SetReal(&script, in.I32());
    layer->SetBeginScript(&script);
    RValue_SetReal(&script, in.I32());
    layer->SetEndScript(&script);
    RValue effect{};
    effect.v32 = in.I32();
    effect.kind = RVK_INT32;
    layer->SetEffect(&effect);
    Layer_EnsureScriptInstance(layer);
    layer->shader = in.I32();
    if (in.Failed()) {
        FreeLayer(layer);
        return false;
    }
    room->layers.LinkBeforeFirstDeeper(layer);
    room->layers.layerMap.Insert(layer->id, layer);
    return ReadBackgrounds(room, layer, in) && ReadTilemaps(room, layer, in) &&
           ReadSprites(room, layer, in) && ReadTiles(room, layer, in);
}
