/*
 * Sets and reads playback positions in seconds. A sound id only stores or returns the start
 * position, while a voice id acts on running playback, through the Ogg layer when the sound is
 * compressed and through the source's offset when it is not. A play queue cannot be set but can be
 * read, by way of the voice that plays it.
 */
#include "audio/sound/sound_position.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"

#include <algorithm>
#include <cfloat>
#include <vector>

InterleavePoint g_TrackPositionPoint;

namespace {

// The stream position of a compressed voice from the markers of its queued buffers and its source's
// offset in the buffer playing.
double CompressedPosition(const CNoise* voice, cAudio_Sound* sound) {
    if (voice->stoppedOnRequest) return 0.0;
    // The rate is the divisor of the result, so it is filled in first; if it is still 0 the
    // position is given as 0.
    if (sound->sampleRate < 1) g_OggAudio.EnsureSoundInfo(sound);
    int32_t index = 0;
    SOggThread* thread = g_OggAudio.GetThreadForSlot(voice->sourceIndex, &index);
    if (thread == nullptr || sound->sampleRate <= 0) return 0.0;
    SOggChannel& channel = thread->Channel(index);
    std::vector<std::vector<OggBufferMarker>> markers;
    int32_t offset = 0, processed = 0;
    g_TrackPositionPoint.Reach();
    thread->Lock();
    // Copied under the thread's lock, so the search below works on a snapshot after the lock is
    // released. The source is read under the same lock, so that its counts belong to these
    // markers.
    markers.assign(channel.markers.begin(), channel.markers.end());
    {
        // The mixer moves the offset and the processed count together under the context lock: both
        // are read within one holding of it.
        ALContextLock source;
        alGetSourcei(channel.Source(), AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(channel.Source(), AL_BUFFERS_PROCESSED, &processed);
    }
    thread->Unlock();
    if (markers.empty()) return 0.0;
    // Processed buffers sit at the front of the queue, so their count is the index of the one
    // playing. When all 3 of 3 are processed, the index is held to 2, the last.
    const size_t playing = std::min(static_cast<size_t>(std::max(processed, 0)), markers.size() - 1);
    // The last listed marker not beyond the offset wins. With markers at frame 0 (position 90000)
    // and frame 1000 (position 0), an offset of 1500 gives 0 + 1500 - 1000 = 500 frames, or 0.01 s
    // at 50000 Hz.
    OggBufferMarker at{0, 0};
    for (const OggBufferMarker& marker : markers[playing])
        if (marker.frameOffset <= offset) at = marker;
    return static_cast<double>(at.position + offset - at.frameOffset) / sound->sampleRate;
}

} // namespace

void Audio_SetTrackPosition(int32_t id, double seconds) {
    // Held to the largest float, which the device and the Ogg layer then keep inside the sound.
    seconds = seconds > 0.0 ? std::min(seconds, static_cast<double>(FLT_MAX)) : 0.0;
    if (Audio_IsQueueId(id)) {
        DebugConsole().Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id < 0) return;
    if (id < kVoiceIdBase) {
        cAudio_Sound* sound = Audio_GetSound(id);
        // A start at or past the length is ignored, not clamped: for a 10 second sound, 9.5 is
        // stored and 10 leaves the old start in place.
        if (sound != nullptr && seconds < Audio_GetSoundLength(id))
            sound->startPosition = static_cast<float>(seconds);
        return;
    }
    CNoise* voice = Audio_FindVoice(id);
    const cAudio_Sound* sound = voice != nullptr ? Audio_GetSound(voice->soundId) : nullptr;
    if (sound == nullptr) return;
    // A compressed voice's source holds queued pieces of the stream, so an offset in it would not
    // name a place in the whole sound.
    if (sound->IsCompressed()) {
        g_OggAudio.SeekChannel(voice->sourceIndex, seconds);
    } else if (Audio_IsVoicePlaying(voice)) {
        alSourcef(voice->Source(), AL_SEC_OFFSET, static_cast<float>(seconds));
        Audio_CheckError("Set track position failed");
    }
}

double Audio_GetTrackPosition(int32_t id) {
    CNoise* voice = nullptr;
    if (id >= kVoiceIdBase) {
        voice = Audio_FindVoice(id);
    } else if (Audio_IsQueueId(id)) {
        voice = Audio_FindVoiceBySound(id);
    } else {
        const cAudio_Sound* sound = id >= 0 ? Audio_GetSound(id) : nullptr;
        return sound != nullptr ? sound->startPosition : 0.0;
    }
    cAudio_Sound* sound = voice != nullptr ? Audio_GetSound(voice->soundId) : nullptr;
    if (sound == nullptr) return 0.0;
    if (sound->IsCompressed()) return CompressedPosition(voice, sound);
    // Starts at 0 so that a failed query, which writes nothing, reads as 0.
    float seconds = 0.0f;
    alGetSourcef(voice->Source(), AL_SEC_OFFSET, &seconds);
    return seconds;
}
