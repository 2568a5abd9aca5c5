/*
 * Keeps the audio emitters in a table and lets callers address them by index. Most calls look up
 * an active emitter, store the new value in it and pass the change on to the sources of its live
 * voices. A freed emitter stays in the table as inactive, and a later create resets it and hands
 * out its index again. Bus changes go through the bus registry, which may be absent.
 */
#include "audio/emitter_table.h"

#include "audio/audio_bus_manager.h"
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/effects/effect_struct.h"
#include "audio/voice/noise.h"
#include "runtime/values/code_error.h"

#include <cmath>

// An entry is null until its first use. After that it holds an emitter, and only the active flag
// tells whether its index is in use.
cOwningArrayDelete<CEmitter> g_Emitters;

namespace {

constexpr int64_t kTableGrowth = 8;

bool AudioOff() {
    return Audio_IsAudioOn() == 0;
}

// The active emitter at the index; null, after the script error, for any other index.
CEmitter* Active(int32_t index) {
    CEmitter* emitter = g_Emitters.Get(index);
    if (emitter != nullptr && emitter->active) return emitter;
    Code_RaiseError("Audio emitter with index %d does not exist!\n", index);
    return nullptr;
}

// The emitter while audio is on; null (with the error only for a bad index) otherwise.
CEmitter* Find(int32_t index) {
    return AudioOff() ? nullptr : Active(index);
}

// An index of -1 means the voice has no source, so actions run on live voices can call Source().
bool Live(const CNoise* voice) {
    return voice != nullptr && voice->active && voice->stopCountdown == 0 && voice->sourceIndex != -1;
}

// The length and the entry are read anew on each pass, so an action may empty entries of the list.
template <typename Action> void ForLiveVoices(CEmitter* emitter, Action action) {
    for (int64_t i = 0; i < emitter->voices.Length(); ++i)
        if (CNoise* voice = emitter->voices.Get(i); Live(voice)) action(voice);
}

// Neither the constructor nor Reset sets the active flag, so an emitter can be found by index only
// after this.
CEmitter* Activate(int64_t index, CEmitter* emitter) {
    g_Emitters.Set(index, emitter);
    emitter->active = true;
    return emitter;
}

// Reads three floats in a row from the given field, so x, y, z and vx, vy, vz must stay adjacent
// and in order in CEmitter. The pointer may be null when found is false.
void CopyVector(const float* from, float out[3], bool found) {
    for (int i = 0; i < 3; ++i)
        out[i] = found ? from[i] : 0.0f;
}

} // namespace

int32_t Audio_CreateEmitter() {
    if (AudioOff()) return -1;
    const int64_t length = g_Emitters.Length();
    // The lowest free index wins: with 0, 1 and 2 in use, freeing 1 makes the next call answer 1.
    for (int64_t i = 0; i < length; ++i) {
        CEmitter* emitter = g_Emitters.Get(i);
        if (emitter != nullptr && emitter->active) continue;
        // Reset also unlinks voices left in the list from the earlier use and routes the emitter
        // back to the main bus.
        if (emitter != nullptr)
            emitter->Reset();
        else
            emitter = new CEmitter();
        Activate(i, emitter);
        return static_cast<int32_t>(i);
    }
    // The old length is the first new index. Growing from 8 to 16 puts the emitter at 8 and leaves
    // 9 to 15 for later calls.
    if (!g_Emitters.SetLength(length + kTableGrowth)) return -1; // no memory for more entries
    Activate(length, new CEmitter());
    return static_cast<int32_t>(length);
}

// Raises no error for an unknown index, so callers can use it to test one.
bool Audio_EmitterExists(int32_t index) {
    if (Audio_NoAudio()) return false;
    const CEmitter* emitter = g_Emitters.Get(index);
    return emitter != nullptr && emitter->active;
}

void Audio_EmitterFree(int32_t index) {
    CEmitter* emitter = Find(index);
    if (emitter == nullptr) return;
    ForLiveVoices(emitter, [](CNoise* voice) { Audio_StopSound(voice->voiceId); });
    if (AudioBusManager* registry = g_pAudioBusManager.load()) registry->ResetEmitterBus(emitter);
    // The object is kept for Audio_CreateEmitter to use again. From here on, lookups of the index
    // raise the error.
    emitter->active = false;
}

CEmitter* Audio_GetActiveEmitter(int32_t index) {
    return Find(index);
}

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z) {
    if (CEmitter* emitter = Find(index)) {
        emitter->x = x;
        emitter->y = y;
        emitter->z = z;
    }
}

void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z) {
    if (CEmitter* emitter = Find(index)) {
        emitter->vx = x;
        emitter->vy = y;
        emitter->vz = z;
    }
}

void Audio_GetEmitterPosition(int32_t index, float out[3]) {
    const CEmitter* emitter = Find(index);
    // Without an emitter the caller still gets a defined result, three zeros.
    CopyVector(emitter != nullptr ? &emitter->x : nullptr, out, emitter != nullptr);
}

void Audio_GetEmitterVelocity(int32_t index, float out[3]) {
    const CEmitter* emitter = Find(index);
    CopyVector(emitter != nullptr ? &emitter->vx : nullptr, out, emitter != nullptr);
}

