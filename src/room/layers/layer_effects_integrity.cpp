/*
 * Compares two views of the same fact for each kept room, the ids on its effect layer list and the
 * effect values its layers hold, and reports where they part. On the way, a layer with effect
 * settings has its parameters checked as well. One call covers all the kept rooms and then passes
 * the same report to the effects manager for its own table.
 */
#include "room/layers/layer_effects_integrity.h"

#include "base/integrity/integrity_check.h"
#include "gfx/effects/effects_manager.h"
#include "room/freed_records.h"
#include "room/kept_rooms.h"
#include "room/layers/layer.h"
#include "room/room.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace {

void CheckSettings(IntegrityReport& report, const KeptRoom& kept, const CLayer* layer) {
    for (const CLayerEffectParam& param : layer->effectSettings->params) {
        // The order of these sizes must follow the type values, since the vector of type t is read
        // as held[t - 1].
        const size_t held[] = {param.floats.size(), param.integers.size(), param.bytes.size(),
                               param.texts.size()};
        if (param.type < LAYER_EFFECT_FLOAT || param.type > LAYER_EFFECT_TEXT)
            report.Broken(layer->id,
                          "%s %d: effect parameter \"%s\" of layer %d is of type %d, which none is",
                          kept.role, kept.index, param.name.c_str(), layer->id, param.type);
        // For a parameter of unknown type no vector is exempt, so each one that holds values is
        // reported too.
        for (int32_t type = LAYER_EFFECT_FLOAT; type <= LAYER_EFFECT_TEXT; ++type)
            if (type != param.type && held[type - 1] != 0)
                report.Broken(
                    layer->id,
                    "%s %d: effect parameter \"%s\" of layer %d (type %d) holds %zu values of type %d",
                    kept.role, kept.index, param.name.c_str(), layer->id, param.type, held[type - 1], type);
    }
}

void CheckRoom(IntegrityReport& report, const KeptRoom& kept) {
    std::unordered_set<int32_t> listed;
    for (const int32_t id : kept.room->effectLayerIds)
        if (!listed.insert(id).second)
            report.Broken(id, "%s %d lists effect layer %d twice", kept.role, kept.index, id);
    int32_t walked = 0;
    for (const CLayer* layer = kept.room->layers.head; layer != nullptr; layer = layer->next) {
        // The layers family reports broken layer lists; this walk only stops at them.
        if (Record_Freed(layer) || ++walked > kept.room->layers.count) break;
        if (layer->effectSettings) CheckSettings(report, kept, layer);
        // Only this direction is checked: a listed id whose layer is gone or holds no effect
        // passes.
        if (Effect_FromValue(&layer->effect, nullptr) &&
            listed.count(layer->id) == 0)
            report.Broken(layer->id, "%s %d: layer %d holds an effect and is not on the effect layer list",
                          kept.role, kept.index, layer->id);
    }
}

} // namespace

void LayerEffects_CheckIntegrity(IntegrityReport& report) {
    for (const KeptRoom& kept : Room_KeptRooms())
        CheckRoom(report, kept);
    EffectsManager::CheckIntegrity(report);
}
