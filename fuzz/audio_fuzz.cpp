// The Ogg layer and the audio-group reader over any bytes. The first byte chooses:
// - even: the rest is an Ogg sound in memory: opened, its information read, decoded whole, and then
//   streamed through a channel's looping fill with seeks between the fills;
// - odd: the rest is an audio group file: bound to the group's sounds (Audio_WAVs), which are then
//   prepared (WAV images become buffers, Oggs are decoded whole) and released again.
// Every sound decoded into a device buffer, and the Ogg channel's filled buffers in their order, are then
// mixed as a game plays them: on a source of the offline device, looping and pitched, rendered for a
// few blocks. Nothing may crash, hang, or read or write outside the bytes.
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/alc_device_offline.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "base/data/data_chunks.h"
#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "datawin/audio_chunks.h"
#include "datawin/image.h"

#include <cstring>
#include <memory>

namespace {

OggMessages s_messages;
ALCdevice_offline* s_device = nullptr;

// Plays the buffers queued on a source, pitched up and looping, and renders a few device blocks of it.
void Mix(const uint32_t* buffers, int32_t count) {
    uint32_t source = 0;
    alGenSources(1, &source);
    alSourcef(source, AL_PITCH, 1.5f);
    alSourcei(source, AL_LOOPING, 1);
    alSourceQueueBuffers(source, count, buffers);
    alSourcePlay(source);
    static int16_t block[2 * 4096];
    for (int i = 0; i < 3; ++i)
        s_device->Render(block, 4096);
    alSourceStop(source);
    alDeleteSources(1, &source);
}

// A device context for the buffers, and a sound table whose sounds 1.. belong to group 1 (a WAV, an
// Ogg in memory, an Ogg decoded whole).
bool Setup() {
    static ALCdevice_offline device(AL_FORMAT_STEREO16, 44100);
    s_device = &device;
    alcMakeContextCurrent(alcCreateContext(&device));
    CDataWinWriter w;
    DataWin_WriteSounds(w, {{false, "a", 101, "a.wav", 1.0f, 0, 0},
                            {false, "w", 101, "w.wav", 1.0f, 1, 0},
                            {false, "o", 102, "o.ogg", 1.0f, 1, 1},
                            {false, "d", 103, "d.ogg", 1.0f, 1, 2}});
    DataWin_WriteAudioGroups(w, {"audiogroup_default", "music"});
    DataWin_WriteAudioData(w, {DataWin_MakeWav(1, 44100, 16, std::vector<uint8_t>(64))});
    static std::unique_ptr<CDataImage> image = DataWin_ToImage(w.Finish());
    Chunk_Walk(*image, [](uint32_t tag, uint32_t, CDataReader& body) {
        if (tag == ChunkTag("SOND")) Audio_Load(body);
        if (tag == ChunkTag("AGRP")) AudioGroup_Load(body);
    });
    return true;
}

void OggSound(const uint8_t* data, size_t size) {
    cAudio_Sound sound;
    sound.compressedData = data;
    sound.compressedLength = static_cast<int32_t>(size);
    g_OggAudio.EnsureSoundInfo(&sound); // group 0, always loaded
    if (const int32_t buffer = DecompressOgg(&sound); buffer > 0) {
        const uint32_t id = static_cast<uint32_t>(buffer);
        alBufferOwnData(id);
        Mix(&id, 1);
        alDeleteBuffers(1, &id);
    }
    SOggChannel channel;
    channel.Init(-1);
    channel.sound = &sound;
    if (channel.OpenMemory(&s_messages) != 0 || !channel.HasPlayableChannels()) return;
    const vorbis_info* info = ov_info(&channel.decoder, -1);
    channel.channels = info->channels;
    channel.rate = static_cast<int32_t>(info->rate);
    channel.total = ov_pcm_total(&channel.decoder, -1);
    channel.state = OGG_PLAYING_LOOP;
    channel.SetLoopStartSeconds(0.01);
    channel.SetLoopEndSeconds(0.05);
    for (int32_t i = 0; i < 24; ++i) {
        if (channel.FillBuffer(channel.buffers[i & 1], true, &s_messages) == 0 && i > 4) break;
        Mix(&channel.buffers[i & 1], 1);
        if (channel.markers.size() > 1) channel.markers.pop_front();
        if (i % 6 == 5 && channel.total > 0) ov_pcm_seek(&channel.decoder, (i * 7919) % channel.total);
    }
    s_messages.Flush(-1);
}

void GroupFile(const uint8_t* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(size + 1, __FILE__, __LINE__, true));
    std::memcpy(bytes, data, size);
    CDataImage image(bytes, static_cast<uint32_t>(size));
    if (AudioGroup_BindFile(image, 1)) Audio_PrepareGroupSounds(1);
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i) {
        cAudio_Sound* sound = g_SoundAssets.Get(i);
        if (sound == nullptr || sound->group != 1) continue;
        const uint32_t buffer = static_cast<uint32_t>(sound->bufferIndex);
        if (sound->bufferIndex > 0 && alIsBuffer(buffer)) Mix(&buffer, 1);
        Audio_ReleaseSoundBuffer(sound);
        sound->data = nullptr;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size < 1) return 0;
    if ((data[0] & 1) == 0)
        OggSound(data + 1, size - 1);
    else
        GroupFile(data + 1, size - 1);
    return 0;
}
