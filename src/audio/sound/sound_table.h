// The sound tables and the sound id space. Ids 0.. name the data file's assets, 100000.. buffer
// sounds, 200000.. play queues, 300000.. streams; 400000 and above are voice ids. The asset table and
// its name table are read from the SOND chunk whether or not audio is on; the AUDO chunk binds each
// asset to its data inside the loaded image. Main thread only.
#pragma once

#include "audio/sound/audio_sound.h"
#include "base/containers/carray.h"

#include <cstdint>

class CDataReader;

constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kPlayQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceIdBase = 400000;

extern cOwningArrayDelete<cAudio_Sound> g_SoundAssets;
extern cOwningArrayDelete<cAudio_Sound> g_BufferSounds;
extern cOwningArrayDelete<cAudio_Sound> g_PlayQueues;
extern cOwningArrayDelete<cAudio_Sound> g_StreamSounds;

// SOND: the asset and name tables get the list's length; each record fills a new sound and a copy of
// its name; a slot of 0 leaves both entries empty. A record outside the file is a fault of the image.
void Audio_Load(CDataReader& body);
// AUDO: each asset of the group gets the entry its audio index names (null for an index outside the
// list or an entry of 0). With no audio groups every asset's group becomes 0. An entry whose bytes
// run past the chunk is a fault of the image.
void Audio_WAVs(CDataReader& body, int32_t group);
// Empties the asset, buffer-sound, play-queue, stream and name tables.
void Audio_FreeSounds();

// The record an id names (see the id ranges), or null; a stream waiting to be destroyed is null.
cAudio_Sound* Audio_GetSound(int32_t id);
bool Audio_IsQueueId(int32_t id);
bool Audio_IsStreamId(int32_t id);
// The index of the last asset whose name equals text, or -1.
int32_t Audio_FindSoundByName(const char* text);
// The name of an asset index, or null.
const char* Audio_GetSoundName(int32_t index);
int32_t Audio_GetSoundCount();
// True when the audio-group table holds groups (set by the group reader).
extern bool g_AudioGroupsPresent;
