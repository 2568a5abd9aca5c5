// Reading a room template's layers from the layer records of its ROOM entry.
//
// Every record, list and text must lie inside the chunk (texts inside the image); counts must fit in
// what remains of the chunk; a tile map of negative size is refused. Each layer record, list and tile
// map is charged to the load's budget as it is read. A refusal is a fault of the image,
// which fails the load; so is memory refused (answered with null) for a layer or an element. A layer of a type that has no elements (effect, or one this reader does not know)
// is added without elements.
#include "base/console/console.h"
#include "base/data/data_image.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/room.h"
#include "room/room_records.h"
#include "runtime/conversions/value_convert.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLayerHeaderSize = 48;
constexpr uint32_t kEffectPropertySize = 12;
constexpr uint32_t kLegacyTileRecordSize = 48;
constexpr uint32_t kSpriteRecordSize = 44;
constexpr uint32_t kSequenceRecordSize = 44;
constexpr uint32_t kParticleRecordSize = 32;

enum LayerType : int32_t {
    LAYER_TYPE_BACKGROUND = 1,
    LAYER_TYPE_INSTANCES = 2,
    LAYER_TYPE_ASSETS = 3,
    LAYER_TYPE_TILES = 4,
    LAYER_TYPE_EFFECT = 6,
};

enum EffectPropertyType : int32_t {
    EFFECT_PROPERTY_NUMBER = 0,
    EFFECT_PROPERTY_COLOUR = 1,
    EFFECT_PROPERTY_TEXT = 2,
};

struct EffectProperty {
    int32_t type;
    uint32_t nameOffset;
    const char* name;
    const char* value;
};

bool Flag(CDataReader& record) {
    return record.U32() != 0;
}

uint32_t Blend(uint32_t colour) {
    return colour & 0xFFFFFF;
}

float Alpha(uint32_t colour) {
    return static_cast<float>(colour >> 24) / 255.0f;
}

// A number text: it must start with a digit, or with "-" and a digit.
bool ParseNumber(const char* text, float* out) {
    const bool numeric = std::isdigit(static_cast<unsigned char>(text[0])) ||
                         (text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1])));
    double value = 0;
    if (!numeric || !String_TryToReal(text, &value)) return false;
    *out = static_cast<float>(value);
    return true;
}

// "#" and hexadecimal digits, read up to the first character that is not one; the low 32 bits.
uint32_t ParseColour(const char* text) {
    uint32_t value = 0;
    for (const char* digit = text + 1; std::isxdigit(static_cast<unsigned char>(*digit)); ++digit) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*digit)));
        value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

// A number text that is not one is the argument conversion's error; the load goes on with 0. There
// is no script to catch an error raised while the game loads, so it is written to the debug console.
void AppendValue(CLayerEffectParam& param, const EffectProperty& property) {
    if (param.type == LAYER_EFFECT_TEXT) {
        param.texts.emplace_back(property.value);
    } else if (property.type == EFFECT_PROPERTY_COLOUR) {
        const uint32_t colour = property.value[0] == '#' ? ParseColour(property.value) : 0;
        for (int shift = 0; shift < 32; shift += 8)
            param.floats.push_back(static_cast<float>((colour >> shift) & 0xFF) / 255.0f);
    } else {
        float number = 0;
        if (!ParseNumber(property.value, &number))
            DebugConsole().Output("unable to convert string \"%s\" to float\n", property.value);
        param.floats.push_back(number);
    }
}

// The effect settings of a layer: usable properties (a value that names no .png or .jpg file), one
// parameter for every run of properties with the same name offset.
std::unique_ptr<CLayerEffectSettings> ReadEffect(CDataReader& record, const char* typeName, uint32_t count) {
    CDataImage& image = record.Image();
    std::vector<EffectProperty> usable;
    for (uint32_t i = 0; i < count && !record.Failed(); ++i) {
        EffectProperty property;
        property.type = record.I32();
        property.nameOffset = record.U32();
        const uint32_t valueOffset = record.U32();
        property.name = image.TextAt(property.nameOffset, "an effect property name");
        property.value = image.TextAt(valueOffset, "an effect property value");
        if (!property.value || std::strstr(property.value, ".png") || std::strstr(property.value, ".jpg"))
            continue;
        usable.push_back(property);
    }
    if (!typeName || record.Failed()) return nullptr;
    auto settings = std::make_unique<CLayerEffectSettings>();
    settings->typeName = typeName;
    settings->affectsSingleLayer = 1;
    for (size_t i = 0; i < usable.size(); ++i) {
        const EffectProperty& property = usable[i];
        if (i == 0 || property.nameOffset != usable[i - 1].nameOffset) {
            CLayerEffectParam& param = settings->params.emplace_back();
            param.name = property.name ? property.name : "";
            param.type = property.type == EFFECT_PROPERTY_TEXT ? LAYER_EFFECT_TEXT : LAYER_EFFECT_FLOAT;
        }
        AppendValue(settings->params.back(), property);
    }
    return settings;
}

