/*
 * Builds a small game data file with two rooms, one nearly empty and one crowded, and counts what
 * a running room holds. RoomWorld_File has Build assemble the bytes, writes them to a temporary
 * file once and returns the same path from then on. The crowded room and the census expected of it
 * are derived from the same constants, so a scenario can compare that census with the one
 * RoomWorld_Count takes from the live room.
 */
#include "room_world.h"

#include "sites_scenario.h"

#include "datawin/background_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/particle_chunks.h"
#include "datawin/room_chunk.h"
#include "datawin/sequence_chunks.h"
#include "datawin/sprite_chunk.h"
#include "datawin/writer.h"
#include "gamedata/canvas.h"
#include "gamedata/texture_atlas.h"
#include "loader/game_link.h"
#include "room/layers/layer.h"
#include "room/room.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kSide = 512;
// More of each than the first size of what holds them: the instance elements' pool (256), the layer
// and element maps (128 slots, grown at 60 %), the layer pool (32), the pools of background, tile-map,
// sequence and particle elements (32), of sprite elements (64) and of tile elements (1024).
constexpr int32_t kInstancesPerLayer = 160;
constexpr int32_t kTileLayers = 36;
constexpr int32_t kBackgroundLayers = 40;
constexpr int32_t kSprites = 70;
constexpr int32_t kTiles = 1040;
constexpr int32_t kSequences = 34;
constexpr int32_t kParticleSystems = 34;
constexpr int32_t kFirstInstanceId = 100001;

// Names the asset by its number and scatters it inside the room by wrapping at kSide: n = 14 gives
// x = 518 % 512 = 6 and y = 742 % 512 = 230. The same n gives the same place on every run.
RoomAssetInfo Asset(const char* prefix, int32_t n) {
    RoomAssetInfo asset;
    asset.name = prefix + std::to_string(n);
    asset.x = (n * 37) % kSide;
    asset.y = (n * 53) % kSide;
    return asset;
}

RoomInfo StartRoom() {
    RoomInfo room;
    room.name = "rm_start";
    room.width = room.height = 64;
    room.speed = 60;
    room.version = 2;
    RoomLayerInfo layer;
    layer.name = "Instances";
    layer.id = 1;
    room.layers = {layer};
    return room;
}

RoomInfo CrowdedRoom() {
    RoomInfo room;
    room.name = "rm_crowded";
    room.width = room.height = kSide;
    room.speed = 60;
    room.version = 2;
    // One counter numbers the layers of all types, because the room's layer map is keyed by id:
    // instance layers take 1 and 2, tile layers 3 to 38, backgrounds 39 to 78 and asset layers 79
    // to 81.
    int32_t id = 1;
    for (int32_t l = 0; l < 2; ++l) {
        RoomLayerInfo layer;
        layer.name = "Instances " + std::to_string(l);
        layer.id = id++;
        layer.depth = 10 * l;
        for (int32_t i = 0; i < kInstancesPerLayer; ++i) {
            RoomInstanceInfo instance;
            // Taken from the room-wide list before this instance is appended, so ids run on across
            // layers: the first layer has 100001 to 100160, the second starts at 100161.
            instance.id = kFirstInstanceId + static_cast<int32_t>(room.instances.size());
            instance.x = (instance.id * 29) % kSide;
            instance.y = (instance.id * 31) % kSide;
            // The layer lists only the id; the record itself goes into the room's list. Both are
            // needed to tie the instance to its layer.
            layer.instances.push_back(instance.id);
            room.instances.push_back(instance);
        }
        room.layers.push_back(layer);
    }
    for (int32_t l = 0; l < kTileLayers; ++l) {
        RoomLayerInfo layer;
        layer.name = "Tiles " + std::to_string(l);
        layer.id = id++;
        layer.type = ROOM_LAYER_TILES;
        layer.depth = 100 + l;
        layer.tileSet = 0;
        layer.tilesWide = layer.tilesHigh = 4;
        // One entry per cell, 4 x 4 = 16; change it together with tilesWide and tilesHigh.
        layer.tiles.assign(16, 1);
        room.layers.push_back(layer);
    }
    for (int32_t l = 0; l < kBackgroundLayers; ++l) {
        RoomLayerInfo layer;
        layer.name = "Back " + std::to_string(l);
        layer.id = id++;
        layer.type = ROOM_LAYER_BACKGROUND;
        layer.depth = 200 + l;
        layer.background.sprite = 0;
        room.layers.push_back(layer);
    }
    RoomLayerInfo sprites, sequences, particles;
    sprites.name = "Sprites", sequences.name = "Sequences", particles.name = "Particles";
    sprites.type = sequences.type = particles.type = ROOM_LAYER_ASSETS;
    sprites.id = id++, sequences.id = id++, particles.id = id++;
    sprites.depth = -10, sequences.depth = -20, particles.depth = -30;
    for (int32_t n = 0; n < kSprites; ++n)
        sprites.sprites.push_back(Asset("sprite_", n));
    // Tiles fill rows of 32, 512 pixels across. The last 16 of the 1040 form row 32 at y = 512,
    // just below the room's edge, and count as elements like the others.
    for (int32_t n = 0; n < kTiles; ++n) {
        RoomTileInfo tile;
        tile.x = (n % 32) * 16;
        tile.y = (n / 32) * 16;
        tile.id = 10000001 + n;
        sprites.legacyTiles.push_back(tile);
    }
    for (int32_t n = 0; n < kSequences; ++n)
        sequences.sequences.push_back(Asset("sequence_", n));
    for (int32_t n = 0; n < kParticleSystems; ++n)
        particles.particles.push_back(Asset("particles_", n));
    room.layers.push_back(sprites);
    room.layers.push_back(sequences);
    room.layers.push_back(particles);
    return room;
}

