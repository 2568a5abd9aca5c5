/*
 * Keeps the one process-wide set of layer record pools and routes elements to and from it by their
 * kind number. Both element functions reach the pools through the accessor that makes them on
 * first use, so neither depends on an earlier set-up call. The tally of returned records is raised
 * by the pools themselves but stored apart from them, so reading it never makes the pools.
 */
#include "room/layers/layer_pool.h"

namespace {

std::unique_ptr<LayerPools> s_pools;
uint64_t s_returnedRecords = 0;

} // namespace

uint64_t Layer_ReturnedRecords() {
    return s_returnedRecords;
}

void Layer_CountReturn() {
    ++s_returnedRecords;
}

bool Layer_PoolsReady() {
    return s_pools != nullptr;
}

void Layer_MakePools() {
    if (!s_pools) s_pools = std::make_unique<LayerPools>();
}

LayerPools& Layer_Pools() {
    Layer_MakePools();
    return *s_pools;
}

CLayerElement* Layer_TakeElement(int32_t kind) {
    LayerPools& pools = Layer_Pools();
    switch (kind) {
    case LAYER_ELEMENT_BACKGROUND:
        return pools.backgrounds.Take();
    case LAYER_ELEMENT_INSTANCE:
        return pools.instances.Take();
    case LAYER_ELEMENT_TILE_BLOCK:
        return pools.tileBlockElements.Take();
    case LAYER_ELEMENT_SPRITE:
        return pools.sprites.Take();
    case LAYER_ELEMENT_TILEMAP:
        return pools.tilemaps.Take();
    case LAYER_ELEMENT_PARTICLE:
        return pools.particles.Take();
    case LAYER_ELEMENT_TILE:
        return pools.tiles.Take();
    case LAYER_ELEMENT_SEQUENCE:
        return pools.sequences.Take();
    default:
        return nullptr;
    }
}

// The kind field alone picks both the pool and the downcast, so it must match the record's real
// type. It is read before the pool resets the record. An element of an unlisted kind is left as it
// is: it joins no free list and is not counted as returned.
void Layer_ReturnElement(CLayerElement* element) {
    LayerPools& pools = Layer_Pools();
    switch (element->kind) {
    case LAYER_ELEMENT_BACKGROUND:
        pools.backgrounds.Return(static_cast<CBackgroundLayerElement*>(element));
        break;
    case LAYER_ELEMENT_INSTANCE:
        pools.instances.Return(static_cast<CInstanceLayerElement*>(element));
        break;
    case LAYER_ELEMENT_TILE_BLOCK:
        pools.tileBlockElements.Return(static_cast<CTileBlockLayerElement*>(element));
        break;
    case LAYER_ELEMENT_SPRITE:
        pools.sprites.Return(static_cast<CSpriteLayerElement*>(element));
        break;
    case LAYER_ELEMENT_TILEMAP: {
        auto* tilemap = static_cast<CTilemapLayerElement*>(element);
        // The cells go first because the pool's return overwrites the record with a default one
        // and expects its owned data to be released already.
        tilemap->FreeCells();
        pools.tilemaps.Return(tilemap);
        break;
    }
    case LAYER_ELEMENT_PARTICLE:
        pools.particles.Return(static_cast<CParticleLayerElement*>(element));
        break;
    case LAYER_ELEMENT_TILE:
        pools.tiles.Return(static_cast<CTileLayerElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        pools.sequences.Return(static_cast<CSequenceLayerElement*>(element));
        break;
    default:
        break;
    }
}
