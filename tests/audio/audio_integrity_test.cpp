// The audio family of the integrity check: a world of emitters on buses, voices plain, on emitters and
// compressed, a sync group and a play queue with buffers queued reports nothing; each rule broken on
// it is reported.
#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/audio_script_link.h"
#include "audio/emitter_table.h"
#include "audio/ogg/audio_sync_groups.h"
#include "audio/queue/play_queue.h"
#include "audio/sound/sound_table.h"
#include "base/integrity/integrity_check.h"
#include "builtins/ds/ds_tables.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "support/ogg_world.h"
#include "support/posted_maps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The sounds, the world and the play queue share this rate.
constexpr int32_t kIntegrityRate = 44100;

// Builds one world with a record of each kind the audio rules look at, and keeps the three handles
// the test needs to reach into it. Faults are read back as text through Rules(), so a test can ask
// for an empty report or search it for a phrase.
class AudioIntegrity : public oggtest::OggWorld {
  protected:
    void SetUp() override {
        OggWorld::SetUp();
        // 8000 bytes of 16-bit mono are 4000 samples, about 91 ms. The WAV becomes sound 0 and the
        // Ogg sound 1, and the plays below name them by those numbers.
        const std::vector<uint8_t> wav = DataWin_MakeWav(1, kIntegrityRate, 16, std::vector<uint8_t>(8000, 0x10));
        Start({{false, "wav", 101, "wav.wav", 1.0f, 0, 0}, {false, "ogg", oggtest::kInMemory, "ogg.ogg", 1.0f, 0, 1}},
              {wav, oggtest::MakeOgg(1, kIntegrityRate, 20000)}, kIntegrityRate);
        // Two emitters, the second on a bus of its own, each playing the WAV; the Ogg plays plainly.
        ASSERT_EQ(Audio_CreateEmitter(), 0);
        // The two ids are asserted because the test later fetches the emitters as entries 0 and 1
        // of g_Emitters.
        ASSERT_EQ(Audio_CreateEmitter(), 1);
        bus = Audio_CreateBus();
        // Only emitter 1 moves. Emitter 0 stays on the main bus, so the rules are tried on both
        // kinds of bus.
        Audio_SetEmitterBus(1, bus);
        for (int32_t emitter : {0, 1}) {
            AudioPlayParams params;
            params.InitForEmitter(emitter, 0, true, 0.0f);
            ASSERT_GE(Audio_PlaySound(params), 0);
        }
        AudioPlayParams ogg;
        ogg.InitPlain(1, 0.0f, true);
        ASSERT_GE(Audio_PlaySound(ogg), 0);
        group = Audio_CreateSyncGroup(true);
        ASSERT_GE(group, 0);
        // Sound 1 becomes member 0 of the group, the member whose requestedSound one case replaces
        // and then puts back.
        ASSERT_EQ(Audio_PlayInSyncGroup(group, 1), 0);
        queue = Audio_CreatePlayQueue(kAudioDataS16, kIntegrityRate, 0);
        // Two buffers are queued so that unmarking one gives unequal counts: 2 queued on the
        // source, 1 marked.
        for (int i = 0; i < 2; ++i) {
            const int32_t buffer = Buffer_Create(400, buffer_fixed, 1);
            // Nothing was written through the buffer's own calls, so the used size is set by hand.
            // A buffer with no used bytes would be refused as empty.
            Buffer_GetFromIndex(buffer)->usedSize = 400;
            ASSERT_GE(Audio_QueueBufferSound(queue, buffer, 0, 0), 0);
        }
    }
    // Audio stops first because its buffer sounds hold counts on the script buffers freed further
    // down. Posted maps are drained before the ds tables go.
    void TearDown() override {
        Audio_Quit();
        postedmaps::Drain();
        Buffer_FreeAll();
        DS_FreeAll();
        OggWorld::TearDown();
    }

