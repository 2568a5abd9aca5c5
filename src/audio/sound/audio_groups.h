// Audio groups: named sets of sound assets whose data lives in a file of its own beside the game
// ("audiogroup%d.dat", a container whose first chunk is AUDO), loaded on a thread of its own and
// unloaded at a script's request. Group 0 holds the data file's own sounds and is always loaded. The
// audio tick finishes loads (posting asynchronous event 72) and unloads, and advances each group's
// gain fade, which multiplies into every voice of its sounds. Main thread only, except the
// preparation of a loading group's sounds, which runs on its "Audio group load thread".
#pragma once

#include "audio/sound/audio_gain_ramp.h"
#include "base/threads/mutex.h"
#include "base/threads/thread.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDataImage;
class CDataReader;
class cAudio_Sound;

enum AudioGroupState : int32_t {
    AUDIO_GROUP_UNLOADED = 0,
    AUDIO_GROUP_LOADING = 1,
    AUDIO_GROUP_LOADED = 2,
    AUDIO_GROUP_UNLOADING = 3,
};

class AudioGroup {
  public:
    AudioGroup();
    // Waits for a running load, then frees the file image.
    ~AudioGroup();
    AudioGroup(const AudioGroup&) = delete;
    AudioGroup& operator=(const AudioGroup&) = delete;

    // The fade's target is max(gain, 0) (NaN gives 0), reached over ms (at once for 0 or less).
    void SetGain(float gain, double ms);
    float GetGain() const { return gain.Get(); }
    // One more sound prepared: the percent follows, under the load thread's "TermMutex".
    void AddProgress();
    int32_t GetPercent();

    int32_t state = AUDIO_GROUP_UNLOADED;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t prepared = 0;
    int32_t percent = 0;
    bool threadStarted = false;
    std::unique_ptr<CDataImage> image;
    std::optional<std::string> name; // none when the record names none
    Mutex termMutex{"TermMutex"};
    std::unique_ptr<Thread> loadThread; // made on the first load
    std::vector<cAudio_Sound*> assets;
    AudioGainRamp gain;
};

class AudioGroupTable {
  public:
    // count groups, unloaded, gain 1.
    void Create(int32_t count);
    // Waits for every running load, then frees every group.
    void Free();
    // Each group's sound assets, in asset order (once, after the sounds are read).
    void BuildAssetLists();
    AudioGroup* Get(int32_t id);
    // "<undefined>" for an id that names no group or a group without a name.
    const char* GetName(int32_t id);
    int32_t Count() const { return static_cast<int32_t>(m_groups.size()); }
    // Group 0 always; another group while loaded.
    bool IsLoaded(int32_t id);
    // 100 for group 0 and a loaded group, the load's percent while loading, else 0.
    double GetProgress(int32_t id);
    // Reads the group's file and starts preparing its sounds; false for group 0, a group without
    // sounds, one that is not unloaded, or a file that is missing ("Failed to load %s") or not a
    // well-formed AUDO container ("Format error loading %s").
    bool StartLoad(int32_t id);
    // Soft-stops the group's voices; its data goes at the first tick without one. False unless loaded.
    bool Unload(int32_t id);
    // Per tick: finished loads become loaded (event 72), silent unloading groups let their data go,
    // and every group's gain fade advances.
    void Update();

    // Set, loads prepare their sounds at once on the calling thread, as when the load thread cannot
    // be made (tests run loads in lock-step with the tick this way).
    bool withoutThreads = false;

  private:
    std::vector<std::unique_ptr<AudioGroup>> m_groups;
};

extern AudioGroupTable g_AudioGroupTable;

// AGRP: a list of group records, each starting with the offset of its name. Read only while audio is
// on; a table of groups makes every sound keep the group its record names.
void AudioGroup_Load(CDataReader& body);
// The group file's AUDO chunk, which must come first, be whole and hold whole entries: the group's
// sounds then point into the image. False when it does not (no sound keeps a pointer into it).
bool AudioGroup_BindFile(CDataImage& image, int32_t id);
// Prepares every sound asset of the group (the body of the load thread).
void Audio_PrepareGroupSounds(int32_t id);
// True when no active voice plays a sound of the group and no sync group may read one.
bool Audio_IsGroupSilent(int32_t id);
// The group's current gain, 1 for a group that does not exist.
float Audio_GetGroupGain(int32_t id);
void Audio_SetGroupGain(int32_t id, float gain, double ms);
