/*
 * Brings audio up and down, sizes the set of device sources and answers questions about sounds by
 * id. Audio_Init makes the context, bus registry, listener and sources in that order, and any
 * failure goes through UndoStartUp, which also clears the game's audio flag that most functions
 * here test first. Audio_Prepare needs a successful start-up before it, since it makes device
 * buffers. Changing the channel count tears down and rebuilds the sources, Ogg channels and voices
 * together, because they share one count.
 */
#include "audio/audio_system.h"

#include "audio/audio_bus_manager.h"
#include "audio/audio_listener.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device_output.h"
#include "audio/emitter_table.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/recording/recording.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/falloff_model.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kStartSources = 128;
constexpr int32_t kMaxSources = 1024;
constexpr int32_t kOggThreads = 4;

uint32_t* s_sources = nullptr;
// True when start-up opened the device itself. Only then do UndoStartUp and Audio_Quit close it; a
// caller's device is left open.
bool s_ownsDevice = false;
int32_t s_sourceCount = 0;

bool AudioOn() {
    return g_LoadedGame.audio;
}

// Buffers are detached before the sources go. The pointer and count are cleared at the end, so a
// further call, or one after a start-up that made no sources, returns at once.
void DeleteSources() {
    if (s_sources == nullptr) return;
    for (int32_t i = 0; i < s_sourceCount; ++i)
        alSourcei(s_sources[i], AL_BUFFER, 0);
    alDeleteSources(s_sourceCount, s_sources);
    Audio_CheckError("Deleting AL sources");
    MemoryManager_Free(s_sources);
    s_sources = nullptr;
    s_sourceCount = 0;
}

} // namespace

int32_t Audio_CheckError(const char* label) {
    const int32_t error = alGetError();
    if (error == AL_NO_ERROR) return error;
    if (label != nullptr)
        DebugConsole().Output("OpenAL error: %d (%s)\n", error, label);
    else
        DebugConsole().Output("OpenAL error: %d\n", error);
    return error;
}

namespace {

// The records of a start-up, in order; a refusal on the way ends it with some of them made.
void StartUp(ALCdevice_struct* device) {
    // Set before anything that can fail, because UndoStartUp reads it.
    s_ownsDevice = device == nullptr;
    if (s_ownsDevice)
        alcInitDefault(nullptr, nullptr);
    else
        alcMakeContextCurrent(alcCreateContext(device));
    Audio_CheckError("Initialising AL");
    if (g_pAudioBusManager.load() == nullptr) new AudioBusManager();
    Audio_CreateListener();
    Audio_SetupSources(kStartSources);
}

// Lets go of whatever a start-up made, so that audio is off as when no device opens.
void UndoStartUp() {
    g_OggAudio.Reset();
    ALCcontext_struct* context = alcGetCurrentContext();
    if (context != nullptr && s_ownsDevice) {
        alcCloseDevice(context->device);
        context->device = nullptr;
    }
    DeleteSources();
    Audio_FreeListener();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    delete g_pAudioBusManager.load();
    g_LoadedGame.audio = false;
}

} // namespace

void Audio_Init(ALCdevice_struct* device) {
    if (g_RunnerSettings.noAudio) g_LoadedGame.audio = false;
    if (!AudioOn()) return;
    Audio_ResetFalloffModel();
    try {
        StartUp(device);
    } catch (const std::bad_alloc&) {
        // A refusal answered with null (a record's new, or the sources): audio stays off, nothing half made.
        UndoStartUp();
        return;
    } catch (...) {
        UndoStartUp();
        throw;
    }
    // Audio_SetupSources returns quietly when its array is refused, so a count of 0 is the only
    // sign of that failure.
    if (s_sourceCount == 0) {
        UndoStartUp();
        return;
    }
    alDistanceModel(AL_INVERSE_DISTANCE);
    // The record exists whenever start-up got this far. This gives the device the listener's
    // placement before the first frame.
    Audio_GetListener()->Apply();
    Audio_CheckError("Audio_Init");
}

