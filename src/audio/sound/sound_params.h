// The settings a script changes on a sound or on one voice while it plays: gain (at once or as a
// fade), pitch and a voice's listener mask. An id of 400000 or more names a voice (the first active,
// not stopping voice with it); any other id a sound, whose stored value new voices take and whose live
// voices follow through their effective values. Main thread only.
#pragma once

#include <cstdint>

class CNoise;

// Gains of 0 or less and NaN become 0. A sound fades over ms milliseconds (ms = 0: at once, with every
// live voice's source updated now); a voice the same with its own gain. Nothing while audio is off.
void Audio_SetSoundGain(int32_t id, float gain, int32_t ms);
// A sound's gain at once; every live voice of the sound gives its source its effective gain.
void Audio_SetSoundGainNow(int32_t id, float gain);
// A voice's gain, clamped as above: a fade over ms, or at once with ms = 0. Nothing under -noaudio.
void Audio_SetVoiceGain(CNoise* voice, float gain, int32_t ms);
// The current value of the sound's or voice's gain; 0 for an id that names nothing or while off.
float Audio_GetSoundGain(int32_t id);
// The pitch held to 0.0039..256 (NaN changes nothing); a sound's live voices and a voice's source
// follow.
void Audio_SetSoundPitch(int32_t id, float pitch);
// The stored pitch; 1 for an id that names nothing or while off.
float Audio_GetSoundPitch(int32_t id);
// Voice ids only, while audio is on: the voice's mask, given to its source.
void Audio_SetSoundListenerMask(int32_t id, int32_t mask);
// The voice's mask; 1 for sound ids, for ids that name nothing and while audio is off.
int32_t Audio_GetSoundListenerMask(int32_t id);
