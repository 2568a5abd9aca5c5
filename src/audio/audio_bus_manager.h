// AudioBusManager: the program's single bus registry. It holds the main bus (kept alive as an engine
// root of the collector), the further buses (entries of freed buses become null and are reused) and
// the mixer's float buffer. Once per block the mixer runs MixBuses: each further bus is processed and
// added into the main bus, then the main bus is processed and added into the output.
//
// The "Audio Mixer Mutex" (re-entrant) guards the bus list, the slots, the emitter lists and the
// processing of a block; the mixer takes it before the device layer's "ALC", never after.
#pragma once

#include "audio/audio_buffer.h"
#include "base/threads/mutex.h"

#include <atomic>
#include <cstdint>
#include <vector>

class AudioBus;
class AudioEffectStruct;
class CEmitter;

class AudioBusManager {
  public:
    // Makes the main bus under the mutex and roots it; becomes the program's registry.
    AudioBusManager();
    // Under the mutex: unroots the main bus and forgets every bus (the collector frees them); the
    // program has no registry afterwards. Main thread.
    ~AudioBusManager();
    AudioBusManager(const AudioBusManager&) = delete;
    AudioBusManager& operator=(const AudioBusManager&) = delete;

    // A new bus in the first free entry of the list (else appended); not a root.
    AudioBus* CreateBus();
    // Takes a bus out of the registry, for its pre-free step (the mutex held): the main bus
    // leaves its emitters without a bus and stops being the main bus; another listed bus gives its
    // emitters to the main bus. The bus's emitter list is emptied either way.
    void RemoveBus(AudioBus* bus);
    // Moves the emitter from its bus's list to the bus's list and points it (and its voices) at the
    // bus. Nothing for a null emitter or bus, or when the emitter is already on that bus.
    void SetEmitterBus(CEmitter* emitter, AudioBus* bus);
    // The same with the main bus.
    void ResetEmitterBus(CEmitter* emitter);
    // Drops the emitter from its bus's list (an emitter that is deleted).
    void ForgetEmitter(CEmitter* emitter);
    // Empties every slot of every bus that holds the struct.
    void RemoveEffectStruct(AudioEffectStruct* effect);
    // Whether the bus is the main bus or listed.
    bool IsRegistered(const AudioBus* bus) const;

    // The mix buffer becomes sourceChannels x frames, the main bus's buffer and that of every bus with
    // emitters outputChannels x frames, all silent. False when a buffer could not be allocated.
    [[nodiscard]] bool ResizeBuffers(int64_t sourceChannels, int64_t outputChannels, int64_t frames);
    AudioBuffer& GetMixBuffer() { return mixBuffer; }
    // Processes the buses and adds the finished mix into output (channels x frames samples); a bus
    // without emitters is silent and passed by.
    void MixBuses(float* output, int64_t channels, int64_t frames);

    static void Lock();
    static void Unlock();

    AudioBus* mainBus = nullptr;
    std::vector<AudioBus*> buses; // entries of freed buses are null
    AudioBuffer mixBuffer;
};

// The program's registry, or null.
extern std::atomic<AudioBusManager*> g_pAudioBusManager;

// Holds the "Audio Mixer Mutex" for a scope: it is let go however the scope ends (an allocation the heap
// refuses included), so the mixing thread never waits for ever.
class AudioBusLock {
  public:
    AudioBusLock() { AudioBusManager::Lock(); }
    ~AudioBusLock() { AudioBusManager::Unlock(); }
    AudioBusLock(const AudioBusLock&) = delete;
    AudioBusLock& operator=(const AudioBusLock&) = delete;
};
