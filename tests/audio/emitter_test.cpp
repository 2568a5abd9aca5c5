// Emitters and the listener on the offline device: the table's reuse and growth, what reaches the
// sources and when, voices that end on an emitter, the falloff model's messages and the listener.
#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/audio_listener.h"
#include "audio/audio_tick.h"
#include "audio/builtins/audio_maps.h"
#include "audio/device/al_records.h"
#include "audio/emitter_table.h"
#include "audio/voice/falloff_model.h"
#include "base/memory/memory_manager_control.h"
#include "support/heap_countdown.h"
#include "support/audio_sound_world.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Emitters are driven through the Audio_ functions while the tests look behind them, at the
// emitter table, the voices and the sources of the current context. Calls on emitters and the
// listener either reach the source or context at once or are stored until Audio_Tick sends them,
// and much of the checking is about which of the two happens. Start comes first in each test, and
// settings that must be in place before it are made earlier. Voices and emitters point at each
// other, so the later tests check that ending, replacing or freeing one side also clears the
// other.
class Emitters : public audiotest::SoundWorld {
  protected:
    static int32_t PlayOn(int32_t emitter, int32_t sound, bool loop = false) {
        AudioPlayParams params;
        params.InitForEmitter(emitter, sound, loop, 0.0f);
        return Audio_PlaySound(params);
    }

    static ALsource_struct* SourceOf(int32_t voiceId) {
        // The result of the lookup is used at once, so the id has to belong to a voice that
        // exists; the -1 of a refused play must not be passed here.
        return AL_FindSource(alcGetCurrentContext(), Audio_FindVoice(voiceId)->Source());
    }
};

// A table that cannot grow makes no emitter: the answer is -1, not the id of an entry that is not there.
TEST_F(Emitters, ATableThatCannotGrowMakesNoEmitter) {
    Start();
    // Starts as a valid id, so that the -1 expected below can only come from the call.
    int32_t made = 0;
    {
        testvalues::MutedErrors muted;
        // The failure is confined to this block; after it the heap works again and the next
        // emitter can be made.
        ScopedHeapFailure failing;
        made = Audio_CreateEmitter();
    }
    EXPECT_EQ(made, -1);
    // Index 0 shows that the refused attempt used up no slot.
    EXPECT_EQ(Audio_CreateEmitter(), 0);
}

TEST_F(Emitters, FreedSlotsAreReusedWithTheirStartValues) {
    Start();
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_EQ(Audio_CreateEmitter(), 2);
    AudioBus* bus = g_pAudioBusManager.load()->CreateBus();
    // Each setting is moved away from its start value, so that anything surviving the reuse of the
    // slot would show.
    Audio_SetEmitterPosition(1, 5.0f, 6.0f, 7.0f);
    Audio_SetEmitterFalloff(1, 1.0f, 2.0f, 3.0f);
    Audio_SetEmitterGain(1, 0.5f);
    Audio_SetEmitterPitch(1, 2.0f);
    Audio_SetEmitterListenerMask(1, 6);
    Audio_SetEmitterBus(1, bus);
    EXPECT_EQ(Audio_GetEmitterBus(1), bus);
    Audio_EmitterFree(1);
    EXPECT_FALSE(Audio_EmitterExists(1));
    // Freeing also takes the emitter out of its bus's list, which would otherwise still name a
    // freed slot.
    EXPECT_TRUE(bus->emitters.empty());

    // The freed slot 1 is taken again before a new index 3 is handed out.
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    const CEmitter* emitter = g_Emitters.Get(1);
    float position[3];
    Audio_GetEmitterPosition(1, position);
    // One check for all three coordinates: the old position would add up to 18.
    EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
    EXPECT_EQ(emitter->falloffReference, 100.0f);
    EXPECT_EQ(emitter->falloffMaximum, 100000.0f);
    EXPECT_EQ(emitter->falloffFactor, 1.0f);
    EXPECT_EQ(Audio_GetEmitterGain(1), 1.0f);
    EXPECT_EQ(Audio_GetEmitterPitch(1), 1.0f);
    EXPECT_EQ(Audio_GetEmitterListenerMask(1), 1);
    EXPECT_EQ(Audio_GetEmitterBus(1), g_pAudioBusManager.load()->mainBus);
}

TEST_F(Emitters, TheNinthGrowsTheTableToSixteen) {
    Start();
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(g_Emitters.Length(), 8);
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    // The table doubles from 8 entries to 16 when the ninth emitter finds it full.
    EXPECT_EQ(g_Emitters.Length(), 16);
    int32_t highest = 0, length = 0;
    // The three answers differ on purpose: 9 emitters, highest index 8, 16 entries.
    EXPECT_EQ(Audio_CountEmitters(&highest, &length), 9);
    EXPECT_EQ(highest, 8);
    EXPECT_EQ(length, 16);
}

