#include "audio/audio_bus.h"

#include "audio/audio_bus_manager.h"
#include "audio/effects/effect_struct.h"
#include "runtime/gc/gc.h"

#include <cmath>

namespace {

// The largest sample magnitude a stage passes on: far above any audible level, and low enough that no
// effect's state can overflow from it.
constexpr float kSampleLimit = 1.0e6f;

// Between stages: a sample that is not finite becomes silence, and magnitudes are held to the limit.
void LimitSamples(AudioBuffer& buffer) {
    float* samples = buffer.data;
    const uint64_t count = buffer.channels * buffer.frames;
    for (uint64_t i = 0; i < count; ++i) {
        const float v = samples[i];
        if (!(std::fabs(v) <= kSampleLimit))
            samples[i] = v > 0.0f ? kSampleLimit : v < 0.0f ? -kSampleLimit : 0.0f;
    }
}

} // namespace

AudioBus::AudioBus() {
    objectKind = OBJECT_KIND_AUDIO_BUS;
    GC_RegisterObject(this);
    AudioBus_InitMembers(this);
}

AudioBus::~AudioBus() {
    const AudioBusLock lock;
    for (Slot& slot : slots)
        slot = Slot{};
}

bool AudioBus::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    for (const Slot& slot : slots)
        if (slot.effect != nullptr) GC_QueueForMark(slot.effect, false);
    return true;
}

void AudioBus::LeaveRegistry() {
    const AudioBusLock lock;
    AudioBusManager* registry = g_pAudioBusManager.load();
    if (registry == nullptr || !registry->IsRegistered(this)) return;
    // A struct freed while the bus is registered empties its slots first, so every struct still in a slot
    // is alive: the instance it made for the slot goes with the bus.
    for (Slot& slot : slots) {
        if (slot.instance != nullptr) slot.effect->DestroyInstance(slot.instance);
        slot = Slot{};
    }
    registry->RemoveBus(this);
}

void AudioBus::PreFree() {
    QXObjectBase::PreFree();
    LeaveRegistry();
}

void AudioBus::SetEffect(int32_t index, AudioEffectStruct* effect) {
    if (index < 0 || index >= kAudioBusSlots) return;
    // Built before the mixer is held (the reverb makes 96 filters): a refused allocation leaves the slot,
    // the lock and the struct's instances as they were.
    AudioEffect* made = effect != nullptr ? effect->CreateInstance() : nullptr;
    const AudioBusLock lock;
    Slot& slot = slots[index];
    if (slot.effect != nullptr && slot.instance != nullptr) slot.effect->DestroyInstance(slot.instance);
    slot.instance = made;
    slot.effect = effect;
    if (effect != nullptr) GC_WriteBarrier(this, effect);
}

void AudioBus::RemoveEffectStruct(AudioEffectStruct* effect) {
    for (Slot& slot : slots)
        if (slot.effect == effect) slot = Slot{};
}

void AudioBus::Process(bool isMain) {
    LimitSamples(buffer);
    if (bypass.load() || (!isMain && emitters.empty())) return;
    const auto channels = static_cast<int64_t>(buffer.channels);
    const auto frames = static_cast<int64_t>(buffer.frames);
    for (const Slot& slot : slots) {
        if (slot.instance == nullptr) continue;
        slot.instance->Process(buffer.data, channels, frames);
        LimitSamples(buffer);
    }
    gain.SetGain(gainTarget.load());
    gain.Process(buffer.data, channels, frames);
    LimitSamples(buffer);
}
