/*
 * Turns a layer into a flat run of numbers and texts, parses such a run into a plain SavedLayer,
 * and builds a live layer from that. The block carries no field tags, so writer and reader must go
 * through the same fields in the same order; a field added to one has to be added to the other,
 * and to the entry size the reader checks counts against. Parsing touches neither a room nor the
 * pools. Adding takes records from the pools, links the layer into the room first and then lists
 * its elements kind by kind.
 */
#include "room/layers/layer_saved.h"

#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/saving/saved_values.h"

#include <memory>
#include <new>

namespace {

// What the buffer's string writer leaves for an absent text.
constexpr char kAbsentText[] = "\x04";

// A method value has no number that could be saved, so it becomes -1, which Layer_RunScript takes
// as nothing to run: after loading, such a layer has no script in that place.
int32_t ScriptNumber(const RValue& value) {
    return RValue_GetKind(&value) == RVK_OBJECT ? -1 : RValue_ToInt32(&value);
}

int32_t EffectNumber(const RValue& value) {
    const uint32_t kind = RValue_GetKind(&value);
    // hazards: no-script: an object is not converted; the other kinds convert without script code.
    return kind == RVK_UNDEFINED || kind == RVK_OBJECT || kind == RVK_UNSET ? -1 : RValue_ToInt32(&value);
}

// Walks the list twice because the count stands before the entries. Both walks must keep the same
// condition, or the reader would take the wrong number of entries and misread all that follows.
// Backgrounds without settings are left out, since the background writer dereferences them: a list
// of one background with settings, one without and one sprite gives a background count of 1. T
// must be the record type that belongs to the kind, as the cast is unchecked.
template <typename T, typename Write> void WriteKind(const CLayer* layer, int32_t kind, SavedValueWriter& out,
                                                     Write write) {
    int32_t count = 0;
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->kind == kind && (kind != LAYER_ELEMENT_BACKGROUND ||
                                      static_cast<const CBackgroundLayerElement*>(element)->settings))
            ++count;
    out.I32(count);
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->kind == kind && (kind != LAYER_ELEMENT_BACKGROUND ||
                                      static_cast<const CBackgroundLayerElement*>(element)->settings))
            write(*static_cast<const T*>(element));
}

bool Flag(SavedValueReader& in) {
    return in.I32() != 0;
}

// A count read from the state whose entries (at least entrySize bytes each) must fit in what is left.
bool ReadCount(SavedValueReader& in, uint64_t entrySize, uint32_t* count) {
    // The sign is tested before the value is widened to unsigned, and the product is taken in 64
    // bits, so it cannot wrap for the small entry sizes used here. With 52-byte entries and 100
    // bytes left, a count of 1 passes and a count of 2 fails, as it needs 104. This also bounds
    // the resize that follows, so a damaged count cannot ask for far more memory than the state
    // could fill.
    const int32_t value = in.I32();
    if (in.Failed() || value < 0 || static_cast<uint64_t>(value) * entrySize > in.Remaining()) return false;
    *count = static_cast<uint32_t>(value);
    return true;
}

// Lists a new element whole or not at all (a refusal takes it back out and raises).
template <typename T> T* Add(CRoom* room, CLayer* layer, T* element, bool runtime) {
    // The saved block holds no element ids, so the element gets its id from the room here, before
    // it is listed.
    element->id = CLayerManager::TakeElementId(room);
    CLayerManager::InsertNewElement(room, layer, element, false);
    // hazards: no-script: the kinds a state saves (backgrounds, tile maps, sprites, tiles) get no event.
    if (runtime && room == Run_GetCurrentRoom()) CLayerManager::BuildElementRuntimeData(room, layer, element);
    return element;
}

