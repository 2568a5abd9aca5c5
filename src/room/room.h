// CRoom: the record of one room in two roles. A room template holds a room's settings and its
// definitions (placed instances, legacy tiles) from load to shut-down; a run-time room state is made
// from a template when the game enters the room and is kept while the room is persistent. The
// instance lists are the instance layer's CRoomInstances.
//
// Definitions are shared: a run-time state made from a template refers to the template's definition
// record and lists, unless it owns private copies (rooms made by room_add and room_duplicate). A
// list is replaced, never changed in place, so sharing stays safe when a template changes.
#pragma once

#include "instance/instances/room_instances.h"
#include "room/layers/room_layers.h"
#include "room/room_tiles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCode;

// One of the 8 legacy background slots.
struct RoomBackground {
    uint8_t visible = 0;
    uint8_t foreground = 0;
    int32_t index = -1;
    float x = 0, y = 0;
    uint8_t tileHorizontally = 1, tileVertically = 1;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

// One of the 8 views. The rectangle fields are the older view model; in games of the newer data
// format the camera named by cameraId is what the view shows.
struct RoomView {
    uint8_t visible = 0;
    float xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followObject = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// A legacy tile of a run-time room.
struct RoomTile {
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    uint8_t visible;
};

// A placed instance as the room's data gives it. The two code fields are slots of the code table
// (-1 for none).
struct RoomInstanceDefinition {
    int32_t x, y;
    int32_t objectIndex; // negative: skipped
    int32_t id;
    int32_t creationCode;
    float xscale, yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour; // blend in the low 24 bits, alpha 0..255 in the top byte
    float angle;
    int32_t preCreateCode;
};

// What a room keeps of its ROOM record: where it lies in the game data image (0 for a private
// record), its version and its speed.
struct RoomDefinitionRecord {
    uint32_t offset = 0;
    int16_t version = 0;
    int32_t speed = 30;
};

using RoomInstanceDefinitions = std::vector<RoomInstanceDefinition>;

class CRoom : public CRoomInstances {
  public:
    // A room with every setting at its default (Clear). Memory refused for its layer maps throws
    // std::bad_alloc (when the refusal did not raise already): no room is made.
    CRoom();
    ~CRoom() override;

    // Resets every setting to its default, releases both instance lists, the creation order, the
    // legacy tiles and the definitions, empties the layers and the id lists, and rebuilds the
    // collision tree from the current room (forgetting tracking; the all-objects-tracked flag is
    // cleared); the physics world goes after the instances. In games of the newer data format the views'
    // cameras are forgotten.
    void Clear();
    // Fills this room from a template: settings, backgrounds, views (in games of the newer data format
    // each with a clone of the template view's camera), layers (copied) and definitions (private
    // copies when this room owns its definitions, else shared). With instantiate set, builds the
    // legacy tiles and the instances of the definitions (in creation order, each on the layer whose
    // element names its id; no event runs; an error meanwhile names the instance's object), after a physics world of the template's settings when the
    // template has one, each instance with its body; without it and without own definitions, copies
    // the template's tiles. Templates hold no live instances.
    void CreateFromResource(const CRoom& source, bool clearFirst, bool instantiate);
    // Tears the room down before it is deleted. The room is current meanwhile: in games of the newer
    // data format its instances that are neither dead nor persistent (nor deactivated, on the active
    // list) get flag 0x80 and their Clean Up event, except those the Clean Up events made; the carried
    // persistent instances that are in it leave it without being freed; then everything is cleared.
    void ReleaseContents();
    // Adds each background slot's speeds to its position (the scroll phase).
    void ScrollBackgrounds();
    // room_instance_add: a new definition at (x, y) truncated, of the object, with the next instance
    // id (which becomes the last instance id), scale 1, image speed 1, white at full alpha, no code;
    // the room gets a private list one longer. Answers the id. Refused memory (std::bad_alloc) leaves the
    // list and the last instance id as they were.
    int32_t AddInstanceDefinition(float x, float y, int32_t objectIndex);
    // room_instance_clear: the room has no instance definitions.
    void ClearInstanceDefinitions();
    // Private definitions: a private record of speed 30 and empty lists (room_add).
    void InitOwnDefinitions();
    [[nodiscard]] CInstance* AddInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) override;
    CLayer* FindLayer(int32_t id) override;
    CLayer* FindLayerByName(const char* name) override;

    // The layer side of the instance lists (CRoomInstances).
    void PlaceOnLayer(CInstance* instance, CLayer* layer) override;
    void RemoveFromLayer(CInstance* instance) override;
    void ActivationChanged(CInstance* instance) override;
    void DepthChanged(CInstance* instance) override;
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    int32_t Speed() const override { return speed; }

    // The id lists of the layer and effects managers. Sequence element ids may repeat; an effect
    // layer id is listed once. Removal moves the last entry into the freed place.
    void AddSequenceElementId(int32_t id);
    void RemoveSequenceElementId(int32_t id);
    void AddUniqueId(int32_t id);
    void RemoveEffectLayerId(int32_t id);
    void ClearEffectLayerIds();

    int32_t lastTileIndex = -1;
    std::string caption;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    uint32_t backgroundColour = 0xC0C0C0;
    uint8_t showBackgroundColour = 1;
    RoomBackground backgrounds[8];
    uint8_t viewsEnabled = 0;
    uint8_t clearToWindowColour = 0;
    uint8_t clearDisplay = 0;
    RoomView views[8];
    std::string creationCodeName;
    std::shared_ptr<CCode> creationCode;
    uint8_t physicsWorld = 0;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0;
    std::vector<int32_t> creationOrder;
    std::shared_ptr<const RoomDefinitionRecord> definition;
    std::shared_ptr<const RoomInstanceDefinitions> instanceDefinitions;
    std::shared_ptr<const RoomTileDefinitions> tileDefinitions;
    std::vector<RoomTile> tiles;
    std::string name;
    uint8_t ownsDefinitions = 0;
    RoomLayers layers;
    std::vector<int32_t> sequenceElementIds;
    std::vector<int32_t> effectLayerIds;

  private:
    // Makes the instances of the definitions in list order (skipping negative objects and carried
    // ids) and records their ids in the creation order.
    void CreateInstancesFromDefinitions();
};

// Releases and deletes every room of the list (CRoom::ReleaseContents first); the list is left empty.
void Room_DeleteAll(std::vector<CRoom*>& rooms);