void Audio_SetEmitterFalloff(int32_t index, float reference, float maximum, float factor) {
    CEmitter* emitter = Find(index);
    if (emitter == nullptr) return;
    emitter->falloffReference = reference;
    emitter->falloffMaximum = maximum;
    emitter->falloffFactor = factor;
    ForLiveVoices(emitter, [&](CNoise* voice) {
        alSourcef(voice->Source(), AL_REFERENCE_DISTANCE, reference);
        alSourcef(voice->Source(), AL_MAX_DISTANCE, maximum);
        alSourcef(voice->Source(), AL_ROLLOFF_FACTOR, factor);
    });
}

void Audio_SetEmitterGain(int32_t index, float gain) {
    CEmitter* emitter = Find(index);
    if (emitter == nullptr) return;
    // Written so that NaN, which fails the comparison, becomes 0 just like a negative gain.
    emitter->gain = gain > 0.0f ? gain : 0.0f;
    // The field is stored first, so the effective gain asked of each voice can take the new value
    // in.
    ForLiveVoices(emitter,
                  [](CNoise* voice) { alSourcef(voice->Source(), AL_GAIN, voice->GetEffectiveGain()); });
}

float Audio_GetEmitterGain(int32_t index) {
    const CEmitter* emitter = Find(index);
    return emitter != nullptr ? emitter->gain : 0.0f;
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
    // A negative pitch is ignored before the lookup, so it raises no error even for a bad index.
    if (pitch < 0.0f) return;
    CEmitter* emitter = Find(index);
    if (emitter == nullptr) return;
    emitter->pitch = pitch;
    ForLiveVoices(emitter,
                  [](CNoise* voice) { alSourcef(voice->Source(), AL_PITCH, voice->GetEffectivePitch()); });
}

float Audio_GetEmitterPitch(int32_t index) {
    const CEmitter* emitter = Find(index);
    return emitter != nullptr ? emitter->pitch : 1.0f;
}

void Audio_SetEmitterListenerMask(int32_t index, int32_t mask) {
    CEmitter* emitter = Find(index);
    if (emitter == nullptr) return;
    emitter->listenerMask = mask;
    ForLiveVoices(emitter, [mask](CNoise* voice) {
        // The voice keeps its own copy of the mask, so both the copy and the source must be
        // updated.
        voice->listenerMask = mask;
        alSourceSetListenerMask(voice->Source(), mask);
    });
}

int32_t Audio_GetEmitterListenerMask(int32_t index) {
    const CEmitter* emitter = Find(index);
    return emitter != nullptr ? emitter->listenerMask : 1;
}

void Audio_SetEmitterBus(int32_t index, AudioBus* bus) {
    AudioBusManager* registry = g_pAudioBusManager.load();
    if (registry == nullptr) return;
    // Uses Active instead of Find, so the bus can be changed while audio is off. Without a
    // registry the index is not checked at all.
    if (CEmitter* emitter = Active(index)) registry->SetEmitterBus(emitter, bus);
}

AudioBus* Audio_GetEmitterBus(int32_t index) {
    const CEmitter* emitter = Active(index);
    return emitter != nullptr ? emitter->bus : nullptr;
}

// Counts freed emitters too, as their entries are not null. After three creates in an empty table
// it answers 3, with highest 2 and length 8, and freeing index 1 changes none of these.
int32_t Audio_CountEmitters(int32_t* highest, int32_t* length) {
    int32_t count = 0, last = -1;
    for (int64_t i = 0; i < g_Emitters.Length(); ++i) {
        if (g_Emitters.Get(i) == nullptr) continue;
        ++count;
        last = static_cast<int32_t>(i);
    }
    if (highest != nullptr) *highest = last;
    if (length != nullptr) *length = static_cast<int32_t>(g_Emitters.Length());
    return count;
}

AudioBus* Audio_CreateBus() {
    AudioBusManager* registry = g_pAudioBusManager.load();
    return registry != nullptr ? registry->CreateBus() : nullptr;
}

AudioEffectStruct* Audio_CreateEffect(int32_t type, QXObjectBase* parameters) {
    return AudioEffectStruct_Create(type, parameters);
}

// The active test is needed because freed emitters go back to the main bus and would otherwise be
// listed there.
std::vector<int32_t> Audio_GetBusEmitters(const AudioBus* bus) {
    std::vector<int32_t> indices;
    if (bus == nullptr) return indices;
    for (int64_t i = 0; i < g_Emitters.Length(); ++i)
        if (const CEmitter* emitter = g_Emitters.Get(i);
            emitter != nullptr && emitter->active && emitter->bus == bus)
            indices.push_back(static_cast<int32_t>(i));
    return indices;
}

void Audio_ClearBusEmitters(AudioBus* bus) {
    AudioBusManager* registry = g_pAudioBusManager.load();
    // The main bus is left out because resetting an emitter's bus would only route it there again.
    if (registry == nullptr || registry->mainBus == nullptr || bus == nullptr || bus == registry->mainBus)
        return;
    for (int64_t i = 0; i < g_Emitters.Length(); ++i)
        if (CEmitter* emitter = g_Emitters.Get(i);
            emitter != nullptr && emitter->active && emitter->bus == bus)
            registry->ResetEmitterBus(emitter);
}

// Indices handed out earlier find no emitter after this, and new ones start from 0 again.
void Audio_FreeEmitters() {
    g_Emitters.Clear();
}
