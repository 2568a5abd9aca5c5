#include "audio/emitter.h"

#include "audio/audio_bus_manager.h"
#include "audio/audio_listener.h"
#include "audio/device/al.h"
#include "audio/voice/noise.h"

CEmitter::CEmitter() {
    Reset();
}

CEmitter::~CEmitter() {
    for (int64_t i = 0; i < voices.Length(); ++i)
        if (CNoise* voice = voices.Get(i)) voice->emitter = nullptr;
    if (AudioBusManager* registry = g_pAudioBusManager.load()) registry->ForgetEmitter(this);
}

void CEmitter::Reset() {
    x = y = z = 0.0f;
    vx = vy = vz = 0.0f;
    falloffReference = 100.0f;
    falloffMaximum = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = Audio_GetListenerMask();
    for (int64_t i = 0; i < voices.Length(); ++i)
        if (CNoise* voice = voices.Get(i); voice != nullptr && voice->emitter == this)
            voice->emitter = nullptr;
    voices.Clear();
    if (AudioBusManager* registry = g_pAudioBusManager.load()) registry->ResetEmitterBus(this);
}

void CEmitter::AddVoice(CNoise* voice) {
    // The voice follows the emitter only once listed: a refused growth, answered or raised, leaves it
    // playing on without the emitter, and no voice names an emitter whose list does not hold it.
    voice->emitter = nullptr;
    const int64_t count = voices.Length();
    for (int64_t i = 0; i < count; ++i) {
        CNoise* held = voices.Get(i);
        if (held == nullptr || !held->active) {
            // An ended voice that has not left yet leaves now.
            if (held != nullptr && held != voice && held->emitter == this) held->emitter = nullptr;
            voices.Set(i, voice);
            voice->emitter = this;
            return;
        }
    }
    if (!voices.SetLength(count + 1)) return;
    voices.Set(count, voice);
    voice->emitter = this;
}

void CEmitter::RemoveVoice(CNoise* voice) {
    for (int64_t i = 0; i < voices.Length(); ++i) {
        if (voices.Get(i) == voice) {
            voices.Set(i, nullptr);
            break;
        }
    }
    if (voice->emitter == this) voice->emitter = nullptr;
}

void CEmitter::SetBus(AudioBus* newBus) {
    bus = newBus;
    for (int64_t i = 0; i < voices.Length(); ++i)
        if (const CNoise* voice = voices.Get(i); voice != nullptr && voice->sourceIndex != -1)
            alSourceSetBus(voice->Source(), newBus);
}
