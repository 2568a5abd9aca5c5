// A stand-in for the particle and sequence subsystems as the room layers see them
// (room/layers/layer_element_hooks.h): each entry records what it was asked into Calls(), in order, and
// answers as the tests expect: a particle element of asset a gets system 40 + a, system 3 is not drawn
// automatically, sequence 99 gets no instance (others instance 7), instance 9 is not ready to draw.
#pragma once

#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"

#include <string>
#include <vector>

namespace fake_layer_elements {

inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

inline LayerElementHooks Hooks() {
    LayerElementHooks hooks;
    hooks.createParticleSystem = [](CParticleLayerElement* element) {
        Calls().push_back("particle " + std::to_string(element->assetIndex));
        element->systemId = 40 + element->assetIndex;
        return element->systemId;
    };
    hooks.particleSystemAutoDraws = [](int32_t id) { return id != 3; };
    hooks.drawParticleSystem = [](int32_t id, uint32_t colour, float alpha) {
        Calls().push_back("particles " + std::to_string(id) + " " + std::to_string(colour) + " " +
                          std::to_string(alpha));
    };
    hooks.newSequenceInstance = [](const CSequenceLayerElement* element) {
        Calls().push_back("new " + std::to_string(element->sequenceIndex));
        return element->sequenceIndex == 99 ? -1 : 7;
    };
    hooks.performSequenceEvent = [](int32_t index, int32_t type) {
        Calls().push_back("event " + std::to_string(index) + " " + std::to_string(type));
    };
    hooks.releaseSequenceTracks = [](int32_t index) {
        Calls().push_back("release " + std::to_string(index));
    };
    hooks.prepareSequenceDraw = [](const CSequenceLayerElement* element) {
        Calls().push_back("prepare " + std::to_string(element->instanceIndex));
        return element->instanceIndex != 9;
    };
    hooks.drawSequenceTracks = [](int32_t index) { Calls().push_back("tracks " + std::to_string(index)); };
    return hooks;
}

// Installs the fake with an empty record.
inline void Install() {
    Calls().clear();
    Layer_SetElementHooks(Hooks());
}

} // namespace fake_layer_elements
