/*
 * Keeps the falloff setting and maps it to the device's distance model code, for the device
 * context when it is set and for whoever asks later.
 */
#include "audio/voice/falloff_model.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "base/console/console.h"

namespace {

int32_t s_model = 0;

bool Known(int32_t n) {
    return n >= 0 && n <= 8;
}

int32_t CodeOf(int32_t n) {
    return n == 0 ? AL_NONE : 0xD000 + n;
}

} // namespace

void Audio_SetFalloffModel(int32_t n) {
    if (Audio_IsAudioOn() == 0) return;
    // Stored before the range test: 9 is read back as 9, while its code is -1.
    s_model = n;
    if (Known(n))
        alDistanceModel(CodeOf(n));
    else
        DebugConsole().Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModel() {
    return s_model;
}

int32_t Audio_GetFalloffModelCode() {
    if (Known(s_model)) return CodeOf(s_model);
    DebugConsole().Output("Audio falloff is an unknown model\n");
    return -1;
}

void Audio_ResetFalloffModel() {
    s_model = 0;
}
