// CEmitter: an audio emitter. Voices played on it take its position, velocity, falloff, gain, pitch,
// bus and listener mask; gain, pitch, falloff, mask and bus changes reach its live voices at once,
// position and velocity at the next audio tick. A new or reset emitter is routed to the main bus (when
// there is a bus registry); a deleted one leaves its bus's emitter list. Main thread, except that the
// bus registry moves emitters between buses under its mutex.
#pragma once

#include "base/containers/carray.h"

#include <cstdint>

class AudioBus;
class CNoise;

class CEmitter {
  public:
    // Every field at its start value (listener mask: the global one), on the main bus, inactive.
    CEmitter();
    ~CEmitter();
    CEmitter(const CEmitter&) = delete;
    CEmitter& operator=(const CEmitter&) = delete;

    // Back to the start values with an empty voice list and on the main bus; active stays 0.
    void Reset();
    // Into the first entry that is empty or holds an inactive voice, else appended; the voice follows the
    // emitter (its link set) only once listed, and plays on without it when the list cannot grow.
    void AddVoice(CNoise* voice);
    // Empties the first entry holding the voice and clears the voice's emitter link.
    void RemoveVoice(CNoise* voice);
    // Stores the bus and gives it to the source of every listed voice; the bus registry calls it when
    // the emitter changes bus (null: no bus).
    void SetBus(AudioBus* newBus);

    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    bool active = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    cArray<CNoise> voices; // not owning; an entry is null or holds a voice
    AudioBus* bus = nullptr;
};
