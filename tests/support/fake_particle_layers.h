// A stand-in for the room layers as the particle systems see them (gfx/particle/particle_layers.h), for
// tests and benchmarks without a room: every system gets a new element id, at depth 0, on no layer.
#pragma once

#include "gfx/particle/particle_layers.h"

#include <cstdint>

namespace fake_particle_layers {

inline int32_t& NextElement() {
    static int32_t next = 0;
    return next;
}

inline ParticleLayerLink IdOnlyLink() {
    ParticleLayerLink link;
    link.addAtDepth = [](int32_t, int32_t) { return NextElement()++; };
    link.addToLayer = [](int32_t, int32_t, int32_t* element, int32_t* depth) {
        *element = NextElement()++;
        *depth = 0;
        return 1;
    };
    link.addToNamedLayer = [](int32_t, const char*, int32_t) { return NextElement()++; };
    link.removeElement = [](int32_t) {};
    link.elementLayer = [](int32_t, int32_t*, bool*, const char**) { return -1; };
    return link;
}

} // namespace fake_particle_layers