void Audio_SetupSources(int32_t n) {
    // Made aside and kept whole: the count is set only with its sources and the Ogg layer's channels,
    // so that a refusal leaves no sources and a later request for the same count makes them.
    MemoryManagerPtr<uint32_t> sources(static_cast<uint32_t*>(
        MemoryManager_Alloc(sizeof(uint32_t) * static_cast<size_t>(n), __FILE__, __LINE__, true)));
    if (sources == nullptr) return;
    try {
        alGenSources(n, sources.get());
        Audio_CheckError("Generating AL sources");
        g_OggAudio.Init(kOggThreads, n);
    } catch (...) {
        // Only the source names need deleting here; the array is freed by its owning pointer.
        alDeleteSources(n, sources.get());
        throw;
    }
    // From here the array belongs to s_sources and DeleteSources frees it. The old pointer is
    // overwritten unseen, hence the rule that no sources may exist on entry.
    s_sources = sources.release();
    s_sourceCount = n;
}

void Audio_SetChannelCount(int32_t requested) {
    if (!AudioOn()) return;
    // Held to a ceiling before rounding, so absurd requests neither overflow nor exhaust memory.
    const int32_t wanted = std::clamp(requested, 2, kMaxSources);
    // Rounds up to a multiple of 4: 5 gives 8 / 4 * 4 = 8, a request of 0 is first raised to 2 and
    // gives 4, and 1024 stays 1024.
    const int32_t count = (wanted + 3) / 4 * 4;
    // After a refused rebuild the count is 0, which no request can equal, so the next request
    // tries again.
    if (count == s_sourceCount) return;
    DebugConsole().Output("Audio setting channel count to %d\n", count);
    // Voices stop while their sources and Ogg channels still exist. The voice table is freed as
    // well, since its slots are tied to source numbers.
    Audio_StopAll(true);
    g_OggAudio.Reset();
    DeleteSources();
    Audio_FreeVoices();
    Audio_SetupSources(count);
}

int32_t Audio_GetSourceCount() {
    return s_sourceCount;
}

uint32_t Audio_GetSource(int32_t slot) {
    return s_sources != nullptr && slot >= 0 && slot < s_sourceCount ? s_sources[slot] : 0;
}

void Audio_Prepare() {
    if (!AudioOn()) return;
    g_AudioGroupTable.BuildAssetLists();
    // Sounds of other groups are passed over inside Audio_PrepareSound, unless the game has no
    // audio groups: then every sound with data is moved to group 0 and prepared here.
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i)
        if (cAudio_Sound* sound = g_SoundAssets.Get(i)) Audio_PrepareSound(sound, 0);
}

void Audio_PrepareSound(cAudio_Sound* sound, int32_t group) {
    if (g_RunnerSettings.noAudio || sound->data == nullptr) return;
    if (!g_AudioGroupsPresent)
        sound->group = 0;
    else if (sound->group != group)
        return;
    if (sound->streamed) {
        MemoryManager_Free(sound->path);
        sound->path = nullptr;
        sound->pathInside = SaveAreaPath{};
        return;
    }
    // The data starts with a 4-byte length and the sound image follows at data + 4. The bytes are
    // copied out because the address need not be aligned for a 32-bit read.
    uint32_t length = 0;
    std::memcpy(&length, sound->data, sizeof length);
    if (sound->compressed || sound->decompressOnLoad) {
        // Points into the sound's own data and is no copy, so that data must stay as long as the
        // compressed samples are used.
        sound->compressedData = sound->data + 4;
        sound->compressedLength = static_cast<int32_t>(length);
        if (!sound->decompressOnLoad) return;
        sound->deviceBuffer = DecompressOgg(sound);
        if (sound->deviceBuffer > 0) alBufferOwnData(static_cast<uint32_t>(sound->deviceBuffer));
        return;
    }
    // Clears any older error, so that the test below judges the buffer creation alone.
    alGetError();
    const uint32_t buffer = alCreateBufferFromWAVImage(sound->data + 4, static_cast<int32_t>(length));
    if (alGetError() == AL_NO_ERROR && buffer != 0) {
        sound->deviceBuffer = static_cast<int32_t>(buffer);
        return;
    }
    DebugConsole().Output("Audio_PrepareSound: \"%s\" holds no playable WAV data\n",
                          sound->fileName != nullptr ? sound->fileName : "");
}

void Audio_ReleaseSoundBuffer(cAudio_Sound* sound) {
    // Values of 0 and below mean no buffer, and a name the device no longer knows is not deleted
    // again.
    if (sound->deviceBuffer > 0 && alIsBuffer(static_cast<uint32_t>(sound->deviceBuffer))) {
        const uint32_t id = static_cast<uint32_t>(sound->deviceBuffer);
        alDeleteBuffers(1, &id);
    }
    sound->deviceBuffer = -1;
}

