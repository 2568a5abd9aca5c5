// The records of a room's layers: CLayer, the element header CLayerElement with its eight kinds, the
// effect settings a layer carries from the room data, the legacy tile blocks, and the collector proxy
// that keeps a layer's script and effect values alive.
//
// Every record comes from a pool (layer_pool.h) and holds its defaults when taken. A layer owns its
// name, its effect settings and the link to its proxy; an element owns what its kind lists as owned
// (background settings, a legacy tile block's stored tiles and blocks, a tile map's cells and kept
// vertices). Element names are copies. Main thread only.
#pragma once

#include "room/room_tiles.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CInstance;
class CLayer;
class Layer_GCProxy;

enum LayerElementKind : int32_t {
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_TILE_BLOCK = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLE = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
};

// Value types of an effect parameter.
enum LayerEffectValueType : int32_t {
    LAYER_EFFECT_FLOAT = 1,
    LAYER_EFFECT_INT = 2,
    LAYER_EFFECT_BYTE = 3,
    LAYER_EFFECT_TEXT = 4,
};

// One parameter: its values are in the vector of its type.
struct CLayerEffectParam {
    std::string name;
    int32_t type = 0;
    std::vector<float> floats;
    std::vector<int32_t> integers;
    std::vector<uint8_t> bytes;
    std::vector<std::string> texts;

    int32_t ValueCount() const;
};

struct CLayerEffectSettings {
    std::string typeName;
    std::vector<CLayerEffectParam> params;
    uint8_t affectsSingleLayer = 1; // 0 for a layer of the effect kind
};

struct CLayerElement {
    explicit CLayerElement(int32_t elementKind) : kind(elementKind) {}

    int32_t kind;
    int32_t id = -1;
    bool runtimeReady = false;
    std::string name; // empty: none
    CLayer* layer = nullptr;
    CLayerElement* next = nullptr;
    CLayerElement* previous = nullptr;
};

struct CBackgroundElementData {
    uint8_t visible = 1;
    uint8_t foreground = 0;
    int32_t spriteIndex = -1;
    uint8_t htiled = 0, vtiled = 0;
    float xscale = 1, yscale = 1;
    uint8_t stretch = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    float imageIndex = 0;
    float imageSpeed = 1;
    int32_t speedType = 0; // 1 frames per game frame, otherwise frames per second
};

struct CBackgroundLayerElement : CLayerElement {
    CBackgroundLayerElement() : CLayerElement(LAYER_ELEMENT_BACKGROUND) {}
    std::unique_ptr<CBackgroundElementData> settings;
};

struct CInstanceLayerElement : CLayerElement {
    CInstanceLayerElement() : CLayerElement(LAYER_ELEMENT_INSTANCE) {}
    int32_t instanceId = -1;
    CInstance* instance = nullptr; // bound instance
};

struct CLegacyTile {
    float x = 0, y = 0;
    int32_t index = 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    uint8_t visible = 0;
};

constexpr int32_t kTileBlockSlots = 32;

struct CTileBlock {
    CLegacyTile tiles[kTileBlockSlots];
    int32_t used = 0;
    CTileBlock* next = nullptr;
    CTileBlock* previous = nullptr;
};

struct CTileBlockLayerElement : CLayerElement {
    CTileBlockLayerElement() : CLayerElement(LAYER_ELEMENT_TILE_BLOCK) {}
    std::unique_ptr<RoomTileDefinitions> storedTiles; // the tiles the blocks are built from
    int32_t tileCount = 0;
    CTileBlock* blockHead = nullptr;
    CTileBlock* blockTail = nullptr;
    int32_t blockCount = 0;
};

struct CSpriteLayerElement : CLayerElement {
    CSpriteLayerElement() : CLayerElement(LAYER_ELEMENT_SPRITE) {}
    int32_t spriteIndex = -1;
    float framePosition = 0;
    float playDirection = 1;
    float imageIndex = 0;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
};

// The vertices a tile map's drawing keeps between draws (tilemap_draw_cache.h).
struct CTilemapDrawCache;
struct TilemapDrawCacheDelete {
    void operator()(CTilemapDrawCache* cache) const;
};

