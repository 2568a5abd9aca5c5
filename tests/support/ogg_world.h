// A started audio system playing Ogg sounds in lock-step: the save area (the game's folder holds the
// streamed files), the sounds of the test's data file, an offline 16-bit stereo device at the files'
// rate, a fixed mixer clock, and an Ogg layer without streaming threads, whose channels the test
// polls between the blocks it renders, so decoding and mixing follow each other exactly.
#pragma once

#include "audio/audio_system.h"
#include "audio/audio_tick.h"
#include "audio/builtins/audio_link.h"
#include "audio/device/al.h"
#include "audio/device/alc_device_offline.h"
#include "audio/device/mixer.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "support/audio_world.h"
#include "support/ogg_files.h"
#include "support/save_area_world.h"
#include "support/sound_file.h"

#include <memory>
#include <string>
#include <vector>

namespace oggtest {

constexpr int32_t kInMemory = 102;
constexpr int32_t kDecodedWhole = 103;
constexpr int32_t kStreamed = 1;

class OggWorld : public gctest::World, public SaveArea {
  protected:
    void SetUp() override {
        World::SetUp();
        SetUpSaveArea();
        AudioBuiltins_Install();
        Code_Variable_InitTables(0, 0);
        Mixer_SetClock(audiotest::FakeClock);
        audiotest::g_Now = 0;
        g_LastMixTime.store(0);
        g_AudioTickTime = 0;
        g_LoadedGame.audio = true;
        g_RunnerSettings.noAudio = false;
        DebugConsole().SetAvailable(true);
        g_OggAudio.withoutThreads = true;
    }
    void TearDown() override {
        Audio_Quit();
        device.reset();
        g_OggAudio.withoutThreads = false;
        DebugConsole().SetAvailable(false);
        g_LoadedGame.audio = false;
        Mixer_SetClock(nullptr);
        g_LastMixTime.store(0);
        Code_Variable_FreeTables();
        TearDownSaveArea();
        World::TearDown();
    }

    // The sounds and their data entries; the device runs at rate.
    void Start(const std::vector<SoundInfo>& sounds, const std::vector<std::vector<uint8_t>>& data,
               int32_t rate, const std::vector<std::string>& groups = {}) {
        CDataWinWriter w;
        DataWin_WriteSounds(w, sounds);
        if (!groups.empty()) DataWin_WriteAudioGroups(w, groups);
        DataWin_WriteAudioData(w, data);
        image = soundtest::ReadSounds(w.Finish());
        device = std::make_unique<ALCdevice_offline>(AL_FORMAT_STEREO16, rate);
        Audio_Init(device.get());
        Audio_Prepare();
    }

    void WriteGameFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        Write(Game() / name, std::string(bytes.begin(), bytes.end()));
    }

    // A plain play, unpanned (every output channel gets the sample whole); the voice id.
    static int32_t Play(int32_t sound, bool loop = false, float offset = -1.0f) {
        AudioPlayParams params;
        params.InitPlain(sound, 0.0f, loop);
        params.offset = offset;
        const int32_t id = Audio_PlaySound(params);
        if (const CNoise* voice = Audio_FindVoice(id)) alSourcei(voice->Source(), AL_SOURCE_UNPANNED, 1);
        return id;
    }

    static SOggThread* ThreadOf(int32_t slot) {
        int32_t channel = 0;
        return g_OggAudio.GetThreadForSlot(slot, &channel);
    }
    static SOggChannel* ChannelOf(int32_t slot) { return g_OggAudio.FindChannel(slot); }
    static void Poll(int32_t slot = 0) { ThreadOf(slot)->Poll(); }

    std::vector<int16_t> Render(int32_t frames) {
        std::vector<int16_t> block(static_cast<size_t>(frames) * 2, 0);
        device->Render(block.data(), frames);
        return block;
    }

    // frames in blocks of 1024, the slot's thread polled before each block.
    std::vector<int16_t> Run(int32_t frames, int32_t slot = 0) {
        std::vector<int16_t> out;
        for (int32_t done = 0; done < frames; done += 1024) {
            Poll(slot);
            const std::vector<int16_t> block = Render(std::min(1024, frames - done));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    std::unique_ptr<CDataImage> image;
    std::unique_ptr<ALCdevice_offline> device;
};

// The samples of a decode as the stereo device plays them (a mono sample on both channels).
inline std::vector<int16_t> AsStereo(const std::vector<int16_t>& samples, int channels) {
    if (channels == 2) return samples;
    std::vector<int16_t> out;
    for (int16_t s : samples) {
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

} // namespace oggtest
