// CLayerManager: the operations over a room's layers and elements (room/layers/layer.h), their pools
// and ids.
//
// Ids: a layer read from the game data keeps its id, and the highest such id is remembered; a layer
// made at run time takes the next id of a counter that goes on above that and above every id handed
// out (from 1). Every element that needs an id takes the next of one process-wide counter (from 0,
// never reset). Past INT32_MAX both start again at their first id, passing over the ids the room
// holds.
//
// Order rules: a room's layers are sorted by depth (a layer added at a depth goes after those of equal
// depth). A layer's elements hold the instance elements of active instances first, other elements
// after them, and instance elements of deactivated instances last.
//
// Every operation does nothing (or answers null, -1 or false) for a null room, layer, element or
// instance. Layers exist only in games of the newer data format; the operations that place instances
// on layers do nothing in older games. Main thread only.
#pragma once

#include "base/numbers/counters.h"

#include <cstdint>
#include <vector>

class CDataReader;
class CInstance;
class CLayer;
class CRoom;
class SavedValueReader;
struct CLayerElement;
struct CInstanceLayerElement;
struct CParticleLayerElement;
struct CSequenceLayerElement;

// What a room start makes ahead (CLayerManager::PrepareRoomInstances): the lists its walk fills, sized,
// and the records of the automatic layers and instance elements it may make, taken from their pools.
// The records it holds when it goes back to their pools.
class CRoomStartStock {
  public:
    CRoomStartStock() = default;
    CRoomStartStock(const CRoomStartStock&) = delete;
    CRoomStartStock& operator=(const CRoomStartStock&) = delete;
    ~CRoomStartStock();

    // A record of the stock; from its pool once the stock has none left.
    CLayer* TakeLayer();
    CInstanceLayerElement* TakeInstanceElement();

    std::vector<int32_t> elementIds;
    std::vector<CInstance*> unplaced;
    std::vector<CLayer*> layers;
    std::vector<CInstanceLayerElement*> instanceElements;
};

// The process-wide ids and the layer target room (-1: the current room).
extern CIdCounter Layer_LayerIds;
extern int32_t Layer_HighestDataLayerID;
extern CIdCounter Layer_ElementIds;
extern int32_t Layer_TargetRoom;

namespace CLayerManager {

// Makes the pools (once) and releases the shared layer-script instance.
void Init();

// --- elements and their run-time state ---
// Links an element that carries its id into the layer and the room's maps: at the tail with toTail,
// else an instance element at the head and another element after the leading run of elements of
// active instances (at the head when there is none). An element of the same id leaves the map. False
// when a map could not take it (the element is linked all the same).
[[nodiscard]] bool InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool toTail);
// The same for a new element, whole or not at all: when a map cannot take it (memory refused), the
// element is taken back out and returned to its pool, and std::bad_alloc (or the error a game raises for
// refused memory) follows. An element on its layer but missing from the maps could not be found to be
// taken off again.
void InsertNewElement(CRoom* room, CLayer* layer, CLayerElement* element, bool toTail);
// The next element id: one counter for every room and kind, rising from 0 and, past INT32_MAX,
// starting again at 0, passing over the ids that the room (may be null) holds.
int32_t TakeElementId(CRoom* room);
CSequenceLayerElement* NewSequenceElement();
CParticleLayerElement* NewParticleElement();
// Gives the element its run-time state once: an instance element binds its instance (taking over the
// element that held it on another layer), a legacy tile block builds its blocks, a particle element
// gets its system, a sequence element its instance. An instance element whose instance is missing,
// and a sequence element that gets no instance ("Couldn't create new sequence instance for layer
// element\n" on the debug console), stay not ready.
void BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElement* element);
// Drops it: an instance element unbinds, a legacy tile block returns its blocks, a sequence element
// ends its instance (leaving the room's sequence ids when a room is given). Particle systems stay.
void ReleaseElementRuntimeData(CRoom* room, CLayerElement* element);

// --- lookups ---
CLayer* GetLayerFromID(CRoom* room, int32_t id);
// The first layer from the head whose name equals name regardless of ASCII case.
CLayer* GetLayerFromName(CRoom* room, const char* name);
// Through the one-entry cache, then the map (a hit becomes the cached element).
CLayerElement* GetElementFromID(CRoom* room, int32_t id, CLayer** layerOut = nullptr);
CInstanceLayerElement* FindInstanceEntry(CRoom* room, int32_t instanceId);
// The id of the layer whose element holds that instance id, else -1.
int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId);
// The room the layer built-ins act on: the template of the target room when it names one, else the
// current room.
CRoom* GetTargetRoom();

