/*
 * Loads and unloads groups of sounds kept in files of their own, and fades a gain for each group.
 * StartLoad reads a file, binds its sounds and prepares them on a thread or in place, while Unload
 * only stops what plays. Update completes both: it marks a load done once its thread has ended,
 * and frees a group's data once nothing reads it. Sounds point into their group's image, so the
 * image has to outlive each use of them. BuildAssetLists must have run before StartLoad, which
 * refuses a group with no sounds counted.
 */
#include "audio/sound/audio_groups.h"

#include "audio/audio_script_link.h"
#include "audio/audio_system.h"
#include "audio/device/mixer.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_group_queries.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "base/console/loader_console.h"
#include "base/data/data_chunks.h"
#include "base/data/data_image.h"
#include "storage/load_save.h"

#include <cstdio>
#include <cstring>

AudioGroupTable g_AudioGroupTable;

namespace {

constexpr uint32_t kChunkBody = 16;

void Say(int32_t id, const char* what) {
    DebugConsole().Output("Audio group %d -> %s\n", id, what);
}

int AudioGroup_LoadThread(Thread* thread) {
    Audio_PrepareGroupSounds(static_cast<AudioGroup*>(thread->argument)->index);
    return 0;
}

void PostLoaded(int32_t id) {
    if (Audio_ScriptLink().groupLoaded != nullptr) Audio_ScriptLink().groupLoaded(id);
}

} // namespace

// The first 16 bytes are a header with the chunk tag at offset 8 and the body length at 12. A
// length of 100 thus makes the body the range from 16 to 116. Files shorter than the header are
// refused before its fields are read.
bool AudioGroup_BindFile(CDataImage& image, int32_t id) {
    if (image.Size() < kChunkBody || image.U32At(8) != ChunkTag("AUDO")) return false;
    const uint32_t size = image.U32At(12);
    if (size == 0 || !image.Check(kChunkBody, size, "the AUDO chunk")) return false;
    CDataReader body = image.Range(kChunkBody, kChunkBody + size);
    Audio_WAVs(body, id);
    if (!image.Failed()) return true;
    // Some sounds may already point into the image when a later one fails, and StartLoad drops the
    // image on false, so the pointers of the whole group are cleared.
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i)
        if (cAudio_Sound* sound = g_SoundAssets.Get(i); sound != nullptr && sound->group == id)
            sound->data = nullptr;
    return false;
}

AudioGroup::AudioGroup() {
    gain.Init(1.0f);
}

AudioGroup::~AudioGroup() {
    // A load still running prepares sounds that point into the image.
    if (loadThread != nullptr) loadThread->Wait();
}

// A negative gain becomes 0, and so does NaN, since it fails the comparison.
void AudioGroup::SetGain(float value, double ms) {
    gain.Set(value > 0.0f ? value : 0.0f, ms, Mixer_Now());
}

// Runs on the load thread while GetPercent may be reading, hence the lock. The division drops the
// fraction: 3 of 8 sounds give 300 / 8 = 37.
void AudioGroup::AddProgress() {
    termMutex.Lock();
    ++prepared;
    percent = soundCount > 0 ? prepared * 100 / soundCount : 0;
    termMutex.Unlock();
}

int32_t AudioGroup::GetPercent() {
    termMutex.Lock();
    const int32_t value = percent;
    termMutex.Unlock();
    return value;
}

// Groups are held by pointer, so their addresses stay the same as the vector grows; a load thread
// keeps such an address as its argument.
void AudioGroupTable::Create(int32_t count) {
    Free();
    for (int32_t i = 0; i < count; ++i) {
        m_groups.push_back(std::make_unique<AudioGroup>());
        m_groups.back()->index = i;
    }
}

// Destroying a group waits for its load thread, so this call can block until a running load is
// through.
void AudioGroupTable::Free() {
    m_groups.clear();
    g_AudioGroupsPresent = false;
}

// Counts start again from zero, so a repeated call doesn't add up. A sound whose group id lies
// outside the table is listed nowhere.
void AudioGroupTable::BuildAssetLists() {
    for (const std::unique_ptr<AudioGroup>& group : m_groups) {
        group->soundCount = 0;
        group->assets.clear();
    }
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i) {
        cAudio_Sound* sound = g_SoundAssets.Get(i);
        if (AudioGroup* group = sound != nullptr ? Get(sound->group) : nullptr) {
            ++group->soundCount;
            group->assets.push_back(sound);
        }
    }
}

AudioGroup* AudioGroupTable::Get(int32_t id) {
    return id >= 0 && id < Count() ? m_groups[static_cast<size_t>(id)].get() : nullptr;
}

const char* AudioGroupTable::GetName(int32_t id) {
    const AudioGroup* group = Get(id);
    return group != nullptr && group->name ? group->name->c_str() : "<undefined>";
}

bool AudioGroupTable::IsLoaded(int32_t id) {
    if (id == 0) return true;
    const AudioGroup* group = Get(id);
    return group != nullptr && group->state == AUDIO_GROUP_LOADED;
}

// A group can report 100 here while IsLoaded is still false, because the state changes only in the
// next Update. A group being unloaded reports 0.
double AudioGroupTable::GetProgress(int32_t id) {
    if (IsLoaded(id)) return 100.0;
    AudioGroup* group = Get(id);
    if (group != nullptr && group->state == AUDIO_GROUP_LOADING && group->loadThread != nullptr)
        return group->GetPercent();
    return 0.0;
}

