// Writers of the rooms chunk ("ROOM") and the time lines chunk ("TMLN").
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RoomBackgroundInfo {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool tileHorizontally = true, tileVertically = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

struct RoomViewInfo {
    bool visible = false;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followObject = -1;
};

struct RoomInstanceInfo {
    int32_t x = 0, y = 0;
    int32_t objectIndex = 0;
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1, yscale = 1;
    float imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
    int32_t preCreateCode = -1;
};

struct RoomTileInfo {
    int32_t x = 0, y = 0;
    int32_t background = 0;
    int32_t left = 0, top = 0, width = 16, height = 16;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

// One effect property of a layer: type 0 number, 1 colour, 2 text. A value of none writes offset 0.
struct RoomEffectPropertyInfo {
    int32_t type = 0;
    std::string name;
    std::optional<std::string> value;
};

struct RoomLayerBackgroundInfo {
    bool visible = true, foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF;
    float imageIndex = 0, imageSpeed = 1;
    int32_t speedType = 0;
};

// A sprite, sequence or particle system record of an asset layer (the fields each kind has).
struct RoomAssetInfo {
    std::string name;
    int32_t index = 0; // sprite, sequence or particle asset
    int32_t x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float speed = 1; // image speed, playback speed
    int32_t speedType = 0;
    float position = 0; // image index, head position
    float angle = 0;
};

enum RoomLayerType : int32_t {
    ROOM_LAYER_BACKGROUND = 1,
    ROOM_LAYER_INSTANCES = 2,
    ROOM_LAYER_ASSETS = 3,
    ROOM_LAYER_TILES = 4,
    ROOM_LAYER_EFFECT = 6,
};

struct RoomLayerInfo {
    std::string name; // empty: none
    int32_t id = 0;
    int32_t type = ROOM_LAYER_INSTANCES;
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    bool effectEnabled = true;
    std::string effectType; // empty: no effect settings
    std::vector<RoomEffectPropertyInfo> properties;
    RoomLayerBackgroundInfo background;
    std::vector<int32_t> instances;
    // Asset lists: an empty list is written as offset 0.
    std::vector<RoomTileInfo> legacyTiles;
    std::vector<RoomAssetInfo> sprites, sequences, particles;
    int32_t tileSet = -1;
    int32_t tilesWide = 0, tilesHigh = 0;
    std::vector<uint32_t> tiles; // written as they stand
};

struct RoomInfo {
    bool present = true; // false leaves the index empty (offset 0)
    std::string name;
    std::string caption; // empty: none
    int32_t width = 640, height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint16_t flags = 0; // bit 0 views enabled, bit 1 clear to window colour, bit 2 keep the display
    int16_t version = 1;
    std::vector<RoomBackgroundInfo> backgrounds;
    std::vector<RoomViewInfo> views;
    std::vector<RoomInstanceInfo> instances;
    std::vector<RoomTileInfo> tiles;
    std::vector<RoomLayerInfo> layers; // record version 2 on
    std::vector<int32_t> sequences;    // record version 3 on: sequence indices (none: offset 0)
    bool physics = false;
    float gravityX = 0, gravityY = 10;
    float pixelsToMetres = 0.1f;
};

// Records in the layout of the byte-code version: the physics fields from version 6 (or when the
// record version puts a layer list after them, then zero), then for record version 2 the layer list and
// for version 3 the sequence list offset (0 when the room lists no sequence), the list a count and the
// indices.
void DataWin_WriteRooms(CDataWinWriter& w, const std::vector<RoomInfo>& rooms, uint8_t bytecodeVersion);

struct TimeLineMomentInfo {
    int32_t time;
    int32_t codeIndex; // written at +32 of the moment's only action record
};

struct TimeLineInfo {
    bool present = true;
    std::string name;
    std::vector<TimeLineMomentInfo> moments; // in ascending time order
};

// Each entry: name, moment count, then per moment its time and the offset of its action list.
void DataWin_WriteTimeLines(CDataWinWriter& w, const std::vector<TimeLineInfo>& lines);