// A new element of the layer, given what fill sets before it joins the room's maps (which file an
// instance element under its instance's id); memory refused on the way takes it back out and raises.
template <typename T, typename Fill>
T* NewElement(CRoom* room, CLayer* layer, const char* name, Fill&& fill) {
    T* element = static_cast<T*>(Layer_TakeElement(T().kind));
    element->id = CLayerManager::TakeElementId(room);
    try {
        if (name) element->name = name;
    } catch (...) {
        Layer_ReturnElement(element);
        throw;
    }
    fill(element);
    CLayerManager::InsertNewElement(room, layer, element, false);
    return element;
}

template <typename T> T* NewElement(CRoom* room, CLayer* layer, const char* name) {
    return NewElement<T>(room, layer, name, [](T*) {});
}

void ReadBackground(CRoom* room, CLayer* layer, CDataReader& data) {
    auto settings = std::make_unique<CBackgroundElementData>();
    settings->visible = Flag(data);
    settings->foreground = Flag(data);
    settings->spriteIndex = data.I32();
    settings->htiled = Flag(data);
    settings->vtiled = Flag(data);
    settings->stretch = Flag(data);
    const uint32_t colour = data.U32();
    settings->blend = Blend(colour);
    settings->alpha = Alpha(colour);
    settings->imageIndex = data.F32();
    settings->imageSpeed = data.F32();
    settings->speedType = data.I32();
    if (data.Failed()) return;
    auto* element =
        NewElement<CBackgroundLayerElement>(room, layer, layer->name ? layer->name->c_str() : nullptr);
    element->settings = std::move(settings);
}

void ReadInstances(CRoom* room, CLayer* layer, CDataReader& data) {
    const uint32_t count = data.Count(4);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t instanceId = data.I32();
        NewElement<CInstanceLayerElement>(room, layer, nullptr, [instanceId](CInstanceLayerElement* element) {
            element->instanceId = instanceId;
        });
    }
}

void ReadLegacyTile(CRoom* room, CLayer* layer, CDataReader& record) {
    auto* tile = NewElement<CTileLayerElement>(room, layer, nullptr);
    tile->visible = 1;
    tile->x = static_cast<float>(record.I32());
    tile->y = static_cast<float>(record.I32());
    tile->spriteIndex = record.I32();
    tile->left = record.I32();
    tile->top = record.I32();
    tile->width = record.I32();
    tile->height = record.I32();
    record.Skip(8); // depth and tile id: not used
    tile->xscale = record.F32();
    tile->yscale = record.F32();
    const uint32_t colour = record.U32();
    tile->blend = Blend(colour);
    tile->alpha = Alpha(colour);
}

void ReadSprite(CRoom* room, CLayer* layer, CDataReader& record) {
    const char* name = record.String();
    auto* sprite = NewElement<CSpriteLayerElement>(room, layer, name);
    sprite->spriteIndex = record.I32();
    sprite->x = static_cast<float>(record.I32());
    sprite->y = static_cast<float>(record.I32());
    sprite->xscale = record.F32();
    sprite->yscale = record.F32();
    const uint32_t colour = record.U32();
    sprite->blend = Blend(colour);
    sprite->alpha = Alpha(colour);
    sprite->imageSpeed = record.F32();
    sprite->speedType = record.I32();
    sprite->imageIndex = sprite->framePosition = record.F32();
    sprite->angle = record.F32();
}

void ReadSequence(CRoom* room, CLayer* layer, CDataReader& record) {
    const char* name = record.String();
    auto* sequence = NewElement<CSequenceLayerElement>(room, layer, name);
    sequence->sequenceIndex = record.I32();
    sequence->x = static_cast<float>(record.I32());
    sequence->y = static_cast<float>(record.I32());
    sequence->xscale = record.F32();
    sequence->yscale = record.F32();
    const uint32_t colour = record.U32();
    sequence->blend = Blend(colour);
    sequence->alpha = Alpha(colour);
    sequence->playbackSpeed = record.F32();
    sequence->speedType = record.I32();
    sequence->headPosition = record.F32();
    sequence->angle = record.F32();
}

void ReadParticle(CRoom* room, CLayer* layer, CDataReader& record) {
    const char* name = record.String();
    auto* particle = NewElement<CParticleLayerElement>(room, layer, name);
    particle->assetIndex = record.I32();
    particle->x = static_cast<float>(record.I32());
    particle->y = static_cast<float>(record.I32());
    particle->xscale = record.F32();
    particle->yscale = record.F32();
    const uint32_t colour = record.U32();
    particle->blend = Blend(colour);
    particle->alpha = Alpha(colour);
    particle->angle = record.F32();
}

// The records of one asset list (offset 0: none; an entry of 0 is skipped).
template <typename Read>
void ReadAssetList(CDataReader& chunk, uint32_t offset, uint32_t size, const char* what, Read read) {
    if (offset == 0) return;
    for (uint32_t entry : RoomListIn(chunk, offset, what)) {
        if (entry == 0) continue;
        CDataReader record = RoomRecordIn(chunk, entry, size, what);
        if (chunk.Failed()) return;
        read(record);
    }
}