// Assets refer to each other by index, and each kind but the rooms has a single entry, so the
// zeros here and in CrowdedRoom mean that entry. The rooms are made first because the header needs
// their instance count.
std::vector<uint8_t> Build() {
    CDataWinWriter w;
    const std::vector<RoomInfo> rooms = {StartRoom(), CrowdedRoom()};
    GeneralHeaderInfo header;
    header.gameName = header.displayName = "Rooms";
    header.width = header.height = kSide;
    header.gameSpeed = 60;
    header.roomOrder = {0, 1};
    // With 320 instances the ids end at 100320 and this gives 100321, one past the highest in use.
    header.lastInstanceId = kFirstInstanceId + static_cast<int32_t>(rooms[1].instances.size());
    DataWin_WriteGeneralHeader(w, header);

    // One 32 x 16 frame: the sprite's, and the tile set's two tiles.
    Canvas frame(32, 16);
    frame.Rect(0, 0, 15, 15, {200, 40, 40, 255});
    frame.Rect(16, 0, 31, 15, {40, 40, 200, 255});
    TextureAtlas atlas;
    atlas.AddFrame(&frame);
    // The entries must be written before the sprite and the tile set, which both store entries[0];
    // the pages follow at the end through the same atlas.
    const std::vector<uint32_t> entries = atlas.WriteEntries(w);
    SpriteRecordInfo sprite;
    sprite.name = "spr_block";
    sprite.width = 32, sprite.height = 16;
    sprite.bboxRight = 31, sprite.bboxBottom = 15;
    sprite.versioned = true;
    sprite.frames = {entries[0]};
    sprite.masks = {DataWin_Mask(32, 16, [](int32_t, int32_t) { return true; })};
    DataWin_WriteSprites(w, {sprite}, true);
    BackgroundInfo tiles;
    tiles.name = "ts_block";
    tiles.pageEntry = entries[0];
    tiles.tileColumns = 2;
    tiles.tileCount = 2;
    tiles.frames = {0, 1};
    DataWin_WriteBackgrounds(w, {tiles});

    ObjectInfo object;
    object.name = "obj_block";
    object.sprite = 0;
    DataWin_WriteObjects(w, {object}, header.bytecodeVersion);

    // A sequence showing the sprite over its whole length.
    SequenceInfo sequence;
    sequence.name = "seq_block";
    SequenceTrackInfo graphic;
    graphic.name = "block";
    SequenceKeyframeInfo shown;
    shown.length = sequence.length;
    SequenceKeyInfo sprite0;
    sprite0.words = {0};
    shown.channels = {sprite0};
    graphic.keyframes = {shown};
    sequence.tracks = {graphic};
    DataWin_WriteSequences(w, {sequence});
    ParticleEmitterInfo stream;
    stream.lifeMin = stream.lifeMax = 20;
    DataWin_WriteParticleEmitters(w, {stream});
    ParticleSystemInfo system;
    system.name = "ps_block";
    system.emitters = {0};
    DataWin_WriteParticleSystems(w, {system});

    DataWin_WriteRooms(w, rooms, header.bytecodeVersion);
    atlas.WritePages(w);
    return w.Finish();
}