// The layer's own fields from its saved block.
void FillLayer(CLayer* layer, const SavedLayer& saved) {
    layer->id = saved.id;
    layer->name = saved.name;
    layer->depth = saved.depth;
    layer->xOffset = saved.xOffset;
    layer->yOffset = saved.yOffset;
    layer->hspeed = saved.hspeed;
    layer->vspeed = saved.vspeed;
    layer->visible = saved.visible;
    layer->automatic = saved.automatic;
    // One local value serves both scripts in turn. It only ever holds a real number, which owns no
    // memory, so it can be overwritten and dropped without being freed.
    RValue script{};
    RValue_SetReal(&script, saved.beginScript);
    layer->SetBeginScript(&script);
    RValue_SetReal(&script, saved.endScript);
    layer->SetEndScript(&script);
    RValue effect{};
    effect.v32 = saved.effect;
    effect.kind = RVK_INT32;
    layer->SetEffect(&effect);
    Layer_EnsureScriptInstance(layer);
    layer->shader = saved.shader;
}

} // namespace

// Thirteen settings come first, then four counted sections: backgrounds, tile maps, sprites,
// tiles. Order is kept within a section but not between kinds: a sprite listed ahead of a
// background is still written after it.
void CLayer_Serialise(const CLayer* layer, SavedValueWriter& out) {
    out.I32(layer->id);
    out.Text(layer->name ? layer->name->c_str() : nullptr);
    out.I32(layer->depth);
    out.F32(layer->xOffset);
    out.F32(layer->yOffset);
    out.F32(layer->hspeed);
    out.F32(layer->vspeed);
    out.I32(layer->visible ? 1 : 0);
    out.I32(layer->automatic ? 1 : 0);
    out.I32(ScriptNumber(layer->beginScript));
    out.I32(ScriptNumber(layer->endScript));
    out.I32(EffectNumber(layer->effect));
    out.I32(layer->shader);
    // Thirteen values per background, which is the 13 * 4 bytes the reader uses as the entry size.
    WriteKind<CBackgroundLayerElement>(layer, LAYER_ELEMENT_BACKGROUND, out, [&](const CBackgroundLayerElement& e) {
        const CBackgroundElementData& d = *e.settings;
        out.I32(d.visible);
        out.I32(d.foreground);
        out.I32(d.spriteIndex);
        out.I32(d.htiled);
        out.I32(d.vtiled);
        out.F32(d.xscale);
        out.F32(d.yscale);
        out.I32(d.stretch);
        // The cast only changes the sign reading of the 32 bits; the reader casts back and gets
        // the same colour value.
        out.I32(static_cast<int32_t>(d.blend));
        out.F32(d.alpha);
        out.F32(d.imageIndex);
        out.F32(d.imageSpeed);
        out.I32(d.speedType);
    });
    WriteKind<CTilemapLayerElement>(layer, LAYER_ELEMENT_TILEMAP, out, [&](const CTilemapLayerElement& e) {
        out.I32(e.tileSetIndex);
        out.Text(e.name.c_str());
        out.F32(e.x);
        out.F32(e.y);
        // A map without cells is written as 0 by 0, whatever its width and height say, because the
        // reader works out from these two numbers how many cell words follow.
        const bool cells = e.cells != nullptr;
        out.I32(cells ? e.width : 0);
        out.I32(cells ? e.height : 0);
        out.F32(e.frame);
        if (cells)
            for (int64_t i = 0; i < static_cast<int64_t>(e.width) * e.height; ++i)
                out.U32(e.cells[i]);
        out.U32(e.mask);
    });
    WriteKind<CSpriteLayerElement>(layer, LAYER_ELEMENT_SPRITE, out, [&](const CSpriteLayerElement& e) {
        out.I32(e.spriteIndex);
        out.F32(e.imageSpeed);
        out.I32(e.speedType);
        out.F32(e.xscale);
        out.F32(e.yscale);
        out.F32(e.angle);
        out.U32(e.blend);
        out.F32(e.alpha);
        out.F32(e.x);
        out.F32(e.y);
    });
    WriteKind<CTileLayerElement>(layer, LAYER_ELEMENT_TILE, out, [&](const CTileLayerElement& e) {
        out.I32(e.visible);
        out.I32(e.spriteIndex);
        out.F32(e.x);
        out.F32(e.y);
        out.I32(e.width);
        out.I32(e.height);
        out.F32(e.xscale);
        out.F32(e.yscale);
        out.F32(e.extra);
        out.U32(e.blend);
        out.F32(e.alpha);
        out.I32(e.left);
        out.I32(e.top);
    });
}

