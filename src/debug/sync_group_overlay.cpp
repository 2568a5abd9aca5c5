// The sync-group overlay: the debug group's queued buffers with the play position in the first, and
// one line per member.
#include "audio/device/al.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_sound.h"
#include "debug/audio_debug_overlay.h"
#include "debug/debug_overlay_draw.h"

#include <cstdio>

namespace {

constexpr uint32_t kShadow = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kMarker = 0xFF0000FF;

void Text(float x, float y, uint32_t shadow, uint32_t colour, const char* text) {
    // The text goes in as an argument, not as the format, so a percent sign in a file name is
    // printed as it is.
    DebugOverlay_PrintShadowed(x, y, shadow, colour, "%s", text);
}

// The source state belongs to the whole group, so in the initial, paused and stopped states every
// member gets the same colour. Gain tells members apart only in the remaining case, where a
// missing sound is coloured like a silent one.
uint32_t MemberColour(int32_t state, const cAudio_Sound* sound) {
    if (state == AL_INITIAL) return 0xFF00FFFF;
    if (state == AL_PAUSED) return 0xFFFF0000;
    if (state == AL_STOPPED) return 0xFFFF00FF;
    return sound != nullptr && sound->gain.Get() > 0.01f ? 0xFF00FF00 : 0xFF0000FF;
}

} // namespace

void Audio_SyncGroupDebug() {
    const int32_t debugGroup = g_OggAudio.debugGroup;
    if (debugGroup == -1) return;
    const float h = kAudioPanelLineHeight;
    char text[512];
    SOggSyncGroup* group = g_OggAudio.GetSyncGroup(debugGroup);
    // A selected number without a group still shows the count line, then ends before the source is
    // touched.
    if (group == nullptr) {
        std::snprintf(text, sizeof text, "Audio Sync Count %d", g_OggAudio.SyncGroupHighWater());
        Text(10.0f, 100.0f, kShadow, kWhite, text);
        return;
    }
    std::snprintf(text, sizeof text, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                  g_OggAudio.SyncGroupHighWater(), debugGroup, group->MemberCount(), group->Fails());
    Text(10.0f, 100.0f, kShadow, kWhite, text);
    // These values remain in use if an OpenAL query fails, because a failed query writes no
    // result.
    int32_t queued = 0, offset = 0, state = AL_INITIAL;
    alGetSourcei(group->Source(), AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group->Source(), AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(group->Source(), AL_SOURCE_STATE, &state);
    const float y = 100.0f + 2.0f * h;
    for (int32_t i = 0; i < queued; ++i)
        DebugOverlay_FillRect(10.0f + 105.0f * static_cast<float>(i), y, 100.0f, h, kWhite);
    const cAudio_Sound* first = group->MemberCount() > 0 ? group->Member(0).requestedSound : nullptr;
    const int32_t channels = first != nullptr ? first->channels : 1;
    if (queued > 0)
        DebugOverlay_FillRect(10.0f + static_cast<float>(offset) * 100.0f * 2.0f * channels / 16384.0f, y,
                              1.0f, h, kMarker);
    std::snprintf(text, sizeof text, "%d buffers queued", queued);
    Text(10.0f, y, kShadow, kWhite, text);
    // In the initial state the byte figure below is printed as 0, even when a sound is present.
    const bool running = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    for (int32_t m = 0; m < group->MemberCount(); ++m) {
        SOggChannel& member = group->Member(m);
        const cAudio_Sound* sound = member.requestedSound;
        // Length and position are copied under one lock so that they belong together; the slower
        // formatting and drawing happen after it is released.
        group->messages.Lock();
        const int64_t length = member.groupLength;
        const int64_t at = member.groupPosition;
        group->messages.Unlock();
        std::snprintf(text, sizeof text, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
                      m, sound != nullptr && sound->fileName != nullptr ? sound->fileName : "NULL",
                      static_cast<long long>(running && sound != nullptr ? sound->totalSamples : 0),
                      sound != nullptr ? sound->channels : 1, sound != nullptr ? sound->sampleRate : 44100,
                      static_cast<long long>(length), static_cast<long long>(length > 0 ? at % length : at));
        Text(10.0f, y + 2.0f * h + h * static_cast<float>(m), kShadow, MemberColour(state, sound), text);
    }
}
