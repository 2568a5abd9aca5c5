// The room record: defaults, instantiation from a template, tear-down and the id lists.
#include "room/room.h"

#include "base/numbers/math_util.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "physics/physics_fixture.h"
#include "physics/physics_world.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/carried_instances.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room_start.h"
#include "runtime/state/loaded_game.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "script/code/code.h"

#include <algorithm>
#include <new>

namespace {

void RemoveMovingLast(std::vector<int32_t>& ids, int32_t id) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return;
    *found = ids.back();
    ids.pop_back();
}

} // namespace

CRoom::CRoom() {
    // hazards: no-script: a new room holds no instance, layer or element, so clearing it runs no event.
    Clear();
    // Made whole or not at all: maps that lost their blocks to a refusal would refuse every layer,
    // element and instance put in the room.
    if (!layers.Reserve(0, 0, 0)) throw std::bad_alloc();
}

CRoom::~CRoom() {
    // The layers are this class's: the instances leave them before the base releases its lists.
    ReleaseActive();
    ReleaseDeactivated();
    delete world;
    world = nullptr;
    CLayerManager::ClearRoomLayers(this);
}

void CRoom::Clear() {
    ReleaseActive();
    ReleaseDeactivated();
    delete world;
    world = nullptr;
    lastTileIndex = -1;
    caption.clear();
    speed = 30;
    width = 640;
    height = 480;
    persistent = 0;
    backgroundColour = 0xC0C0C0;
    showBackgroundColour = 1;
    for (RoomBackground& slot : backgrounds)
        slot = RoomBackground{};
    viewsEnabled = 0;
    clearToWindowColour = 0;
    clearDisplay = 0;
    for (RoomView& view : views) {
        const int32_t surface = view.surfaceId, camera = view.cameraId;
        view = RoomView{};
        view.surfaceId = surface;
        if (!g_LoadedGame.newerLayout) view.cameraId = camera;
    }
    creationCodeName.clear();
    creationCode.reset();
    physicsWorld = 0;
    gravityX = gravityY = 0;
    pixelsToMetres = 0;
    creationOrder.clear();
    definition.reset();
    instanceDefinitions.reset();
    tileDefinitions.reset();
    tiles.clear();
    CLayerManager::ClearRoomLayers(this);
    sequenceElementIds.clear();
    CollisionTree_Rebuild(true);
}

void CRoom::CreateFromResource(const CRoom& source, bool clearFirst, bool instantiate) {
    if (clearFirst) Clear();
    caption = source.caption;
    width = source.width;
    height = source.height;
    speed = source.speed;
    persistent = source.persistent;
    backgroundColour = source.backgroundColour;
    showBackgroundColour = source.showBackgroundColour;
    creationCodeName = source.creationCodeName;
    creationCode = source.creationCode;
    physicsWorld = source.physicsWorld;
    gravityX = source.gravityX;
    gravityY = source.gravityY;
    pixelsToMetres = source.pixelsToMetres;
    for (int i = 0; i < 8; ++i)
        backgrounds[i] = source.backgrounds[i];
    viewsEnabled = source.viewsEnabled;
    clearToWindowColour = source.clearToWindowColour;
    clearDisplay = source.clearDisplay;
    for (int i = 0; i < 8; ++i) {
        int32_t camera = views[i].cameraId;
        if (g_LoadedGame.newerLayout) {
            const CCamera* clone = CCameraManager::CloneCamera(source.views[i].cameraId);
            camera = clone ? clone->GetID() : -1;
        }
        views[i] = source.views[i];
        views[i].cameraId = camera;
    }
    CLayerManager::BuildRoomLayers(this, &source);
    if (instantiate && source.physicsWorld) {
        delete world;
        world = Physics_CreateRoomWorld(pixelsToMetres, speed, static_cast<float>(gravityX),
                                        static_cast<float>(gravityY));
    }

    if (ownsDefinitions) {
        auto record = std::make_shared<RoomDefinitionRecord>();
        if (source.definition) record->speed = source.definition->speed;
        definition = record;
        instanceDefinitions = std::make_shared<const RoomInstanceDefinitions>(
            source.instanceDefinitions ? *source.instanceDefinitions : RoomInstanceDefinitions{});
        tileDefinitions = std::make_shared<const RoomTileDefinitions>(
            source.tileDefinitions ? *source.tileDefinitions : RoomTileDefinitions{});
    } else {
        definition = source.definition;
        instanceDefinitions = source.instanceDefinitions;
        tileDefinitions = source.tileDefinitions;
    }

    if (instantiate && source.definition) {
        CreateInstancesFromDefinitions();
        tiles.clear();
        if (tileDefinitions) {
            for (const RoomTileDefinition& d : *tileDefinitions)
                tiles.push_back({static_cast<float>(d.x), static_cast<float>(d.y), d.background, d.left,
                                 d.top, d.width, d.height, static_cast<float>(d.depth), d.id, d.xscale,
                                 d.yscale, d.colour & 0xFFFFFF, static_cast<float>(d.colour >> 24) / 255.0f,
                                 1});
        }
    } else if (!instantiate && !ownsDefinitions) {
        tiles = source.tiles;
    }
}