    // Gives one line per fault, such as "#1: emitter is listed 2 times", and an empty string when
    // the audio family finds nothing.
    static std::string Rules() {
        std::string text;
        for (const IntegrityFault& fault : Integrity_Check("audio"))
            text += "#" + std::to_string(fault.id) + ": " + fault.rule + "\n";
        return text;
    }

    // Compares emitter addresses, not ids, and returns the first voice that matches, or null when
    // none does.
    static CNoise* VoiceOnEmitter(int32_t emitter) {
        for (int64_t i = 0; i < g_Voices.Length(); ++i)
            if (g_Voices.Get(i)->emitter == g_Emitters.Get(emitter)) return g_Voices.Get(i);
        return nullptr;
    }

    // Kept as a pointer because the cases edit the bus's emitter list directly.
    AudioBus* bus = nullptr;
    int32_t group = -1;
    int32_t queue = -1;
};

// The whole world must report nothing before anything is broken, or a phrase found later could
// come from a fault that was there from the start.
TEST_F(AudioIntegrity, AWholeWorldReportsNothingAndEachBrokenRuleIsReported) {
    EXPECT_EQ(Rules(), "");
    CEmitter* first = g_Emitters.Get(0);
    CEmitter* second = g_Emitters.Get(1);
    // The mend of the unregistered bus case puts this pointer back into emitter 0.
    AudioBus* mainBus = g_pAudioBusManager.load()->mainBus;
    CNoise* onFirst = VoiceOnEmitter(0);
    CNoise* onSecond = VoiceOnEmitter(1);
    ASSERT_NE(onFirst, nullptr);
    ASSERT_NE(onSecond, nullptr);
    // Addresses that no record has: compared, never read.
    int elsewhere = 0;
    // The int stays alive for the whole test, so no record made meanwhile can come to share its
    // address.
    auto* goneEmitter = reinterpret_cast<CEmitter*>(&elsewhere);
    auto* goneVoice = reinterpret_cast<CNoise*>(&elsewhere);
    cAudio_Sound* queued = nullptr;
    // Entries may be empty, hence the null test. Both queued buffer sounds qualify and the last
    // one found is kept; either would serve.
    for (int64_t i = 0; i < g_BufferSounds.Length(); ++i)
        if (g_BufferSounds.Get(i) != nullptr && g_BufferSounds.Get(i)->queueVoice != nullptr) queued = g_BufferSounds.Get(i);
    ASSERT_NE(queued, nullptr);
    CNoise* queueVoice = queued->queueVoice;
    int32_t oggSlot = -1;
    // A compressed voice's index in the table is its slot, and with it the Ogg side finds the
    // thread and channel that serve it. The same number mends the channel's voiceSlot afterwards.
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        if (g_Voices.Get(i)->compressed) oggSlot = static_cast<int32_t>(i);
    int32_t channel = 0;
    SOggThread* thread = g_OggAudio.GetThreadForSlot(oggSlot, &channel);
    ASSERT_NE(thread, nullptr);
    // These are references into the live records, so a case's change is what the check reads.
    SOggChannel& oggChannel = thread->Channel(channel);
    SOggChannel& member = g_OggAudio.GetSyncGroup(group)->Member(0);
    // Queue ids count up from kPlayQueueBase while the table counts from 0, so the first queue is
    // entry 0.
    cAudio_Sound* playQueue = g_PlayQueues.Get(queue - kPlayQueueBase);
    // Saved before any case runs, since the mends need the values from the whole world.
    const int32_t firstSource = onFirst->sourceIndex, firstId = onFirst->voiceId, secondId = onSecond->voiceId;

    // mend must undo breakRule exactly. reported is only a phrase of the expected text, because
    // one broken link may raise several faults.
    struct Case {
        const char* what;
        std::function<void()> breakRule, mend;
        const char* reported;
    };
    // Each case breaks one side of a link and leaves the other. Clearing the bus's list, for
    // example, leaves emitter 1 naming a bus that lists it 0 times, and pushing it once more makes
    // that 2.
    const Case cases[] = {
        {"an emitter its bus does not list", [&] { bus->emitters.clear(); }, [&] { bus->emitters.push_back(second); },
         "emitter is listed 0 times by the bus it names"},
        {"an emitter listed twice", [&] { bus->emitters.push_back(second); }, [&] { bus->emitters.pop_back(); },
         "emitter is listed 2 times"},
        {"a bus listing an emitter of another bus", [&] { bus->emitters.push_back(first); },
         [&] { bus->emitters.pop_back(); }, "bus 0 lists the emitter, which names another bus"},
        {"a bus listing an emitter that is gone", [&] { mainBus->emitters.push_back(goneEmitter); },
         [&] { mainBus->emitters.pop_back(); }, "the main bus lists an emitter that is gone"},
        {"an emitter naming a bus that is not registered", [&] { first->bus = reinterpret_cast<AudioBus*>(&elsewhere); },
         [&] { first->bus = mainBus; }, "emitter names a bus that is not registered"},
        {"an emitter listing a voice that is not in the voice table",
         [&] {
             // A failed ASSERT inside a lambda leaves only the lambda, so the loop below would
             // still go on to the mend.
             ASSERT_TRUE(first->voices.SetLength(first->voices.Length() + 1));
             first->voices.Set(first->voices.Length() - 1, goneVoice);
         },
         [&] { ASSERT_TRUE(first->voices.SetLength(first->voices.Length() - 1)); },
         "emitter lists a voice that is not in the voice table"},
        {"an active voice naming an emitter that does not list it", [&] { onFirst->emitter = second; },
         [&] { onFirst->emitter = first; }, "which names another emitter"},
        {"a voice naming an emitter that is gone", [&] { onFirst->emitter = goneEmitter; },
         [&] { onFirst->emitter = first; }, "voice names an emitter that is gone"},
        {"a voice on another slot's source", [&] { onFirst->sourceIndex = 9; },
         [&] { onFirst->sourceIndex = firstSource; }, "voice plays on source 9"},
        {"two active voices of one id", [&] { onSecond->voiceId = firstId; }, [&] { onSecond->voiceId = secondId; },
         "active voice has the id"},
        {"an active voice with a sound id for an id", [&] { onFirst->voiceId = 7; }, [&] { onFirst->voiceId = firstId; },
         "active voice has id 7, below the voice ids"},
        {"a play queue not marked as one", [&] { playQueue->isQueue = false; }, [&] { playQueue->isQueue = true; },
         "play queue entry is not marked as a queue"},
        {"a buffer sound marked queued on no voice of the table", [&] { queued->queueVoice = goneVoice; },
         [&] { queued->queueVoice = queueVoice; }, "buffer sound is queued on a voice that is not in the voice table"},
        {"a buffer queued on a source whose buffer sound is not marked", [&] { queued->queueVoice = nullptr; },
         [&] { queued->queueVoice = queueVoice; }, "holds 2 queued buffers, 1 buffer sounds are marked queued on it"},
        {"a sync group member whose sound is gone",
         [&] { member.requestedSound = reinterpret_cast<cAudio_Sound*>(&elsewhere); },
         [&] { member.requestedSound = g_SoundAssets.Get(1); }, "sync group member 0 plays a sound that is gone"},
        {"an Ogg channel serving another slot", [&] { oggChannel.voiceSlot = 77; },
         [&] { oggChannel.voiceSlot = oggSlot; }, "serves voice slot 77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakRule();
        // The report is taken while the rule is broken and judged after that, with the full text
        // printed if the phrase is absent.
        const std::string rules = Rules();
        EXPECT_NE(rules.find(c.reported), std::string::npos) << rules;
        c.mend();
        // An empty report shows the mend was complete, so the next case starts from a whole world
        // and TearDown does not meet a made-up pointer.
        EXPECT_EQ(Rules(), "");
    }
}

} // namespace
