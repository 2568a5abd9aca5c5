#include "room/layers/layer_effects_integrity.h"

#include "base/integrity/integrity_check.h"
#include "gfx/effects/effects_manager.h"
#include "room/freed_records.h"
#include "room/kept_rooms.h"
#include "room/layers/layer.h"
#include "room/room.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void CheckSettings(IntegrityReport& report, const KeptRoom& kept, const CLayer* layer) {
    for (const CLayerEffectParam& param : layer->effectSettings->params) {
        const size_t held[] = {param.floats.size(), param.integers.size(), param.bytes.size(),
                               param.texts.size()};
        if (param.type < LAYER_EFFECT_FLOAT || param.type > LAYER_EFFECT_TEXT)
            report.Broken(layer->id,
                          "%s %d: effect parameter \"%s\" of layer %d is of type %d, which none is",
                          kept.role, kept.index, param.name.c_str(), layer->id, param.type);
        for (int32_t type = LAYER_EFFECT_FLOAT; type <= LAYER_EFFECT_TEXT; ++type)
            if (type != param.type && held[type - 1] != 0)
                report.Broken(
                    layer->id,
                    "%s %d: effect parameter \"%s\" of layer %d (type %d) holds %zu values of type %d",
                    kept.role, kept.index, param.name.c_str(), layer->id, param.type, held[type - 1], type);
    }
}

void CheckRoom(IntegrityReport& report, const KeptRoom& kept) {
    const std::vector<int32_t>& ids = kept.room->effectLayerIds;
    std::vector<int32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1])
            report.Broken(sorted[i], "%s %d lists effect layer %d twice", kept.role, kept.index, sorted[i]);
    int32_t walked = 0;
    for (const CLayer* layer = kept.room->layers.head; layer != nullptr; layer = layer->next) {
        // The layers family reports broken layer lists; this walk only stops at them.
        if (Record_Freed(layer) || ++walked > kept.room->layers.count) break;
        if (layer->effectSettings) CheckSettings(report, kept, layer);
        if (Effect_FromValue(&layer->effect, nullptr) &&
            !std::binary_search(sorted.begin(), sorted.end(), layer->id))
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