void CRoom::CreateInstancesFromDefinitions() {
    if (!instanceDefinitions) return;
    // The list may be replaced by events later; this walk keeps the one it started with.
    const std::shared_ptr<const RoomInstanceDefinitions> definitions = instanceDefinitions;
    for (const RoomInstanceDefinition& d : *definitions) {
        if (d.objectIndex < 0 || Run_IsCarried(d.id)) continue;
        // The root set's room is had before the instance is made and placed: the add below then cannot
        // leave it unkept, to be collected while the room holds it.
        if (g_GCEnabled && !GC_ReserveRootContainer(1)) throw std::bad_alloc();
        auto* instance =
            new CInstance(static_cast<float>(d.x), static_cast<float>(d.y), d.id, d.objectIndex, true);
        instance->creationCode = Code_GetByIndex(d.creationCode);
        instance->preCreateCode = Code_GetByIndex(d.preCreateCode);
        instance->SetImageXScale(d.xscale);
        instance->SetImageYScale(d.yscale);
        instance->image_speed = d.imageSpeed;
        instance->image_index = instance->sequencePosition = instance->sequencePositionPrevious =
            static_cast<float>(d.imageIndex);
        instance->SetImageBlend(d.colour & 0xFFFFFF);
        instance->SetImageAlpha(static_cast<float>(d.colour >> 24) / 255.0f);
        instance->SetImageAngle(d.angle);
        // Errors raised while the instance is set up name its object.
        g_CurrentEvent.object = d.objectIndex;
        CLayerManager::AddInstanceToLayer(
            this, CLayerManager::GetLayerFromID(this, CLayerManager::GetInstanceLayerID(this, d.id)),
            instance);
        // The room reserved above: the add cannot be refused.
        if (g_GCEnabled) static_cast<void>(GC_AddToRootContainer(instance));
        active.Append(instance);
        InstanceMap_Add(instance);
        CollisionTree_AddInstance(instance);
        creationOrder.push_back(d.id);
        Physics_CreateBody(instance, world);
    }
}

void CRoom::ReleaseContents() {
    CRoom* previous = Run_GetCurrentRoom();
    Run_SetCurrentRoom(this);
    if (g_LoadedGame.newerLayout) {
        // Instances that the Clean Up events make join a list's tail and go with the room without one: a
        // Clean Up that makes an instance of its own object would otherwise keep the walk going.
        const int64_t stamp = g_DispatchStamp++;
        for (CRoomInstanceList* list : {&active, &deactivated}) {
            const uint32_t skipped =
                INSTANCE_DEAD | INSTANCE_PERSISTENT | (list == &active ? uint32_t{INSTANCE_DEACTIVATED} : 0u);
            for (CInstance* instance = list->head; instance;) {
                CInstance* next = instance->roomNext;
                if (!(instance->flags & skipped) && instance->createStamp <= stamp) {
                    instance->flags |= INSTANCE_DESTROY_STARTED;
                    PerformEvent(instance, instance, instance->object_index, EVENT_CLEANUP, 0);
                }
                instance = next;
            }
        }
    }
    // The carried instances move on to the next room; only those still in this room leave it.
    for (CarriedInstance& carried : Run_CarriedInstances())
        if (active.Contains(carried.instance) || deactivated.Contains(carried.instance))
            DeletePersistentCarried(carried.instance);
    // Cleared with the previous room current again, so the collision tree is rebuilt for it.
    Run_SetCurrentRoom(previous == this ? nullptr : previous);
    ownsDefinitions = 0;
    Clear();
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackground& slot : backgrounds) {
        slot.x += slot.hspeed;
        slot.y += slot.vspeed;
    }
}

