// AudioBus: a group of voices processed together (object kind 24, class "AudioBus"). Each bus has
// eight effect slots and a gain stage; its buffer receives the voices routed to it during a block.
// Scripts see the members "bypass", "gain" and "effects". The main bus lives as long as the registry
// (audio_bus_manager.h); further buses live while scripts reference them, and when the collector
// sweeps one its emitters move to the main bus.
//
// Slots, emitter lists and processing are guarded by the "Audio Mixer Mutex"; "bypass" and the gain
// target are written by the game thread and read by the mixer without it.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/effects/gain_effect.h"
#include "runtime/values/qx_object.h"

#include <atomic>
#include <vector>

class AudioEffect;
class AudioEffectStruct;
class CEmitter;

constexpr int32_t kAudioBusSlots = 8;

class AudioBus : public QXObjectBase {
  public:
    // A registered bus: not bypassed, gain 1, empty slots, no emitters, with its script members.
    AudioBus();
    // Empties the slots (their instances belong to the structs) under the mutex.
    ~AudioBus() override;

    // The base mark, then every struct in a slot.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // The base's work, then the bus leaves the registry: its slots' instances are destroyed by their
    // structs and its emitters go to the main bus. The emitters' buses are weak references: this runs
    // where the collector sweeps (the game thread), before Destroy or the collector thread's Free, never
    // beside the game thread's emitter work.
    void PreFree() override;

    // Puts the struct (or nothing) into slot index 0..7 with a fresh instance made from it; the
    // slot's old instance is destroyed by its struct. An index above 7 does nothing.
    void SetEffect(int32_t index, AudioEffectStruct* effect);
    // Empties every slot holding the struct (the instances stay with the struct).
    void RemoveEffectStruct(AudioEffectStruct* effect);
    AudioBuffer& GetBuffer() { return buffer; }
    // Runs the slots in order and then the gain stage over the buffer, unless bypassed or (for a
    // further bus) without emitters; the mixer calls it under the mutex.
    void Process(bool isMain);

    std::atomic<bool> bypass{false};
    std::atomic<float> gainTarget{1.0f}; // the gain stage's target, as scripts set it
    GainEffect gain;
    struct Slot {
        AudioEffect* instance = nullptr;
        AudioEffectStruct* effect = nullptr;
    } slots[kAudioBusSlots];
    AudioBuffer buffer;
    std::vector<CEmitter*> emitters; // each at most once, in the order of routing

  private:
    // Leaves the registry when it is still registered there, under the mutex.
    void LeaveRegistry();
};

// The script members of a new bus.
void AudioBus_InitMembers(AudioBus* bus);