// Group 0 has no file to load and is refused, as is a group that is already loading, loaded or
// still unloading.
bool AudioGroupTable::StartLoad(int32_t id) {
    AudioGroup* group = id > 0 ? Get(id) : nullptr;
    if (group == nullptr || group->soundCount == 0 || group->state != AUDIO_GROUP_UNLOADED) return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", id);
    uint32_t size = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile(name, &size);
    if (bytes == nullptr) {
        DebugConsole().Output("Failed to load %s\n", name);
        return false;
    }
    auto image = std::make_unique<CDataImage>(bytes, size);
    if (!AudioGroup_BindFile(*image, id)) {
        DebugConsole().Output("Format error loading %s\n", name);
        return false;
    }
    // Moving the owner leaves the image object where it is, so what was bound to it above stays
    // valid.
    group->image = std::move(image);
    if (group->state != AUDIO_GROUP_LOADING) Say(id, "Loading...");
    group->state = AUDIO_GROUP_LOADING;
    // A group may be loaded again after an unload, so the progress of the earlier load is cleared
    // before the thread starts counting.
    group->prepared = 0;
    group->percent = 0;
    if (group->loadThread == nullptr) {
        group->loadThread = std::make_unique<Thread>();
        group->loadThread->termMutex = &group->termMutex;
    }
    group->threadStarted = !withoutThreads && group->loadThread->Start(AudioGroup_LoadThread, group,
                                                                       "Audio group load thread", 1);
    // Without a thread the sounds are prepared before this call returns. The state stays at
    // loading even then, so the loaded event comes from Update in both cases.
    if (!group->threadStarted) Audio_PrepareGroupSounds(id);
    return true;
}

// Returns before any data is freed. The group counts as not loaded from here on, and Update frees
// the data once its voices and sync groups have let go.
bool AudioGroupTable::Unload(int32_t id) {
    AudioGroup* group = id > 0 ? Get(id) : nullptr;
    if (group == nullptr || group->state != AUDIO_GROUP_LOADED) return false;
    group->state = AUDIO_GROUP_UNLOADING;
    Say(id, "Unloading...");
    Audio_StopGroup(id);
    // Sync groups playing one of its sounds stop too, or the data could never be freed.
    g_OggAudio.StopSyncGroupsReading(id);
    return true;
}

void AudioGroupTable::Update() {
    for (int32_t id = 1; id < Count(); ++id) {
        AudioGroup* group = Get(id);
        if (group->state == AUDIO_GROUP_UNLOADING && Audio_IsGroupSilent(id)) {
            // Buffers are released and the pointers cleared before the image goes, so no sound in
            // the list is left pointing into freed memory.
            for (cAudio_Sound* sound : group->assets) {
                Audio_ReleaseSoundBuffer(sound);
                // Their data lay in the image.
                sound->data = nullptr;
                sound->compressedData = nullptr;
                sound->compressedLength = 0;
            }
            group->image.reset();
            group->state = AUDIO_GROUP_UNLOADED;
            Say(id, "Unloaded");
        } else if (group->state == AUDIO_GROUP_LOADING && group->loadThread != nullptr &&
                   !group->loadThread->running.load()) {
            // The state is set before the event is posted, so a handler that asks at once finds
            // the group loaded.
            group->state = AUDIO_GROUP_LOADED;
            Say(id, "Loaded");
            if (group->threadStarted) group->loadThread->Wait();
            PostLoaded(id);
        }
    }
    // One clock reading serves all the groups, group 0 included, so fades begun together stay in
    // step.
    const int64_t now = Mixer_Now();
    for (const std::unique_ptr<AudioGroup>& group : m_groups)
        group->gain.Update(now);
}

void AudioGroup_Load(CDataReader& body) {
    LoaderConsole().Output("AudioGroup_Load()\n");
    CDataImage& image = body.Image();
    g_AudioGroupTable.Free();
    const uint32_t count = body.Count(4);
    // Names are collected first and the table is made only from a whole list; a failed read leaves
    // no groups. A group without a name holds no value, which GetName shows as "<undefined>".
    std::vector<std::optional<std::string>> names;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t offset = body.U32();
        const char* name = nullptr;
        if (offset != 0 && !image.Failed()) {
            CDataReader record = image.At(offset);
            name = record.String();
        }
        names.push_back(name != nullptr ? std::optional<std::string>(name) : std::nullopt);
    }
    if (image.Failed() || names.empty()) return;
    g_AudioGroupTable.Create(static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        g_AudioGroupTable.Get(static_cast<int32_t>(i))->name = names[i];
    g_AudioGroupsPresent = true;
}

// Goes through the whole sound table by group id, on the load thread or on the caller's. Each
// sound prepared counts one step towards the soundCount that BuildAssetLists found.
void Audio_PrepareGroupSounds(int32_t id) {
    AudioGroup* group = g_AudioGroupTable.Get(id);
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i) {
        cAudio_Sound* sound = g_SoundAssets.Get(i);
        if (sound == nullptr || sound->group != id) continue;
        Audio_PrepareSound(sound, id);
        if (group != nullptr) group->AddProgress();
    }
}

// Inactive voices are passed over, since they may still carry the id of a sound they played
// before.
bool Audio_IsGroupSilent(int32_t id) {
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        const CNoise* voice = g_Voices.Get(i);
        const cAudio_Sound* sound = voice->active ? Audio_GetSound(voice->soundId) : nullptr;
        if (sound != nullptr && sound->group == id) return false;
    }
    // A sync group's thread decodes its members' data itself.
    return !g_OggAudio.SyncGroupsRead(id);
}

// An unknown group gives 1, the gain a new group starts with.
float Audio_GetGroupGain(int32_t id) {
    const AudioGroup* group = g_AudioGroupTable.Get(id);
    return group != nullptr ? group->GetGain() : 1.0f;
}

void Audio_SetGroupGain(int32_t id, float gain, double ms) {
    if (AudioGroup* group = g_AudioGroupTable.Get(id)) group->SetGain(gain, ms);
}