struct CTilemapLayerElement : CLayerElement {
    CTilemapLayerElement() : CLayerElement(LAYER_ELEMENT_TILEMAP) {}
    int32_t tileSetIndex = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0; // in cells
    float frame = 0;
    // width x height tile words, row after row: the data image's words for a template built from the
    // room data (cellsInImage), else an owned array.
    uint32_t* cells = nullptr;
    bool cellsInImage = false;
    uint32_t mask = 0x7FFFFFFF;
    // Made by the first batched draw (which a const element may be); owned.
    mutable std::unique_ptr<CTilemapDrawCache, TilemapDrawCacheDelete> drawCache;

    // Resizes the map, keeping the overlapping cells row by row; sizes below 1 become 1.
    void SetSize(int32_t newWidth, int32_t newHeight);
    // Owns a copy of count words (none for 0).
    void SetOwnedCells(const uint32_t* words, int64_t count);
    void FreeCells();
};

struct CParticleLayerElement : CLayerElement {
    CParticleLayerElement() : CLayerElement(LAYER_ELEMENT_PARTICLE) {}
    int32_t systemId = -1;
    int32_t assetIndex = -1;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
};

struct CTileLayerElement : CLayerElement {
    CTileLayerElement() : CLayerElement(LAYER_ELEMENT_TILE) {}
    uint8_t visible = 0;
    int32_t spriteIndex = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0; // source size
    float xscale = 1, yscale = 1;
    float extra = 0; // saved and restored, read by nothing else
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    int32_t left = 0, top = 0; // source position
};

struct CSequenceLayerElement : CLayerElement {
    CSequenceLayerElement() : CLayerElement(LAYER_ELEMENT_SEQUENCE) {}
    int32_t sequenceIndex = -1;
    int32_t instanceIndex = -1; // the live sequence instance
    float playbackSpeed = 1;
    int32_t speedType = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
    float headPosition = 0;
    uint32_t changeMask = 0;
};

class CLayer {
  public:
    CLayer();
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    // Releases what the layer owns (name, effect settings, script and effect values, the proxy link)
    // and puts every field back to its default.
    void Reset();

    // Store a begin or end script (validated as a script reference, naming "layer_script_begin" or
    // "layer_script_end"; an invalid value leaves the old one) or an effect value (not validated).
    // An object value gives the layer its proxy first.
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetEffect(const RValue* value);
    // A non-object value whose integer is 0 or more, or a method object.
    bool HasBeginScript() const;
    bool HasEndScript() const;

    void SetName(const char* text); // a copy; null: none

    int32_t id = -1;
    int32_t depth = 0;
    float xOffset = 0, yOffset = 0;
    float hspeed = 0, vspeed = 0;
    bool visible = true;
    bool destroyGuard = false; // being emptied: neither destroyed nor merged away meanwhile
    bool automatic = false;
    std::optional<std::string> name;
    RValue beginScript;
    RValue endScript;
    bool effectHooks = true;
    bool effectEnabled = true;
    RValue effect;
    std::unique_ptr<CLayerEffectSettings> effectSettings;
    int32_t shader = -1;
    CLayerElement* elementHead = nullptr;
    CLayerElement* elementTail = nullptr;
    int32_t elementCount = 0;
    CLayer* next = nullptr;
    CLayer* previous = nullptr;
    Layer_GCProxy* proxy = nullptr;

  private:
    void StoreValue(RValue* slot, const RValue* value);
    void DetachProxy();
};

// The collector's view of a layer (object kind 7, no slots): while the layer lives it sits in the root
// container, and its mark reaches the layer's begin script, end script and effect value.
class Layer_GCProxy : public QXObjectBase {
  public:
    explicit Layer_GCProxy(CLayer* layer);
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CLayer* layer;
};

// An element list: links, head and tail (the layer's count is kept by the callers).
void LayerElements_PushHead(CLayer* layer, CLayerElement* element);
void LayerElements_Append(CLayer* layer, CLayerElement* element);
void LayerElements_InsertAfter(CLayer* layer, CLayerElement* after, CLayerElement* element);
void LayerElements_Unlink(CLayer* layer, CLayerElement* element);

// The bound instance of an instance element, or null for other kinds.
CInstance* LayerElement_BoundInstance(const CLayerElement* element);