void Audio_Quit() {
    if (!AudioOn()) {
        // The tables were read whether or not audio is on; no recording starts while it is off.
        Audio_StopAllRecordings();
        Audio_FreeSounds();
        g_AudioGroupTable.Free();
        return;
    }
    Audio_StopAll(true);
    g_OggAudio.Reset();
    // Fetched now because it is needed for closing the device and again at the very end, after it
    // has stopped being current.
    ALCcontext_struct* context = alcGetCurrentContext();
    // The device goes first: no block is mixed while the sources and buffers are let go.
    if (context != nullptr && s_ownsDevice) {
        alcCloseDevice(context->device);
        context->device = nullptr;
    }
    Audio_StopAllRecordings();
    // Sources let go of their buffers before Audio_FreeSounds runs, and the context outlives both.
    DeleteSources();
    Audio_FreeListener();
    g_AudioGroupTable.Free();
    Audio_FreeEmitters();
    Audio_FreeSounds();
    Audio_FreeVoices();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    delete g_pAudioBusManager.load();
}

int32_t Audio_IsAudioOn() {
    return AudioOn() ? 1 : 0;
}

bool Audio_NoAudio() {
    return g_RunnerSettings.noAudio;
}

namespace {

// A voice id stands for its voice's sound; -1 when no such voice plays.
int32_t SoundOf(int32_t id) {
    // Ids below the voice range pass through unchecked, even negative ones, so callers still have
    // to test the result.
    if (id < kVoiceIdBase) return id;
    const CNoise* voice = Audio_FindVoice(id);
    return voice != nullptr ? voice->soundId : -1;
}

} // namespace

const char* Audio_GetName(int32_t id) {
    if (!AudioOn()) return "<undefined>";
    id = SoundOf(id);
    const char* name = id >= 0 && id < Audio_GetSoundCount() ? Audio_GetSoundName(id) : nullptr;
    return name != nullptr ? name : "<undefined>";
}

int32_t Audio_GetType(int32_t id) {
    // Tests the command-line switch and not the audio flag, so the type is still answered when
    // only the game's audio option is off.
    if (g_RunnerSettings.noAudio) return -1;
    const cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1;
    return sound->streamed ? 1 : 0;
}

double Audio_GetSoundLength(int32_t id) {
    cAudio_Sound* sound = Audio_GetSound(SoundOf(id));
    if (!AudioOn() || sound == nullptr) return -1.0;
    // A length above 0 was worked out before and is reused.
    if (sound->length > 0.0f) return sound->length;
    // The load thread of a group still loading fills its sounds' data: until the group is loaded
    // they have none.
    if (!g_AudioGroupTable.IsLoaded(sound->group)) return sound->length;
    if (sound->IsCompressed()) {
        g_OggAudio.EnsureSoundInfo(sound);
        return sound->length;
    }
    if (sound->deviceBuffer <= 0) return sound->length;
    const uint32_t buffer = static_cast<uint32_t>(sound->deviceBuffer);
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    alGetError();
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    // Also guards the division below: fewer than 8 bits would make bits / 8 zero. Nothing is
    // stored on failure, so a later call tries again.
    if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0;
    // Bytes over channels over bytes per sample: 176400 bytes in 2 channels of 16 bits are 176400
    // / 2 / 2 = 44100 frames, which at 44100 Hz last 1 second.
    const uint32_t frames =
        static_cast<uint32_t>(size) / static_cast<uint32_t>(channels) / (static_cast<uint32_t>(bits) / 8);
    sound->length = static_cast<float>(static_cast<double>(frames) / frequency);
    return sound->length;
}

bool Audio_Exists(int32_t id) {
    if (g_RunnerSettings.noAudio) return false;
    // Voice ids are the one kind that must be playing or paused; for the others it is enough that
    // the table slot, the id less its range's base, is filled.
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr && Audio_IsVoicePlaying(voice);
    }
    if (Audio_IsStreamId(id)) return g_StreamSounds.Get(id - kStreamBase) != nullptr;
    if (Audio_IsQueueId(id)) return g_PlayQueues.Get(id - kPlayQueueBase) != nullptr;
    if (id >= kBufferSoundBase && id < kPlayQueueBase)
        return g_BufferSounds.Get(id - kBufferSoundBase) != nullptr;
    return id >= 0 && id < kBufferSoundBase && g_SoundAssets.Get(id) != nullptr;
}
