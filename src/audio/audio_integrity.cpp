/*
 * Checks the audio tables against each other by following each link from both ends, and reports
 * what does not match without mending it. CheckAudio first indexes the emitters and voices by
 * address and hands those indexes to the checks. They look a stored pointer up, in an index or in
 * the bus registry, before they read through it, so a link to a freed record is reported and not
 * followed. The number given with a report is the emitter or voice slot, or the sound id for
 * queues and buffer sounds; -1 means that no single live record can be named.
 */
#include "audio/audio_integrity.h"

#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/audio_script_link.h"
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/emitter_table.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "base/integrity/integrity_check.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The records of a table by address, for the links that name them: the index of a record, or -1 when
// the table does not hold it.
template <typename T> class AddressIndex {
  public:
    // Empty slots are left out, so each entry carries its table slot and not its place in this
    // vector. The index is a snapshot: it holds only while no record is added to or removed from
    // the table.
    explicit AddressIndex(const cArray<T>& table) {
        m_entries.reserve(static_cast<size_t>(table.Length()));
        for (int64_t i = 0; i < table.Length(); ++i)
            if (const T* record = table.Get(i)) m_entries.emplace_back(record, i);
        std::sort(m_entries.begin(), m_entries.end());
    }
    int64_t Find(const T* record) const {
        // The key's -1 sorts before every real slot, so the search lands on the first entry of
        // that address: for a record in slots 3 and 7, (record, -1) comes before (record, 3) and
        // the answer is 3. A null pointer gives -1, since no null was entered.
        const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(record, int64_t{-1}));
        return found != m_entries.end() && found->first == record ? found->second : -1;
    }

  private:
    std::vector<std::pair<const T*, int64_t>> m_entries;
};

// The callers want exactly 1, so this counts and does not stop at the first match: 0 is a missing
// back link and 2 a double entry. Only addresses are compared.
int64_t CountIn(const std::vector<CEmitter*>& list, const CEmitter* emitter) {
    return std::count(list.begin(), list.end(), emitter);
}

int64_t CountIn(const cArray<CNoise>& list, const CNoise* voice) {
    int64_t count = 0;
    for (int64_t i = 0; i < list.Length(); ++i)
        count += list.Get(i) == voice ? 1 : 0;
    return count;
}

void CheckBuses(IntegrityReport& report, const AddressIndex<CEmitter>& emitters) {
    // Held to the end of the function, so that the lists and links cannot change between the two
    // passes.
    const AudioBusLock lock;
    const AudioBusManager* registry = g_pAudioBusManager.load();
    for (int64_t i = 0; i < g_Emitters.Length(); ++i) {
        const CEmitter* emitter = g_Emitters.Get(i);
        if (emitter == nullptr || emitter->bus == nullptr) continue;
        // Has to come before the bus's list is read, as an unregistered bus may be gone. Without a
        // registry, every bus an emitter names counts as unregistered.
        if (registry == nullptr || !registry->IsRegistered(emitter->bus)) {
            report.Broken(i, "emitter names a bus that is not registered");
            continue;
        }
        const int64_t listed = CountIn(emitter->bus->emitters, emitter);
        if (listed != 1) report.Broken(i, "emitter is listed %lld times by the bus it names", static_cast<long long>(listed));
    }
    if (registry == nullptr) return;
    // The way back, for what the first pass cannot see: an emitter that names bus A and is listed
    // once there passes above even when bus B lists it too, and only B's own list shows that.
    const auto checkBus = [&](const AudioBus* bus, const char* name) {
        for (const CEmitter* emitter : bus->emitters) {
            const int64_t index = emitters.Find(emitter);
            if (index < 0)
                report.Broken(-1, "%s lists an emitter that is gone", name);
            else if (emitter->bus != bus)
                report.Broken(index, "%s lists the emitter, which names another bus", name);
        }
    };
    if (registry->mainBus != nullptr) checkBus(registry->mainBus, "the main bus");
    for (size_t b = 0; b < registry->buses.size(); ++b) {
        if (registry->buses[b] == nullptr) continue;
        // Large enough for any index: "bus " takes 4 characters, a 64-bit number at most 20 and
        // the end mark 1, so 25 of the 32.
        char name[32];
        std::snprintf(name, sizeof name, "bus %zu", b);
        checkBus(registry->buses[b], name);
    }
}

void CheckEmitterVoices(IntegrityReport& report, const AddressIndex<CEmitter>& emitters,
                        const AddressIndex<CNoise>& voices) {
    for (int64_t i = 0; i < g_Emitters.Length(); ++i) {
        const CEmitter* emitter = g_Emitters.Get(i);
        if (emitter == nullptr) continue;
        for (int64_t v = 0; v < emitter->voices.Length(); ++v) {
            const CNoise* voice = emitter->voices.Get(v);
            if (voice == nullptr) continue;
            // The voice's fields are read only once its slot is found. An inactive voice may stay
            // in the list while it names another emitter or none; only an active one has to name
            // this emitter.
            const int64_t slot = voices.Find(voice);
            if (slot < 0)
                report.Broken(i, "emitter lists a voice that is not in the voice table");
            else if (voice->active && voice->emitter != emitter)
                report.Broken(i, "emitter lists the active voice of slot %lld, which names another emitter",
                              static_cast<long long>(slot));
        }
    }
    // The other direction is stricter: a voice that names an emitter must be in its list exactly
    // once, whether the voice is active or not.
    for (int64_t slot = 0; slot < g_Voices.Length(); ++slot) {
        const CNoise* voice = g_Voices.Get(slot);
        if (voice == nullptr || voice->emitter == nullptr) continue;
        const int64_t index = emitters.Find(voice->emitter);
        if (index < 0) {
            report.Broken(slot, "voice names an emitter that is gone");
            continue;
        }
        const int64_t listed = CountIn(voice->emitter->voices, voice);
        if (listed != 1)
            report.Broken(slot, "voice is listed %lld times by emitter %lld, which it names",
                          static_cast<long long>(listed), static_cast<long long>(index));
    }
}