int32_t CRoom::AddInstanceDefinition(float x, float y, int32_t objectIndex) {
    auto grown = std::make_shared<RoomInstanceDefinitions>(instanceDefinitions ? *instanceDefinitions
                                                                               : RoomInstanceDefinitions{});
    // The list has its room before the id is taken: a refusal keeps the list and the last id.
    grown->reserve(grown->size() + 1);
    const int32_t id = Room_TakeInstanceID();
    grown->push_back({Math_DoubleToInt32(x), Math_DoubleToInt32(y), objectIndex, id, -1, 1.0f, 1.0f, 1.0f, 0,
                      0xFFFFFFFFu, 0.0f, -1});
    instanceDefinitions = std::move(grown);
    return id;
}

void CRoom::ClearInstanceDefinitions() {
    instanceDefinitions.reset();
}

void CRoom::InitOwnDefinitions() {
    ownsDefinitions = 1;
    definition = std::make_shared<const RoomDefinitionRecord>();
    instanceDefinitions = std::make_shared<const RoomInstanceDefinitions>();
    tileDefinitions = std::make_shared<const RoomTileDefinitions>();
}

CInstance* CRoom::AddInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
    if (!layer) return nullptr;
    CInstance* instance = NewCheckedInstance(x, y, static_cast<float>(layer->depth), objectIndex);
    LinkInstanceOn(instance, layer);
    Physics_CreateBody(instance, world);
    return instance;
}

CLayer* CRoom::FindLayer(int32_t id) {
    return CLayerManager::GetLayerFromID(this, id);
}

CLayer* CRoom::FindLayerByName(const char* name) {
    return CLayerManager::GetLayerFromName(this, name);
}

void CRoom::PlaceOnLayer(CInstance* instance, CLayer* layer) {
    if (layer)
        CLayerManager::AddInstanceToLayer(this, layer, instance);
    else
        CLayerManager::AddInstance(this, instance);
}

void CRoom::RemoveFromLayer(CInstance* instance) {
    CLayerManager::RemoveInstance(this, instance);
}

void CRoom::ActivationChanged(CInstance* instance) {
    CLayerManager::UpdateInstanceElementOrder(this, instance);
}

void CRoom::DepthChanged(CInstance* instance) {
    CLayerManager::UpdateInstanceDepth(this, instance);
}

void CRoom::AddSequenceElementId(int32_t id) {
    sequenceElementIds.push_back(id);
}

void CRoom::RemoveSequenceElementId(int32_t id) {
    RemoveMovingLast(sequenceElementIds, id);
}

void CRoom::AddUniqueId(int32_t id) {
    if (std::find(effectLayerIds.begin(), effectLayerIds.end(), id) == effectLayerIds.end())
        effectLayerIds.push_back(id);
}

void CRoom::RemoveEffectLayerId(int32_t id) {
    RemoveMovingLast(effectLayerIds, id);
}

void CRoom::ClearEffectLayerIds() {
    effectLayerIds.clear();
}

void Room_DeleteAll(std::vector<CRoom*>& rooms) {
    for (CRoom*& room : rooms) {
        if (!room) continue;
        room->ReleaseContents();
        delete room;
        room = nullptr;
    }
    rooms.clear();
}