// Single reads are not checked. Failure is tested before each count and before a tile map's size
// is used, so no size comes from a read that failed. When the result is false the output may be
// partly filled and should be dropped.
bool Layer_ReadSaved(SavedValueReader& in, SavedLayer* out) {
    out->id = in.I32();
    out->name = in.Text();
    if (out->name && *out->name == kAbsentText) out->name.reset();
    out->depth = in.I32();
    out->xOffset = in.F32();
    out->yOffset = in.F32();
    out->hspeed = in.F32();
    out->vspeed = in.F32();
    out->visible = Flag(in);
    out->automatic = Flag(in);
    out->beginScript = in.I32();
    out->endScript = in.I32();
    out->effect = in.I32();
    out->shader = in.I32();
    uint32_t count = 0;
    if (in.Failed() || !ReadCount(in, 13 * 4, &count)) return false;
    out->backgrounds.resize(count);
    for (CBackgroundElementData& d : out->backgrounds) {
        d.visible = Flag(in);
        d.foreground = Flag(in);
        d.spriteIndex = in.I32();
        d.htiled = Flag(in);
        d.vtiled = Flag(in);
        d.xscale = in.F32();
        d.yscale = in.F32();
        d.stretch = Flag(in);
        d.blend = static_cast<uint32_t>(in.I32());
        d.alpha = in.F32();
        d.imageIndex = in.F32();
        d.imageSpeed = in.F32();
        d.speedType = in.I32();
    }
    // The 36 bytes are the least a map can take: 28 for its seven numbers and 8 for the name. The
    // cells come on top and are checked for each map below.
    if (in.Failed() || !ReadCount(in, 9 * 4, &count)) return false;
    out->tilemaps.resize(count);
    for (SavedTilemap& map : out->tilemaps) {
        map.tileSetIndex = in.I32();
        const std::optional<std::string> name = in.Text();
        if (name) map.name = *name;
        map.x = in.F32();
        map.y = in.F32();
        map.width = in.I32();
        map.height = in.I32();
        map.frame = in.F32();
        if (in.Failed() || !name || map.width < 0 || map.height < 0) return false;
        // Both sides are known to be non-negative here and below 2^31, so neither the product nor
        // its fourfold wraps in 64 bits. A map of 100 by 50 has 5000 cells and needs 20000 bytes
        // left.
        const uint64_t cells = static_cast<uint64_t>(map.width) * static_cast<uint64_t>(map.height);
        if (cells * 4 > in.Remaining()) return false;
        map.cells.resize(cells);
        for (uint32_t& word : map.cells)
            word = in.U32();
        map.mask = in.U32();
    }
    if (in.Failed() || !ReadCount(in, 10 * 4, &count)) return false;
    out->sprites.resize(count);
    for (CSpriteLayerElement& sprite : out->sprites) {
        sprite.spriteIndex = in.I32();
        sprite.imageSpeed = in.F32();
        sprite.speedType = in.I32();
        sprite.xscale = in.F32();
        sprite.yscale = in.F32();
        sprite.angle = in.F32();
        sprite.blend = in.U32();
        sprite.alpha = in.F32();
        sprite.x = in.F32();
        sprite.y = in.F32();
    }
    if (in.Failed() || !ReadCount(in, 13 * 4, &count)) return false;
    out->tiles.resize(count);
    for (CTileLayerElement& tile : out->tiles) {
        tile.visible = Flag(in);
        tile.spriteIndex = in.I32();
        tile.x = in.F32();
        tile.y = in.F32();
        tile.width = in.I32();
        tile.height = in.I32();
        tile.xscale = in.F32();
        tile.yscale = in.F32();
        tile.extra = in.F32();
        tile.blend = in.U32();
        tile.alpha = in.F32();
        tile.left = in.I32();
        tile.top = in.I32();
    }
    // Covers the reads of the last section, which no later count check follows.
    return !in.Failed();
}