TEST_F(Emitters, APositionReachesThePlayingVoiceAtTheNextTick) {
    Start();
    const int32_t emitter = Audio_CreateEmitter();
    Audio_SetEmitterPosition(emitter, 1.0f, 2.0f, 3.0f);
    Audio_SetEmitterGain(emitter, 0.5f);
    // Looped, so the voice and its source last through the whole test. Values set before the play
    // are applied as the voice starts, without a tick.
    const int32_t id = PlayOn(emitter, 0, true);
    ALsource_struct* source = SourceOf(id);
    EXPECT_EQ(source->position[0], 1.0f);
    EXPECT_EQ(source->sourceRelative, false);
    EXPECT_EQ(source->gain, 0.5f);

    Audio_SetEmitterPosition(emitter, 10.0f, 20.0f, 30.0f);
    Audio_SetEmitterVelocity(emitter, 4.0f, 0.0f, 0.0f);
    EXPECT_EQ(source->position[0], 1.0f); // stored only
    Audio_Tick();
    EXPECT_EQ(source->position[0], 10.0f);
    EXPECT_EQ(source->position[2], 30.0f);
    EXPECT_EQ(source->velocity[0], 4.0f);

    // Gain, pitch and falloff reach it at once; a negative gain is 0, a negative pitch is ignored.
    Audio_SetEmitterGain(emitter, -3.0f);
    EXPECT_EQ(source->gain, 0.0f);
    Audio_SetEmitterPitch(emitter, 2.0f);
    Audio_SetEmitterPitch(emitter, -1.0f);
    // The earlier 2 remains, so the negative pitch was dropped instead of being clamped to 0 as
    // the gain was.
    EXPECT_EQ(source->pitch, 2.0f);
    // The arguments are the reference distance, the maximum distance and the factor, in that
    // order.
    Audio_SetEmitterFalloff(emitter, 5.0f, 50.0f, 2.0f);
    EXPECT_EQ(source->referenceDistance, 5.0f);
    EXPECT_EQ(source->maxDistance, 50.0f);
}

TEST_F(Emitters, AnEndedOneShotLeavesItsEmitterAtTheNextTickAPlainVoiceStays) {
    Start();
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t onEmitter = PlayOn(emitter, 0);
    const int32_t plain = Play(1);
    CNoise* emitterVoice = Audio_FindVoice(onEmitter);
    CNoise* plainVoice = Audio_FindVoice(plain);
    Audio_Tick(); // frame n - 1: both play
    // Makes sure the voice is in the list to begin with, so that the null further down means it
    // was removed.
    EXPECT_EQ(g_Emitters.Get(emitter)->voices.Get(0), emitterVoice);
    Render(4800 + 256); // both sounds end (frame n)
    Audio_Tick();       // n + 1
    EXPECT_FALSE(emitterVoice->active);
    EXPECT_EQ(emitterVoice->emitter, nullptr);
    EXPECT_EQ(g_Emitters.Get(emitter)->voices.Get(0), nullptr);
    // Its source lets the sound's buffer go (a queue taking the slot would play it otherwise).
    EXPECT_EQ(AL_FindSource(alcGetCurrentContext(), emitterVoice->Source())->current, nullptr);
    // The plain sound has ended as well, yet this tick does not clear its voice; only the one on
    // the emitter is let go.
    EXPECT_TRUE(plainVoice->active);
}

// A voice that takes an ended voice's entry, or that finds no memory for one, leaves no voice naming an
// emitter whose list does not hold it: freeing the emitter leaves no voice pointing at it.
TEST_F(Emitters, EveryVoiceNamingAnEmitterIsInItsList) {
    Start();
    const int32_t emitter = Audio_CreateEmitter();
    CEmitter* record = g_Emitters.Get(emitter);
    CNoise* ended = Audio_FindVoice(PlayOn(emitter, 0));
    CNoise* other = Audio_FindVoice(Play(1));
    // Set by hand to reproduce the moment between a sound's end and the tick that clears its
    // voice.
    ended->active = false; // ended, not yet cleared by a tick
    // The only entry belongs to an inactive voice, so it is taken over instead of the list
    // growing, and the voice that loses it must lose its emitter too.
    record->AddVoice(other);
    ASSERT_EQ(record->voices.Get(0), other);
    EXPECT_EQ(ended->emitter, nullptr);

    // The list cannot grow, the refusal answered or raised.
    ended->active = true;
    // A refused allocation can show itself in two ways: without a handler the call has to return
    // normally, with one it leaves by an exception. Both must end in the same state.
    for (const bool raised : {false, true}) {
        MemoryManager_SetOutOfMemoryHandler(raised ? heapcountdown::RaiseOutOfMemory : nullptr);
        bool completed = false;
        ended->emitter = record; // as a play on the emitter had named it
        // From here the next allocation in this thread is refused. The single entry is held by an
        // active voice, so AddVoice has to grow the list and runs into the refusal.
        MemoryManager_SetThreadHeapCountdown(0);
        try {
            record->AddVoice(ended);
            completed = true;
        } catch (const QXKVLException&) {
        }
        // Restored after the try block, so on both ways out, and before the checks, which may need
        // memory themselves.
        MemoryManager_SetThreadHeapCountdown(-1);
        EXPECT_EQ(completed, !raised);
        MemoryManager_SetOutOfMemoryHandler(nullptr);
        EXPECT_EQ(record->voices.Length(), 1);
        // The voice named the emitter before the call but got no entry. If the pointer stayed,
        // freeing the emitter would not find this voice through its list.
        EXPECT_EQ(ended->emitter, nullptr) << raised;
    }
}

