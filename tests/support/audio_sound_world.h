// A started audio system for tests: the collector's test world, sounds 0 and 1 holding a constant WAV
// (sound 2 of group 1 when groups are given), Audio_Init on an offline device whose blocks the test
// renders, a mixer clock the test sets, and the debug console on (standard output).
#pragma once

#include "audio/audio_system.h"
#include "audio/builtins/audio_link.h"
#include "audio/device/al.h"
#include "audio/device/alc_device_offline.h"
#include "audio/device/mixer.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "support/audio_world.h"
#include "support/sound_file.h"

#include <memory>
#include <string>
#include <vector>

namespace audiotest {

// 4800 frames of 16-bit mono at 48000 Hz, every sample 16384.
inline std::vector<uint8_t> ConstantWav() {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 4800; ++i) {
        samples.push_back(0x00);
        samples.push_back(0x40);
    }
    return DataWin_MakeWav(1, 48000, 16, samples);
}

class SoundWorld : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        Code_Variable_InitTables(0, 0);
        AudioBuiltins_Install();
        Mixer_SetClock(FakeClock);
        g_Now = 0;
        g_LoadedGame.audio = true;
        g_RunnerSettings.noAudio = false;
        DebugConsole().SetAvailable(true);
    }
    void TearDown() override {
        Audio_Quit();
        device.reset();
        DebugConsole().SetAvailable(false);
        g_LoadedGame.audio = false;
        g_RunnerSettings.noAudio = false;
        Mixer_SetClock(nullptr);
        g_LastMixTime.store(0);
        Code_Variable_FreeTables();
        World::TearDown();
    }

    void Start(const std::vector<std::string>& groups = {}) {
        CDataWinWriter w;
        DataWin_WriteSounds(w, {{false, "a", 101, "a.wav", 1.0f, 0, 0},
                                {false, "b", 101, "b.wav", 1.0f, 0, 0},
                                {false, "c", 101, "c.wav", 1.0f, 1, 0}});
        if (!groups.empty()) DataWin_WriteAudioGroups(w, groups);
        DataWin_WriteAudioData(w, {ConstantWav()});
        image = soundtest::ReadSounds(w.Finish());
        device = std::make_unique<ALCdevice_offline>(AL_FORMAT_STEREO_FLOAT32, 48000);
        Audio_Init(device.get());
        Audio_Prepare();
    }

    static int32_t Play(int32_t sound, float priority = 0.0f, bool loop = false) {
        AudioPlayParams params;
        params.InitPlain(sound, priority, loop);
        return Audio_PlaySound(params);
    }

    std::vector<float> Render(int32_t frames) {
        std::vector<float> block(static_cast<size_t>(frames) * 2, 0.0f);
        device->Render(block.data(), frames);
        return block;
    }

    std::unique_ptr<CDataImage> image;
    std::unique_ptr<ALCdevice_offline> device;
};

} // namespace audiotest
