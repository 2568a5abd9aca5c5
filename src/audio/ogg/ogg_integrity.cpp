// The Ogg layer's part of the audio family of the integrity check.
#include "audio/audio_system.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/sound_table.h"
#include "base/integrity/integrity_check.h"

#include <algorithm>
#include <vector>

namespace {

// The sounds a channel may play: the assets and the streams, by address.
class SoundSet {
  public:
    // Empty slots are skipped, so null is never in the set. Sorting by address is what lets Holds
    // use a binary search; a sound created after this point is not found.
    SoundSet() {
        for (const cOwningArrayDelete<cAudio_Sound>* table : {&g_SoundAssets, &g_StreamSounds})
            for (int64_t i = 0; i < table->Length(); ++i)
                if (const cAudio_Sound* sound = table->Get(i)) m_sounds.push_back(sound);
        std::sort(m_sounds.begin(), m_sounds.end());
    }
    // Compares addresses and never follows the pointer, so it can be asked about a sound that has
    // already been deleted.
    bool Holds(const cAudio_Sound* sound) const {
        return std::binary_search(m_sounds.begin(), m_sounds.end(), sound);
    }

  private:
    std::vector<const cAudio_Sound*> m_sounds;
};

} // namespace

// Each broken rule is reported and the check goes on, so one run can show several. The sound set
// is built once and serves both the channels and the sync groups.
void COggAudio::CheckIntegrity(IntegrityReport& report) {
    const SoundSet sounds;
    if (static_cast<int64_t>(m_threads.size()) != m_threadCount)
        report.Broken(-1, "the Ogg layer counts %d threads and holds %zu", m_threadCount, m_threads.size());
    if (m_threadCount > 0) {
        // The channel count is the voice count rounded down to a multiple of the thread count: 10
        // voices on 4 threads give 10 - 10 % 4 = 8 channels.
        if (m_channelCount != m_voiceCount - m_voiceCount % m_threadCount)
            report.Broken(-1, "the Ogg layer counts %d channels for %d voice slots on %d threads", m_channelCount,
                          m_voiceCount, m_threadCount);
        if (m_voiceCount != Audio_GetSourceCount())
            report.Broken(-1, "the Ogg layer serves %d voice slots, there are %d sources", m_voiceCount,
                          Audio_GetSourceCount());
    }
    // Bounded by both the vector and the counter, because a mismatch reported above does not stop
    // the check and must not lead past the vector's end.
    for (size_t t = 0; t < m_threads.size() && static_cast<int64_t>(t) < m_threadCount; ++t) {
        SOggThread& thread = *m_threads[t];
        if (!thread.IsCreated()) continue;
        const int32_t expected = m_channelCount / m_threadCount;
        if (thread.ChannelCount() != expected)
            report.Broken(static_cast<int64_t>(t), "Ogg thread holds %d channels, not %d", thread.ChannelCount(), expected);
        // The thread's own lock keeps the channel's active flag and requested sound from changing
        // between the tests below.
        OggLock lock(&thread.messages);
        for (int32_t i = 0; i < thread.ChannelCount(); ++i) {
            const SOggChannel& channel = thread.Channel(i);
            // Voice slots are dealt to the threads in turn: with 4 threads, channel 2 of thread 1
            // serves slot 1 + 2 * 4 = 9.
            const int32_t slot = static_cast<int32_t>(t) + i * m_threadCount;
            if (channel.voiceSlot != slot)
                report.Broken(static_cast<int64_t>(t), "Ogg thread's channel %d serves voice slot %d, not %d", i,
                              channel.voiceSlot, slot);
            else if (channel.Source() != Audio_GetSource(slot))
                report.Broken(static_cast<int64_t>(t), "Ogg thread's channel %d streams into a source that is not slot %d's",
                              i, slot);
            if (channel.active && channel.requestedSound != nullptr && !sounds.Holds(channel.requestedSound))
                report.Broken(static_cast<int64_t>(t), "Ogg thread's active channel %d plays a sound that is gone", i);
        }
    }
    if (m_syncHighWater < 0 || static_cast<size_t>(m_syncHighWater) > m_syncGroups.size())
        report.Broken(-1, "the sync groups' high water %d passes their %zu slots", m_syncHighWater, m_syncGroups.size());
    for (size_t g = 0; g < m_syncGroups.size(); ++g) {
        SOggSyncGroup* group = m_syncGroups[g].get();
        if (group == nullptr) continue;
        const int64_t id = static_cast<int64_t>(g);
        if (id >= m_syncHighWater) report.Broken(id, "sync group lies at or above the high water %d", m_syncHighWater);
        if (group->MemberCount() < 0 || group->MemberCount() > group->Capacity()) {
            report.Broken(id, "sync group counts %d members in room for %d", group->MemberCount(), group->Capacity());
            // A count out of range cannot be used to index the members, so this group's sounds are
            // not looked at.
            continue;
        }
        for (int32_t i = 0; i < group->MemberCount(); ++i)
            if (!sounds.Holds(group->Member(i).requestedSound))
                report.Broken(id, "sync group member %d plays a sound that is gone", i);
    }
}