TEST_F(Emitters, FreeingStopsItsPlayingVoicesSoftly) {
    Start();
    const int32_t emitter = Audio_CreateEmitter();
    CNoise* voice = Audio_FindVoice(PlayOn(emitter, 0, true));
    Audio_EmitterFree(emitter);
    // The voice is not cut off on the spot; it is given a countdown to its stop.
    EXPECT_EQ(voice->stopCountdown, 1);
    EXPECT_EQ(testvalues::ErrorOf([&] { Audio_SetEmitterGain(emitter, 1.0f); }),
              "Audio emitter with index 0 does not exist!\n");
    EXPECT_EQ(testvalues::ErrorOf([] { Audio_GetEmitterPitch(7); }),
              "Audio emitter with index 7 does not exist!\n");
    // A negative pitch is dropped before the index is looked at, so even a missing emitter raises
    // no error here.
    EXPECT_EQ(testvalues::ErrorOf([] { Audio_SetEmitterPitch(7, -1.0f); }), "");
}

TEST_F(Emitters, PlaysOnMissingOrFreedEmittersAreRefused) {
    Start();
    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterFree(emitter);
    testing::internal::CaptureStdout();
    // Index 5 was never made and index 0 was freed; each has its own message. Both are printed and
    // answered with -1 instead of being raised as script errors.
    EXPECT_EQ(PlayOn(5, 0), -1);
    EXPECT_EQ(PlayOn(emitter, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: No emitter found for index 5\nError: Emitter 0 is inactive\n");
}

TEST_F(Emitters, AnUnknownFalloffModelPrintsBothMessages) {
    Start();
    const int32_t emitter = Audio_CreateEmitter();
    testing::internal::CaptureStdout();
    // The first message comes from setting the model, the second from the play that has to
    // translate it for the source.
    Audio_SetFalloffModel(9);
    const int32_t id = PlayOn(emitter, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Attempting to set audio falloff to unknown model\nAudio falloff is an unknown model\n");
    EXPECT_EQ(Audio_GetFalloffModel(), 9);
    // The unknown 9 is kept as the setting, but the source receives -1, a model for which the gain
    // does not fall with distance.
    EXPECT_EQ(SourceOf(id)->distanceModel, -1);
}

TEST_F(Emitters, TheListenerIsSentEachTickAndOnlyIndexZeroCounts) {
    Start();
    ALCcontext_struct* context = alcGetCurrentContext();
    EXPECT_EQ(context->listenerAt[2], 1.0f);
    EXPECT_EQ(context->listenerUp[1], 1.0f);
    Audio_SetListenerPosition(0, 3.0f, 4.0f, 5.0f);
    // Written after index 0, so it would overwrite those values if other indices counted.
    Audio_SetListenerPosition(1, 9.0f, 9.0f, 9.0f);
    // The first three numbers are the direction faced, the last three the up vector.
    Audio_SetListenerOrientation(0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(context->listenerPosition[0], 0.0f);
    Audio_Tick();
    EXPECT_EQ(context->listenerPosition[0], 3.0f);
    EXPECT_EQ(context->listenerAt[0], 1.0f);
    EXPECT_EQ(context->listenerUp[2], 1.0f);

    Audio_SetMasterGain(0, -2.0f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    // Unlike position and orientation, the master gain reaches the context without a tick, and a
    // negative one becomes 0.
    EXPECT_EQ(context->listenerGain, 0.0f);
    Audio_SetMasterGain(0, 0.25f);
    EXPECT_EQ(context->listenerGain, 0.25f);
    // Answers 0 although the gain of index 0 is 0.25 at this point.
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerData(1), -1);

    // The global listener mask is what new emitters start with.
    Audio_SetListenerMask(4);
    EXPECT_EQ(Audio_GetEmitterListenerMask(Audio_CreateEmitter()), 4);
}

TEST_F(Emitters, AudioOffAnswersNeutrally) {
    // Set before Start, so that audio is already off when the world comes up.
    g_RunnerSettings.noAudio = true;
    Start();
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    EXPECT_FALSE(Audio_EmitterExists(0));
    // The index belongs to no emitter, yet with audio off the setter stays silent instead of
    // raising the error.
    EXPECT_EQ(testvalues::ErrorOf([] { Audio_SetEmitterGain(0, 1.0f); }), "");
    // The neutral pitch is 1, while the neutral gain below is 0.
    EXPECT_EQ(Audio_GetEmitterPitch(0), 1.0f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    // The bus is the exception: asking for it still raises the error for a missing emitter.
    EXPECT_EQ(testvalues::ErrorOf([] { Audio_GetEmitterBus(0); }),
              "Audio emitter with index 0 does not exist!\n");
}

} // namespace
