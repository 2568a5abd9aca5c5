#include "audio/audio_bus_manager.h"

#include "audio/audio_bus.h"
#include "audio/emitter.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_roots.h"

#include <algorithm>
#include <new>

std::atomic<AudioBusManager*> g_pAudioBusManager{nullptr};

namespace {

// The "Audio Mixer Mutex"; usable from static initialisation on, as every Mutex is.
constinit Mutex s_mixerMutex;

// Keeps the main bus alive without script references.
void CollectRoots(GCGeneration& record) {
    AudioBusManager* registry = g_pAudioBusManager.load();
    if (registry != nullptr && registry->mainBus != nullptr) record.AddRoot(registry->mainBus);
}

void EraseFirst(std::vector<CEmitter*>& emitters, CEmitter* emitter) {
    const auto found = std::find(emitters.begin(), emitters.end(), emitter);
    if (found != emitters.end()) emitters.erase(found);
}

void AddInto(float* target, const float* source, int64_t samples) {
    for (int64_t i = 0; i < samples; ++i)
        target[i] += source[i];
}

} // namespace

void AudioBusManager::Lock() {
    s_mixerMutex.Lock();
}

void AudioBusManager::Unlock() {
    s_mixerMutex.Unlock();
}

AudioBusManager::AudioBusManager() {
    // Published last: a refusal on the way leaves no registry behind, nor its root source.
    GC_AddRootSource(CollectRoots);
    try {
        const AudioBusLock lock;
        mainBus = new AudioBus();
    } catch (...) {
        GC_RemoveRootSource(CollectRoots);
        throw;
    }
    g_pAudioBusManager.store(this);
}

AudioBusManager::~AudioBusManager() {
    {
        const AudioBusLock lock;
        mainBus = nullptr;
        std::fill(buses.begin(), buses.end(), nullptr);
        AudioBusManager* self = this;
        g_pAudioBusManager.compare_exchange_strong(self, nullptr);
    }
    GC_RemoveRootSource(CollectRoots);
}

AudioBus* AudioBusManager::CreateBus() {
    const AudioBusLock lock;
    auto* bus = new AudioBus();
    const auto empty = std::find(buses.begin(), buses.end(), nullptr);
    if (empty != buses.end())
        *empty = bus;
    else
        buses.push_back(bus);
    return bus;
}

void AudioBusManager::RemoveBus(AudioBus* bus) {
    if (bus == nullptr) return;
    if (bus == mainBus) {
        for (CEmitter* emitter : bus->emitters)
            emitter->SetBus(nullptr);
        mainBus = nullptr;
    } else {
        const auto found = std::find(buses.begin(), buses.end(), bus);
        if (found == buses.end()) return;
        *found = nullptr;
        // The emitters join the list of the main bus they then name. When memory refuses the room (which
        // nothing here may raise: this runs as the collector frees the bus) they are routed as with no
        // main bus.
        bool room = mainBus != nullptr;
        if (room) {
            const MemoryManagerUnraisedScope unraised;
            try {
                mainBus->emitters.reserve(mainBus->emitters.size() + bus->emitters.size());
            } catch (const std::bad_alloc&) {
                room = false;
            }
        }
        for (CEmitter* emitter : bus->emitters) {
            if (room) mainBus->emitters.push_back(emitter);
            emitter->SetBus(room ? mainBus : nullptr);
        }
    }
    bus->emitters.clear();
}

void AudioBusManager::SetEmitterBus(CEmitter* emitter, AudioBus* bus) {
    if (emitter == nullptr || bus == nullptr || emitter->bus == bus) return;
    const AudioBusLock lock;
    // The new bus's list has its room before the emitter leaves the old one's: a refusal leaves it listed
    // by the bus it names.
    const bool listed = std::find(bus->emitters.begin(), bus->emitters.end(), emitter) != bus->emitters.end();
    if (!listed) bus->emitters.reserve(bus->emitters.size() + 1);
    if (emitter->bus != nullptr) EraseFirst(emitter->bus->emitters, emitter);
    if (!listed) bus->emitters.push_back(emitter);
    emitter->SetBus(bus);
}

void AudioBusManager::ResetEmitterBus(CEmitter* emitter) {
    if (emitter == nullptr || mainBus == nullptr) return;
    SetEmitterBus(emitter, mainBus);
}

void AudioBusManager::ForgetEmitter(CEmitter* emitter) {
    const AudioBusLock lock;
    if (emitter->bus != nullptr) EraseFirst(emitter->bus->emitters, emitter);
    emitter->bus = nullptr;
}

void AudioBusManager::RemoveEffectStruct(AudioEffectStruct* effect) {
    const AudioBusLock lock;
    if (mainBus != nullptr) mainBus->RemoveEffectStruct(effect);
    for (AudioBus* bus : buses)
        if (bus != nullptr) bus->RemoveEffectStruct(effect);
}

bool AudioBusManager::IsRegistered(const AudioBus* bus) const {
    return bus != nullptr && (bus == mainBus || std::find(buses.begin(), buses.end(), bus) != buses.end());
}

bool AudioBusManager::ResizeBuffers(int64_t sourceChannels, int64_t outputChannels, int64_t frames) {
    const auto dimension = [](int64_t value) { return static_cast<uint64_t>(std::max<int64_t>(value, 1)); };
    mixBuffer.Resize(dimension(sourceChannels), dimension(frames));
    bool allocated = mixBuffer.data != nullptr;
    const auto resize = [&](AudioBus* bus) {
        bus->GetBuffer().Resize(dimension(outputChannels), dimension(frames));
        allocated = allocated && bus->GetBuffer().data != nullptr;
    };
    if (mainBus != nullptr) resize(mainBus);
    // A bus without emitters is silent: no voice writes to it, and the mix passes it by.
    for (AudioBus* bus : buses)
        if (bus != nullptr && !bus->emitters.empty()) resize(bus);
    return allocated;
}

void AudioBusManager::MixBuses(float* output, int64_t channels, int64_t frames) {
    if (mainBus == nullptr) return;
    const int64_t samples = channels * frames;
    for (AudioBus* bus : buses) {
        // Silent (and left at its size by ResizeBuffers): its effects run only while it has emitters.
        if (bus == nullptr || bus->emitters.empty()) continue;
        bus->Process(false);
        AddInto(mainBus->GetBuffer().data, bus->GetBuffer().data, samples);
    }
    mainBus->Process(true);
    AddInto(output, mainBus->GetBuffer().data, samples);
}