// Voice slot n plays on source n, so the table may be shorter than the source list but not longer,
// and ids must be unique among active voices. Inactive voices are held to the source rule alone.
void CheckVoices(IntegrityReport& report) {
    const int32_t sources = Audio_GetSourceCount();
    if (g_Voices.Length() > sources)
        report.Broken(-1, "%lld voices for %d sources", static_cast<long long>(g_Voices.Length()), sources);
    std::vector<std::pair<int32_t, int64_t>> ids;
    for (int64_t slot = 0; slot < g_Voices.Length(); ++slot) {
        const CNoise* voice = g_Voices.Get(slot);
        if (voice == nullptr) continue;
        if (voice->sourceIndex != slot) report.Broken(slot, "voice plays on source %d", voice->sourceIndex);
        if (!voice->active) continue;
        // The base itself is refused too: the lowest id accepted is kVoiceIdBase + 1.
        if (voice->voiceId <= kVoiceIdBase) report.Broken(slot, "active voice has id %d, below the voice ids", voice->voiceId);
        ids.emplace_back(voice->voiceId, slot);
    }
    // Sorting brings equal ids together, lower slot first, so comparing neighbours is enough. One
    // id in slots 2, 7 and 9 gives two reports: 7 against 2, and 9 against 7.
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i].first == ids[i - 1].first)
            report.Broken(ids[i].second, "active voice has the id %d of the voice of slot %lld", ids[i].first,
                          static_cast<long long>(ids[i - 1].second));
}

// Every buffer sound marked as queued is queued on a voice of the table that plays a play queue, and a
// voice's source holds as many buffers as are marked queued on it.
void CheckQueues(IntegrityReport& report, const AddressIndex<CNoise>& voices) {
    for (int64_t slot = 0; slot < g_PlayQueues.Length(); ++slot) {
        const cAudio_Sound* queue = g_PlayQueues.Get(slot);
        if (queue == nullptr) continue;
        const long long id = kPlayQueueBase + slot;
        if (!queue->isQueue) report.Broken(id, "play queue entry is not marked as a queue");
        if (queue->queueFormat != kAudioDataU8 && queue->queueFormat != kAudioDataS16)
            report.Broken(id, "play queue has data type %d", queue->queueFormat);
    }
    // One count per voice slot. The slots from the index fit as subscripts because the voice table
    // does not change during the check.
    std::vector<int32_t> marked(static_cast<size_t>(g_Voices.Length()), 0);
    for (int64_t slot = 0; slot < g_BufferSounds.Length(); ++slot) {
        const cAudio_Sound* sound = g_BufferSounds.Get(slot);
        if (sound == nullptr || sound->queueVoice == nullptr) continue;
        const long long id = kBufferSoundBase + slot;
        const int64_t voice = voices.Find(sound->queueVoice);
        if (voice < 0) {
            report.Broken(id, "buffer sound is queued on a voice that is not in the voice table");
        } else if (!Audio_IsQueueId(sound->queueVoice->soundId)) {
            report.Broken(id, "buffer sound is queued on voice slot %lld, which plays sound %d, not a play queue",
                          static_cast<long long>(voice), sound->queueVoice->soundId);
        } else {
            ++marked[static_cast<size_t>(voice)];
        }
    }
    for (int64_t slot = 0; slot < g_Voices.Length(); ++slot) {
        const CNoise* voice = g_Voices.Get(slot);
        // Voices without a source have no queue to ask about and are passed over. For the others,
        // three buffer sounds marked on slot 5 while its source holds two buffers give one report
        // for slot 5.
        if (voice == nullptr || !Audio_IsQueueId(voice->soundId) || voice->Source() == 0) continue;
        int32_t queued = 0;
        alGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, &queued);
        if (queued != marked[static_cast<size_t>(slot)])
            report.Broken(slot, "voice's source holds %d queued buffers, %d buffer sounds are marked queued on it",
                          queued, marked[static_cast<size_t>(slot)]);
    }
}

void CheckAudio(IntegrityReport& report) {
    const AddressIndex<CEmitter> emitters(g_Emitters);
    const AddressIndex<CNoise> voices(g_Voices);
    CheckBuses(report, emitters);
    CheckEmitterVoices(report, emitters, voices);
    CheckVoices(report);
    CheckQueues(report, voices);
    g_OggAudio.CheckIntegrity(report);
}

} // namespace

void Audio_AddIntegrityFamilies() {
    Integrity_AddFamily("audio", CheckAudio);
}
