// Scenario "audio": the audio system's start-up on the null output device (SDL's dummy driver) in the
// running game, its preparation of the sounds and audio groups, a few voices, and audio_channel_num
// growing the voice count and shrinking it with voices playing. The game starts with its audio steps
// left out; the step runs them as the preparation would.
//
// A refusal ends the start-up with the out-of-memory error or leaves audio off with nothing made, as
// with the audio option clear; audio_channel_num leaves the sources and the voice table whole (every voice on
// a source of the count). After the step a channel count is set, a sound plays and frames run on.
#include "sites_scenario.h"

#include "audio/audio_system.h"
#include "audio/sound/audio_sound.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "game/game_driver.h"
#include "runner/run/prepare_game.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"
#include "runtime/values/code_error.h"

#include <string>

namespace {

constexpr int32_t kGrown = 200, kShrunk = 8, kAfter = 16;
constexpr int32_t kCheckFrames = 3;

// The first sound asset that can play, or -1.
int32_t PlayableSound() {
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i)
        if (const cAudio_Sound* sound = g_SoundAssets.Get(i))
            if (sound->deviceBuffer > 0 || sound->IsCompressed()) return static_cast<int32_t>(i);
    return -1;
}

int32_t Play(int32_t sound) {
    if (sound < 0) return -1;
    AudioPlayParams params;
    params.InitPlain(sound, 0.0f, false);
    return Audio_PlaySound(params);
}

// The sources are the count's, and every voice of the table lies on one of them.
void WalkVoices() {
    const int32_t count = Audio_GetSourceCount();
    for (int32_t slot = 0; slot < count; ++slot)
        if (Audio_GetSource(slot) == 0) SitesScenario_Problem("source slot %d of %d has no source", slot, count);
    if (g_Voices.Length() > count)
        SitesScenario_Problem("the voice table holds %lld voices for %d sources",
                              static_cast<long long>(g_Voices.Length()), count);
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        const CNoise* voice = g_Voices.Get(i);
        if (voice != nullptr && voice->active && (voice->sourceIndex < 0 || voice->sourceIndex >= count))
            SitesScenario_Problem("voice %lld plays on source slot %d of %d", static_cast<long long>(i),
                                  voice->sourceIndex, count);
    }
}

class AudioScenario : public SitesScenario {
  public:
    bool Prepare() override {
        PrepareSteps& steps = PrepareGame_Steps();
        steps.audioInit = [] {};
        steps.audioPrepare = [] {};
        const bool started = m_driver.Start(GAME_DATA_PATH, 1, {"-noerrors"}, DriverAudio::NullDevice);
        PrepareGame_ResetSteps();
        if (!started) {
            SitesScenario_Problem("the game did not start: %s", Code_LastErrorText());
            return false;
        }
        if (!Audio_IsAudioOn()) {
            SitesScenario_Problem("the game's audio is off");
            return false;
        }
        return true;
    }

    StepResult Step() override {
        Audio_Init();
        Audio_Prepare();
        const int32_t sound = PlayableSound();
        for (int32_t i = 0; i < 3; ++i)
            Played(Play(sound));
        Audio_SetChannelCount(kGrown);
        Played(Play(sound));
        Played(Play(sound));
        Audio_SetChannelCount(kShrunk);
        Played(Play(sound));
        return {};
    }

    void Check(const StepResult& result, const StepRun& run) override {
        switch (result.ending) {
        case StepEnding::Completed:
        case StepEnding::Failed:
            break;
        case StepEnding::ScriptError:
            if (!run.refused || !SitesScenario_IsOutOfMemory(result.detail))
                SitesScenario_Problem("a script error left the audio start-up: %s", result.detail.c_str());
            break;
        case StepEnding::BadAlloc:
            SitesScenario_Problem("std::bad_alloc left the audio start-up or audio_channel_num");
            break;
        }
        WalkVoices();
        if (result.ending == StepEnding::Completed && !run.refused) {
            if (Audio_GetSourceCount() != kShrunk)
                SitesScenario_Problem("%d sources after audio_channel_num(%d)", Audio_GetSourceCount(), kShrunk);
            if (m_played != 6) SitesScenario_Problem("%d of the step's 6 plays of sound %d played", m_played, PlayableSound());
        }
        // On with what the step left: a count set, a sound played, frames run.
        Audio_SetChannelCount(kAfter);
        WalkVoices();
        const int32_t sound = PlayableSound();
        if (Audio_GetSourceCount() == kAfter && sound >= 0 && Play(sound) < 0)
            SitesScenario_Problem("sound %d did not play after the step", sound);
        if (m_driver.Frames(kCheckFrames) != kCheckFrames)
            SitesScenario_Problem("the game stopped in the frames after the step (exit code %d): %s", Run_ExitCode,
                                  Code_LastErrorText());
        WalkVoices();
        // A refused start-up leaves audio off with no sources; audio on has the count set.
        if (Audio_IsAudioOn() != 0 ? Audio_GetSourceCount() != kAfter : !run.refused || Audio_GetSourceCount() != 0)
            SitesScenario_Problem("%d sources with audio %s", Audio_GetSourceCount(), Audio_IsAudioOn() ? "on" : "off");
        m_driver.Stop();
    }

  private:
    void Played(int32_t voice) { m_played += voice >= 0 ? 1 : 0; }

    GameDriver m_driver;
    int32_t m_played = 0;
};

} // namespace

SITES_SCENARIO("audio", "the audio start-up on the null device, its voices and audio_channel_num", AudioScenario);