// --- layers ---
// A new layer with a fresh id at depth (named with a copy of name, unless null), linked into the room
// when one is given; returned either way. Memory refused on the way (the room's id map included) adds
// nothing and raises (std::bad_alloc, or the error a game raises for refused memory).
CLayer* AddLayer(CRoom* room, int32_t depth, const char* name);
// An automatic layer; its record from the stock when one is given.
CLayer* AddAutomaticLayer(CRoom* room, int32_t depth, CRoomStartStock* stock = nullptr);
void SetLastLayerID(int32_t id);
// Removes every element (destroying their instances with their Destroy events; elements those events
// put on the layer only leave it), then the layer. A layer being destroyed is left alone.
void DestroyLayer(CRoom* room, int32_t id);
// Returns a layer that is linked nowhere to its pool.
void FreeLayer(CLayer* layer);
// Moves a layer to depth: towards the head it goes before the layers of equal depth it passes, towards
// the tail after them. With merge, an automatic layer meets an automatic layer of exactly that depth on
// the way and joins it: its elements move over and it is freed; a layer being emptied (destroyGuard)
// only moves.
void MoveLayerToDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
// Every layer and element back to the pools (no instance destroyed); the maps emptied, their blocks kept.
void ClearRoomLayers(CRoom* room);
// Room end: every element drops its run-time state, also those the clean-up scripts it runs add; the
// shared layer-script instance is released.
void CleanRoomElements(CRoom* room);

// --- elements and instances ---
// Gives the element the next id and links it; with initialise set, also its run-time state. Answers the
// id given, also when the element's making ran a script that destroyed it (a sequence's create event).
// An element the room's maps cannot take, or a sequence element that gets no instance, is taken back
// out (-1), and so is one whose listing or instance raises: a refusal keeps nothing.
int32_t AddNewElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialise);
// Into the first layer of exactly that depth (only an automatic one when automatic is set; with it, one
// is made when missing); -1 when there is none. An element that gets no layer (none found, or memory
// refused for the automatic one) goes back to its pool, as AddNewElement's refusals do.
int32_t AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool initialise,
                             bool automatic);
// Binds the instance to the layer: an element of the room that names its id is reused (a bound one is
// refused: "Attempting to add instance %d multiple times to a layer\n"); the instance takes the
// on-layer flag, the layer's id and its depth. Instances held in the deactivated list go to the tail.
// Refused memory (std::bad_alloc, or the error a game raises for it) leaves the instance on no layer. A
// new element's record comes from the stock when one is given.
void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, CRoomStartStock* stock = nullptr);
// Finds the element by id and removes it; with destroyEmpty an automatic layer left empty goes too.
void RemoveElement(CRoom* room, int32_t id, bool destroyEmpty, bool destroyInstance);
// Out of the maps and the layer, its run-time state and owned data released, back to its pool; an
// instance element's instance leaves the layer (destroyed with its Destroy event with destroyInstance).
void RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
// Takes the instance off its layer (or just clears its on-layer state when its layer is gone).
void RemoveInstance(CRoom* room, CInstance* instance);
// Takes the instance's element off the layer ("Layer system integrity compromised, instance %d not on
// layer %d\n" when the element is on another); an automatic layer left empty is destroyed.
void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);

// --- building a room's layers ---
// The template's layers from the ROOM record's layer list at listOffset (a count and that many record
// offsets). Every record and list must lie inside the chunk: anything else is a fault of the image,
// and the layers read so far stay with the template (freed with it).
void LoadRoomLayers(CRoom* room, CDataReader& chunk, uint32_t listOffset);
// Replaces the room's layers by copies of the template's (elements keep their ids; none is ready). Each
// layer and element is copied whole or not at all: memory refused on the way raises, with the copies
// made before it kept.
void BuildRoomLayers(CRoom* room, const CRoom* source);
// Reads one saved layer block and adds the layer to the room (Layer_ReadSaved, Layer_AddSaved in
// layer_saved.h). False, with nothing added, when the block does not parse.
[[nodiscard]] bool DeserialiseLayer(CRoom* room, SavedValueReader& in);
// Makes ahead what AddRoomInstances will need for the room once it is the current room, with its
// active and deactivated instances the id map's: the room's maps made able to take every element and
// instance it inserts, the stock's lists sized and the records of its automatic layers and instance
// elements taken. Memory refused on the way raises (std::bad_alloc, or the error a game raises for
// refused memory) with the room's layers and elements as they were (its maps may have grown).
void PrepareRoomInstances(CRoom* room, CRoomStartStock& stock);
// Room start: every element gets its run-time state, every instance not on a layer is placed, and the
// elements of deactivated instances move to the tails of their layers. With a stock made by
// PrepareRoomInstances nothing here asks for memory but an element's own run-time state (a sequence's
// instance, a particle system, legacy tile blocks) and a list that scripts run meanwhile outgrew.
void AddRoomInstances(CRoom* room, CRoomStartStock* stock = nullptr);
// Puts an instance that is not on a layer onto the layer of its layer id, or else onto the automatic
// layer of its depth (truncated), made after the layers of that depth when missing.
void AddInstance(CRoom* room, CInstance* instance);
// After a depth change: the single-element automatic layer of the instance moves (merging) when the
// change is below 20; otherwise the instance moves to the automatic layer of its new depth.
void UpdateInstanceDepth(CRoom* room, CInstance* instance);
// After an activation change: the instance's element goes to the head (active) or the tail.
void UpdateInstanceElementOrder(CRoom* room, CInstance* instance);

// --- the layer animation step ---
// Scrolls the room's layers and advances their backgrounds, sprites and tile maps (newer format only).
void UpdateLayers(CRoom* room);

} // namespace CLayerManager

// Makes the shared layer-script instance when the layer has a usable begin or end script and it does
// not exist yet.
void Layer_EnsureScriptInstance(const CLayer* layer);
// Deletes it (the collector frees it when enabled) and forgets it.
void Layer_ReleaseScriptInstance();