// Takes the instance total from the room's own counter, which RoomWalk_Current checks against the
// list, but counts layers and elements by walking them.
void Count(RoomCensus& census, const CRoom* room) {
    for (const CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next) {
        ++census.layers;
        // A kind outside the census array is skipped, which keeps the increment within bounds.
        for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next)
            if (element->kind >= 0 && element->kind < static_cast<int32_t>(std::size(census.elements)))
                ++census.elements[element->kind];
    }
    census.instances = room->active.count;
}

} // namespace

RoomCensus RoomWorld_CrowdedCensus() {
    RoomCensus census;
    // 2 + 36 + 40 + 3 = 81 layers, more than 60 % of the layer map's 128 slots (76.8), so the map
    // has to grow.
    census.layers = 2 + kTileLayers + kBackgroundLayers + 3;
    census.instances = 2 * kInstancesPerLayer;
    // Each instance is listed in exactly one layer, so instance elements and instances both come
    // to 320.
    census.elements[LAYER_ELEMENT_INSTANCE] = 2 * kInstancesPerLayer;
    census.elements[LAYER_ELEMENT_TILEMAP] = kTileLayers;
    census.elements[LAYER_ELEMENT_BACKGROUND] = kBackgroundLayers;
    census.elements[LAYER_ELEMENT_SPRITE] = kSprites;
    census.elements[LAYER_ELEMENT_TILE] = kTiles;
    census.elements[LAYER_ELEMENT_SEQUENCE] = kSequences;
    census.elements[LAYER_ELEMENT_PARTICLE] = kParticleSystems;
    return census;
}

// A null room yields the census as constructed, so a caller need not test for a current room
// first.
RoomCensus RoomWorld_Count(const CRoom* room) {
    RoomCensus census;
    if (room != nullptr) Count(census, room);
    return census;
}

// The element counts carry no labels; a number's position in the text is its kind's index in the
// array.
std::string RoomWorld_CensusText(const RoomCensus& census) {
    std::string text = "layers " + std::to_string(census.layers) + ", instances " + std::to_string(census.instances) +
                       ", elements by kind";
    for (int32_t count : census.elements)
        text += " " + std::to_string(count);
    return text;
}

std::string RoomWorld_File() {
    // Kept as plain characters: the exit handler that removes the file runs after the statics are gone.
    static char s_path[512];
    // s_path is filled only after a complete write, so a failed call returns an empty string and
    // the next call tries again.
    if (s_path[0] != '\0') return s_path;
    // The process id keeps runs going on at the same time from sharing a file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("alloc_sites_rooms_" + std::to_string(getpid()) + ".win")).string();
    const std::vector<uint8_t> bytes = Build();
    FILE* out = std::fopen(file.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // result counts because buffered bytes may fail to reach the disk only then.
    if (out != nullptr) written = std::fclose(out) == 0 && written;
    // The path must fit with its terminator, 511 characters at most, or the copy below would be
    // cut short.
    if (!written || file.size() >= sizeof s_path) {
        SitesScenario_Problem("the rooms' data file %s could not be written", file.c_str());
        return std::string();
    }
    std::snprintf(s_path, sizeof s_path, "%s", file.c_str());
    // Gone with the process, whichever way the run ends.
    std::atexit([] { std::remove(s_path); });
    return s_path;
}

// Given to the game driver before the start; sets these two counts and leaves the record's other
// fields as they came.
bool RoomWorld_FillLink(GameLinkRecord* record) {
    record->globalVariableCount = 4;
    record->instanceVariableCount = 4;
    return true;
}