void Layer_AddSaved(CRoom* room, const SavedLayer& saved) {
    CLayer* layer = Layer_Pools().layers.Take();
    // Made whole and in the id map before it joins the list: a refusal returns it to its pool.
    try {
        FillLayer(layer, saved);
        // An insert that reports failure is turned into an exception, so that it takes the same
        // way out as one thrown while the fields are filled.
        if (!room->layers.layerMap.Insert(layer->id, layer)) throw std::bad_alloc();
    } catch (...) {
        CLayerManager::FreeLayer(layer);
        throw;
    }
    // From here on the layer belongs to the room. An exception from an element below is not caught
    // at this level, so the layer and the elements already added stay.
    room->layers.LinkBeforeFirstDeeper(layer);
    // Layers made later must not take a loaded layer's id.
    Layer_LayerIds.PassOver(layer->id);
    for (const CBackgroundElementData& data : saved.backgrounds) {
        // The copy is made before a record is taken: if its allocation throws, no record is out of
        // the pool yet, and the later move cannot throw.
        auto settings = std::make_unique<CBackgroundElementData>(data);
        CBackgroundLayerElement* element = Layer_Pools().backgrounds.Take();
        element->settings = std::move(settings);
        Add(room, layer, element, true);
    }
    for (const SavedTilemap& map : saved.tilemaps) {
        CTilemapLayerElement* element = Layer_Pools().tilemaps.Take();
        // Copying the name and the cells can throw while the element is out of its pool and on no
        // list. Returning it by kind also frees any cells it already owns.
        try {
            element->name = map.name;
            element->SetOwnedCells(map.cells.data(), static_cast<int64_t>(map.cells.size()));
        } catch (...) {
            Layer_ReturnElement(element);
            throw;
        }
        element->tileSetIndex = map.tileSetIndex;
        element->x = map.x;
        element->y = map.y;
        element->width = map.width;
        element->height = map.height;
        element->frame = map.frame;
        element->mask = map.mask;
        Add(room, layer, element, true);
    }
    // Copied field by field, because assigning the whole parsed record would also bring along
    // members the state does not hold, such as its id and links.
    for (const CSpriteLayerElement& sprite : saved.sprites) {
        CSpriteLayerElement* element = Layer_Pools().sprites.Take();
        element->spriteIndex = sprite.spriteIndex;
        element->imageSpeed = sprite.imageSpeed;
        element->speedType = sprite.speedType;
        element->xscale = sprite.xscale;
        element->yscale = sprite.yscale;
        element->angle = sprite.angle;
        element->blend = sprite.blend;
        element->alpha = sprite.alpha;
        element->x = sprite.x;
        element->y = sprite.y;
        Add(room, layer, element, true);
    }
    for (const CTileLayerElement& tile : saved.tiles) {
        CTileLayerElement* element = Layer_Pools().tiles.Take();
        element->visible = tile.visible;
        element->spriteIndex = tile.spriteIndex;
        element->x = tile.x;
        element->y = tile.y;
        element->width = tile.width;
        element->height = tile.height;
        element->xscale = tile.xscale;
        element->yscale = tile.yscale;
        element->extra = tile.extra;
        element->blend = tile.blend;
        element->alpha = tile.alpha;
        element->left = tile.left;
        element->top = tile.top;
        // Tiles are the one kind here added without run-time data, even in the current room.
        Add(room, layer, element, false);
    }
}
