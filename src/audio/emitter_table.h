// The emitter table and the emitter entry points. The table owns its emitters and only grows (by 8
// entries): a freed emitter stays in its slot, inactive, until a later create reuses it, lowest index
// first. An index that names no active emitter raises "Audio emitter with index %d does not exist!"
// as a script error and the entry point answers its neutral result; while audio is off the entry
// points answer that result quietly (only Audio_GetEmitterBus still raises). Main thread only.
#pragma once

#include "audio/emitter.h"
#include "base/containers/carray.h"

#include <cstdint>
#include <vector>

class AudioBus;
class AudioEffectStruct;
class QXObjectBase;

extern cOwningArrayDelete<CEmitter> g_Emitters;

// The index of a new or reused emitter; -1 while audio is off or when the table cannot grow.
[[nodiscard]] int32_t Audio_CreateEmitter();
bool Audio_EmitterExists(int32_t index);
// Soft-stops its live voices, moves it back to the main bus and marks it inactive.
void Audio_EmitterFree(int32_t index);
// The active emitter at the index, or null after raising the error.
CEmitter* Audio_GetActiveEmitter(int32_t index);
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z);
// Writes three floats; (0, 0, 0) when there is no such emitter.
void Audio_GetEmitterPosition(int32_t index, float out[3]);
void Audio_GetEmitterVelocity(int32_t index, float out[3]);
void Audio_SetEmitterFalloff(int32_t index, float reference, float maximum, float factor);
// Gains of 0 or less and NaN become 0.
void Audio_SetEmitterGain(int32_t index, float gain);
float Audio_GetEmitterGain(int32_t index);
// A negative pitch is ignored without a word.
void Audio_SetEmitterPitch(int32_t index, float pitch);
float Audio_GetEmitterPitch(int32_t index);
void Audio_SetEmitterListenerMask(int32_t index, int32_t mask);
int32_t Audio_GetEmitterListenerMask(int32_t index);
// Moves the emitter to the bus through the registry (nothing without one or for a null bus).
void Audio_SetEmitterBus(int32_t index, AudioBus* bus);
AudioBus* Audio_GetEmitterBus(int32_t index);
// Non-empty entries; highest non-empty index (-1 when none) and the table length when asked for.
int32_t Audio_CountEmitters(int32_t* highest, int32_t* length);
// A new bus of the registry (audio_bus_create); null without one (audio off).
AudioBus* Audio_CreateBus();
// A new effect struct of the type with its parameters read from the struct (null: the defaults)
// (audio_effect_create); null for a type that names no effect.
AudioEffectStruct* Audio_CreateEffect(int32_t type, QXObjectBase* parameters);
// Indices of the active emitters on the bus, ascending; none for a null bus.
std::vector<int32_t> Audio_GetBusEmitters(const AudioBus* bus);
// Moves every active emitter on the bus to the main bus (nothing for the main bus or a null bus).
void Audio_ClearBusEmitters(AudioBus* bus);
// Empties the table (shut-down).
void Audio_FreeEmitters();
