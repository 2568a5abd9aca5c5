#include "audio/voice/audio_play_params.h"

#include "audio/audio_system.h"
#include "audio/sound/audio_group_names.h"
#include "audio/sound/sound_table.h"
#include "base/console.h"

void AudioPlayParams::InitCommon(int32_t id, float playPriority, bool looping) {
    soundId = id;
    sound = Audio_GetSound(id);
    priority = playPriority;
    loop = looping;
    gain = 1.0f;
    offset = -1.0f;
    pitch = 1.0f;
    listenerMask = 1;
}

void AudioPlayParams::InitPlain(int32_t id, float playPriority, bool looping) {
    kind = AUDIO_PLAY_PLAIN;
    position = AudioPositionParams();
    InitCommon(id, playPriority, looping);
}

void AudioPlayParams::InitAt(int32_t id, bool looping, float playPriority, const AudioPositionParams& at) {
    kind = AUDIO_PLAY_AT;
    position = at;
    InitCommon(id, playPriority, looping);
}

bool AudioPlayParams::IsInvalid() const {
    if (Audio_NoAudio() || Audio_IsAudioOn() == 0) return true;
    if (sound == nullptr) {
        DebugConsole().Output("Error: No sound found for asset index %d\n", soundId);
        return true;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        DebugConsole().Output("Error: Audio group for %s (%d) is not loaded\n", Audio_GetName(soundId),
                              sound->group);
        return true;
    }
    return false;
}