void ReadAssets(CRoom* room, CLayer* layer, CDataReader& chunk, CDataReader& data) {
    uint32_t lists[4];
    for (uint32_t& list : lists)
        list = data.U32();
    if (data.Failed()) return;
    auto into = [&](void (*read)(CRoom*, CLayer*, CDataReader&)) {
        return [room, layer, read](CDataReader& record) { read(room, layer, record); };
    };
    ReadAssetList(chunk, lists[0], kLegacyTileRecordSize, "a legacy tile record", into(ReadLegacyTile));
    ReadAssetList(chunk, lists[1], kSpriteRecordSize, "a sprite record", into(ReadSprite));
    ReadAssetList(chunk, lists[2], kSequenceRecordSize, "a sequence record", into(ReadSequence));
    ReadAssetList(chunk, lists[3], kParticleRecordSize, "a particle system record", into(ReadParticle));
}

void ReadTiles(CRoom* room, CLayer* layer, CDataReader& data) {
    const int32_t tileSet = data.I32();
    const int32_t width = data.I32();
    const int32_t height = data.I32();
    if (data.Failed() || tileSet < 0) return;
    const uint64_t cells =
        static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
    if (width < 0 || height < 0 || cells * 4 > data.Remaining()) {
        data.Image().SetFault("a tile map of %d x %d cells at %u does not fit in the chunk", width, height,
                              data.Pos());
        return;
    }
    if (!data.Image().Draw(cells * 4, "a tile map's cells")) return;
    const uint8_t* bytes = data.Bytes(static_cast<uint32_t>(cells * 4));
    std::vector<uint32_t> words(cells);
    for (size_t i = 0; i < cells; ++i)
        words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                   static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    auto* map = NewElement<CTilemapLayerElement>(room, layer, layer->name ? layer->name->c_str() : nullptr);
    map->tileSetIndex = tileSet;
    map->width = width;
    map->height = height;
    map->SetOwnedCells(words.data(), static_cast<int64_t>(cells));
}

void ReadLayer(CRoom* room, CDataReader& chunk, uint32_t offset) {
    CDataReader record = RoomRecordFrom(chunk, offset, "a layer record");
    if (chunk.Failed()) return;
    if (record.Remaining() < kLayerHeaderSize) {
        RoomRecordIn(chunk, offset, kLayerHeaderSize, "a layer record");
        return;
    }
    if (!chunk.Image().Draw(kLayerHeaderSize, "a layer record")) return;
    const char* name = record.String();
    const int32_t id = record.I32();
    const int32_t type = record.I32();
    const int32_t depth = record.I32();
    const float xOffset = record.F32(), yOffset = record.F32();
    const float hspeed = record.F32(), vspeed = record.F32();
    const bool visible = Flag(record);
    const bool effectEnabled = Flag(record);
    const char* effectType = record.String();
    const uint32_t propertyCount = record.Count(kEffectPropertySize);
    std::unique_ptr<CLayerEffectSettings> settings = ReadEffect(record, effectType, propertyCount);
    if (chunk.Failed()) return;

    CLayer* layer = Layer_Pools().layers.Take();
    layer->id = id;
    layer->depth = depth;
    layer->xOffset = xOffset;
    layer->yOffset = yOffset;
    layer->hspeed = hspeed;
    layer->vspeed = vspeed;
    layer->visible = visible;
    layer->effectHooks = layer->effectEnabled = effectEnabled;
    layer->effectSettings = std::move(settings);
    // In the id map before the list (a listed layer its id cannot find would outlive its instances'
    // elements); a refusal returns it to its pool and fails the load.
    try {
        layer->SetName(name);
        if (!room->layers.layerMap.Insert(layer->id, layer)) throw std::bad_alloc();
    } catch (...) {
        CLayerManager::FreeLayer(layer);
        throw;
    }
    // Linked before its elements are read, so that whatever they hold is freed with the template.
    room->layers.LinkBeforeFirstDeeper(layer);
    Layer_HighestDataLayerID = std::max(Layer_HighestDataLayerID, layer->id);

    switch (type) {
    case LAYER_TYPE_BACKGROUND:
        ReadBackground(room, layer, record);
        break;
    case LAYER_TYPE_INSTANCES:
        ReadInstances(room, layer, record);
        break;
    case LAYER_TYPE_ASSETS:
        ReadAssets(room, layer, chunk, record);
        break;
    case LAYER_TYPE_TILES:
        ReadTiles(room, layer, record);
        break;
    case LAYER_TYPE_EFFECT:
        if (layer->effectSettings) layer->effectSettings->affectsSingleLayer = 0;
        break;
    default:
        break;
    }
}

} // namespace

void CLayerManager::LoadRoomLayers(CRoom* room, CDataReader& chunk, uint32_t listOffset) {
    if (!room || listOffset == 0) return;
    Init();
    try {
        for (uint32_t offset : RoomListIn(chunk, listOffset, "a layer list")) {
            if (chunk.Failed()) return;
            if (offset != 0) ReadLayer(room, chunk, offset);
        }
    } catch (const std::bad_alloc&) {
        chunk.Image().SetFault("no memory for the layers of a room");
    }
}
