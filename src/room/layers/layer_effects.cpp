#include "room/layers/layer_effects.h"

#include "gfx/effects/effect_instance.h"
#include "gfx/effects/effects_manager.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool HasEffectName(const CLayer* layer) {
    if (!layer->name) return false;
    const char* name = layer->name->c_str();
    return std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0;
}

EffectValues ValuesOf(const CLayerEffectParam& param) {
    EffectValues values;
    values.present = true;
    values.floats = param.floats;
    values.ints = param.integers;
    values.bools = param.bytes;
    values.texts = param.texts;
    return values;
}

void Attach(CRoom* room, CLayer* layer, EffectInstance* instance) {
    RValue value{};
    value.obj = instance;
    value.kind = RVK_OBJECT;
    // The room's list of effect layers has its room first: a layer holding an effect is always listed.
    room->effectLayerIds.reserve(room->effectLayerIds.size() + 1);
    layer->SetEffect(&value);
    room->AddUniqueId(layer->id);
}

CRoom* RoomOrCurrent(CRoom* room) {
    return room != nullptr ? room : Run_GetCurrentRoom();
}

} // namespace

void LayerEffects_Init() {
    EffectsManager::ResetRootInstance();
    // Every entry of the table: an empty one is skipped, and the rooms after it are walked.
    const int32_t count = Room_Number();
    for (int32_t i = 0; i < count; ++i) {
        const CRoom* room = Room_Data(i);
        if (room == nullptr) continue;
        // A scripted effect's constructor may destroy layers of the room (or replace the room): the
        // walk goes by the ids the room held at its start.
        std::vector<int32_t> ids;
        for (const CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
            ids.push_back(layer->id);
        for (const int32_t id : ids)
            LayerEffects_Create(i, id);
    }
    EffectsManager::SetInitialised();
}

void LayerEffects_Create(int32_t roomIndex, int32_t layerId) {
    CLayer* layer = CLayerManager::GetLayerFromID(Room_Data(roomIndex), layerId);
    if (layer == nullptr) return;
    if (!layer->effectSettings) {
        if (!HasEffectName(layer)) return;
        EffectsManager::FindEffectInfo(("_" + *layer->name).c_str());
        // The info may come from a global whose conversion to a string runs script code: the layer is
        // found again.
        layer = CLayerManager::GetLayerFromID(Room_Data(roomIndex), layerId);
        if (layer == nullptr || RValue_GetKind(&layer->effect) != RVK_UNDEFINED) return;
    }
    const std::string typeName = layer->effectSettings ? layer->effectSettings->typeName : "_" + *layer->name;
    EffectInstance* instance = EffectsManager::CreateEffectInstance(typeName.c_str());
    if (instance == nullptr) return;
    // A scripted effect's constructor has run: the room and the layer are found again.
    CRoom* room = Room_Data(roomIndex);
    layer = CLayerManager::GetLayerFromID(room, layerId);
    if (layer == nullptr) return;
    Attach(room, layer, instance);
    const CLayerEffectSettings* settings = layer->effectSettings.get();
    if (settings == nullptr) {
        instance->SetSingleLayer(false);
        return;
    }
    for (const CLayerEffectParam& param : settings->params)
        instance->SetParameterRaw(param.name.c_str(), param.type, ValuesOf(param));
    instance->SetSingleLayer(settings->affectsSingleLayer != 0);
}

void LayerEffects_Step(CRoom* room) {
    room = RoomOrCurrent(room);
    if (room != nullptr) {
        const int32_t frame = EffectsManager::FrameCounter();
        // A step may change the list (a script clears an effect): walk a copy.
        const std::vector<int32_t> ids = room->effectLayerIds;
        for (int32_t id : ids) {
            CLayer* layer = CLayerManager::GetLayerFromID(room, id);
            if (layer == nullptr) continue;
            layer->effectHooks = layer->effectEnabled;
            EffectInstance* instance = nullptr;
            if (!layer->visible || !layer->effectHooks || !Effect_FromValue(&layer->effect, &instance)) continue;
            if (instance->lastStepFrame == frame) continue;
            instance->lastStepFrame = frame;
            Effect_CallMethod(instance->effect, "step", 0, nullptr);
        }
    }
    EffectsManager::EndStep();
}

void Effect_CallOnAllLayers(const char* name, CRoom* room) {
    room = RoomOrCurrent(room);
    if (room == nullptr) return;
    const std::vector<int32_t> ids = room->effectLayerIds;
    for (int32_t id : ids) {
        CLayer* layer = CLayerManager::GetLayerFromID(room, id);
        if (layer == nullptr) continue;
        if (QXObjectBase* effect = Effect_GetFilterHost(&layer->effect))
            Effect_CallMethod(effect, name, 0, nullptr);
    }
}

void LayerEffects_ReleaseAll() {
    const int32_t count = Room_Number();
    RValue undefined{};
    RValue_SetUndefined(&undefined);
    for (int32_t i = 0; i < count; ++i) {
        CRoom* room = Room_Data(i);
        if (room == nullptr) continue;
        for (int32_t id : room->effectLayerIds)
            if (CLayer* layer = CLayerManager::GetLayerFromID(room, id)) layer->SetEffect(&undefined);
        room->ClearEffectLayerIds();
    }
    EffectsManager::ReleaseAll();
}
