/*
 * Makes sounds that play a slice of a script buffer and takes them down again. Creation checks its
 * arguments, finds the buffer through the script link, fills a device buffer, and only then lists
 * the sound and holds the script buffer. Freeing goes the other way: it stops the voices, releases
 * the hold and clears the entry. Ids are the table slot plus a fixed base, so a slot must keep its
 * sound for as long as the id is in use.
 */
#include "audio/queue/buffer_sound.h"

#include "audio/audio_script_link.h"
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "runtime/values/code_error.h"

#include <memory>

namespace {

constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 48000;
constexpr int32_t kTableGrowth = 16;

enum : int32_t { kMono = 0, kStereo = 1, k3D = 2 };

// The first empty entry of the table, grown by 16 entries when there is none.
int32_t TakeSlot() {
    // The slot found is not reserved: it stays empty until the caller sets it, so a creation that
    // fails later has nothing to undo.
    for (int64_t i = 0; i < g_BufferSounds.Length(); ++i)
        if (g_BufferSounds.Get(i) == nullptr) return static_cast<int32_t>(i);
    // The old length is the first new index: a full table of 16 grows to 32 and answers 16.
    const int64_t first = g_BufferSounds.Length();
    if (!g_BufferSounds.SetLength(first + kTableGrowth)) return -1;
    return static_cast<int32_t>(first);
}

// Only kStereo gives a stereo format; k3D is mono because OpenAL positions only mono buffers. Any
// type but kAudioDataU8 is taken as 16-bit, so callers check the type first.
int32_t DeviceFormat(int32_t dataType, bool stereo) {
    if (dataType == kAudioDataU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

bool FindBuffer(int32_t id, AudioScriptBuffer* buffer) {
    const AudioScriptLink& link = Audio_ScriptLink();
    // Without a lookup function in the link, every id counts as unknown.
    return link.findBuffer != nullptr && link.findBuffer(id, buffer);
}

} // namespace

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channels) {
    if (Audio_IsAudioOn() == 0) return -1;
    if (dataType != kAudioDataU8 && dataType != kAudioDataS16) {
        Code_RaiseError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    AudioScriptBuffer buffer;
    if (!FindBuffer(bufferIndex, &buffer)) {
        DebugConsole().Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    // The device buffer keeps the address of the bytes, which a growing buffer could move.
    if (buffer.grows) {
        DebugConsole().Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (buffer.usedSize == 0) {
        DebugConsole().Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n",
                              bufferIndex);
        return -1;
    }
    const int32_t rate = sampleRate < kMinRate ? kMinRate : (sampleRate > kMaxRate ? kMaxRate : sampleRate);
    if (channels != kMono && channels != kStereo && channels != k3D) {
        Code_RaiseError(
            "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (offset < 0) offset = 0;
    // Summed in 64 bits so a large offset plus length cannot wrap past the check. With 1000 bytes
    // used, offset 600 and length 500 need 1100 and are refused; length 0 passes and becomes 400
    // below.
    if (static_cast<int64_t>(buffer.usedSize) < static_cast<int64_t>(offset) + length) {
        DebugConsole().Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n",
            offset, length);
        return -1;
    }
    if (length == 0) length = buffer.usedSize - offset;

    const int32_t slot = TakeSlot();
    if (slot < 0) return -1;
    // Owned until listed whole: a refusal or a device error on the way keeps neither the sound nor its
    // device buffer.
    auto sound = std::make_unique<cAudio_Sound>();
    uint32_t deviceBuffer = 0;
    alGenBuffers(1, &deviceBuffer);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != AL_NO_ERROR || deviceBuffer == 0) return -1;
    // The sound's destructor deletes the device buffer from here on.
    sound->deviceBuffer = static_cast<int32_t>(deviceBuffer);
    const bool stereo = channels == kStereo;
    // Offset and length count bytes for both data types, not samples.
    alBufferData(deviceBuffer, DeviceFormat(dataType, stereo), buffer.data + offset, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != AL_NO_ERROR) {
        DebugConsole().Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n");
        return -1;
    }
    sound->channels = stereo ? 2 : 1;
    sound->sampleRate = rate;
    const int32_t bytesPerSample = dataType == kAudioDataU8 ? 1 : 2;
    // Bytes to seconds: 176400 bytes of 16-bit stereo at 44100 Hz are 176400 / (2 * 2) / 44100 = 1
    // second.
    sound->length =
        static_cast<float>(static_cast<double>(length) / (bytesPerSample * sound->channels) / rate);
    sound->bufferIndex = bufferIndex;
    // The table owns the sound from here. The hold is taken after the last point of failure, so a
    // refused creation never leaves the script buffer marked in use.
    g_BufferSounds.Set(slot, sound.release());
    if (Audio_ScriptLink().holdBuffer != nullptr) Audio_ScriptLink().holdBuffer(bufferIndex);
    return kBufferSoundBase + slot;
}

int32_t Audio_FreeBufferSound(int32_t id) {
    // Subtracted in 64 bits, so a very negative id cannot wrap round to a real slot.
    const int64_t slot = static_cast<int64_t>(id) - kBufferSoundBase;
    cAudio_Sound* sound = g_BufferSounds.Get(slot);
    // A queue's source may be reading it: the queue frees it once it is given back.
    if (sound == nullptr || sound->queueVoice != nullptr) return 0;
    // Voices stop before the entry is cleared, since their sources may still be playing the device
    // buffer that goes with the sound.
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        if (CNoise* voice = g_Voices.Get(i); voice->soundId == id) Audio_StopVoice(voice, true);
    // Must come before ClearAt, as it reads the script buffer's index from the sound.
    if (Audio_ScriptLink().releaseBuffer != nullptr) Audio_ScriptLink().releaseBuffer(sound->bufferIndex);
    g_BufferSounds.ClearAt(slot);
    return 1;
}

// Answers a slot, not an id: callers add kBufferSoundBase before passing it to
// Audio_FreeBufferSound.
int32_t Audio_FindBufferSoundByDeviceBuffer(uint32_t deviceBuffer) {
    for (int64_t i = 0; i < g_BufferSounds.Length(); ++i) {
        const cAudio_Sound* sound = g_BufferSounds.Get(i);
        // The field is signed, so values of 0 or less are ruled out before the cast; otherwise -1
        // would compare as a huge unsigned name and 0 would match a lookup of 0.
        if (sound != nullptr && sound->deviceBuffer > 0 &&
            static_cast<uint32_t>(sound->deviceBuffer) == deviceBuffer)
            return static_cast<int32_t>(i);
    }
    return -1;
}
