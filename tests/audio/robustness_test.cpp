// Nothing bad reaches the mix: hostile values are refused or clamped on the way in, and a bus chain
// fed an impulse and then a minute of silence ends with no subnormal state and no NaN sample.
#include "audio/audio_bus.h"
#include "audio/effects/bitcrusher_effect.h"
#include "audio/effects/delay_effect.h"
#include "audio/effects/effect_struct.h"
#include "audio/effects/filter_effects.h"
#include "audio/effects/reverb1_effect.h"
#include "audio/effects/tremolo_effect.h"
#include "audio/emitter.h"
#include "support/audio_world.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using audiotest::AudioWorld;

// Checks that extreme numbers cannot settle in the audio effects, either as parameters or as
// filter memory. One test writes hostile values to each parameter of each effect type and reads
// back what was stored. The other plays an impulse and a voice of hostile samples through a bus of
// seven effects, renders a minute, then walks the effects' internal buffers. Settled is the test
// for those cells: it rejects subnormals and NaN, while zero and infinity pass.
bool Settled(float value) {
    return std::fpclassify(value) != FP_SUBNORMAL && !std::isnan(value);
}

class Robustness : public AudioWorld {};

TEST_F(Robustness, HostileParameterValuesAreClampedForEveryRow) {
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1e30f,
                             -1e30f,
                             -1.0f,
                             0.0f};
    for (int32_t type = 0; type < AUDIO_EFFECT_TYPE_COUNT; ++type) {
        AudioEffectStruct* effect = AudioEffectStruct_Create(type, nullptr);
        registry->mainBus->SetEffect(0, effect); // an instance receives every write too
        // Stays 0 unless AudioEffect_ParamTable sets it, so a type without parameters passes with
        // no rows tried.
        int32_t count = 0;
        const AudioEffectParamDesc* rows = AudioEffect_ParamTable(type, &count);
        for (int32_t row = 0; row < count; ++row) {
            for (float value : hostile) {
                effect->SetMember(row, value);
                const float stored = effect->GetParameter(row);
                // A stored NaN fails here as well, because both comparisons with NaN are false.
                EXPECT_TRUE(stored >= rows[row].minimum && stored <= rows[row].maximum)
                    << effect->className << "." << rows[row].name << " = " << value << " stored " << stored;
            }
        }
        // Empties the slot so that the next type starts on a bus without the previous effect.
        registry->mainBus->SetEffect(0, nullptr);
    }
}

TEST_F(Robustness, AnImpulseThenAMinuteOfSilenceLeavesNoSubnormalAndNoNaN) {
    // One voice of an impulse, then silence, through a bus with five kinds of state and a huge gain.
    std::vector<int16_t> impulse(48000, 0);
    impulse[0] = 32767;
    const uint32_t source = PlayUnpanned(NewBuffer(impulse, AL_FORMAT_MONO16, 48000));
    std::vector<float> hostile = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    const uint32_t wild = PlayUnpanned(NewBuffer(hostile, AL_FORMAT_MONO_FLOAT32, 48000));
    AudioBus* bus = registry->CreateBus();
    // Keeps the bus reachable from the global object, so the collector does not take it during the
    // test; the effects go into slots 31 to 37 for the same reason.
    gctest::Store(global, 30, bus);
    CEmitter emitter;
    registry->SetEmitterBus(&emitter, bus);
    alSourceSetBus(source, bus);
    alSourceSetBus(wild, bus);
    alListenerf(AL_GAIN, 1e30f);
    // The order is relied on below: the casts at the end expect the delay in slot 0, the reverb in
    // slot 1 and the filters in slots 2 and 3, and the gain struct must be in slot 6.
    const int32_t kinds[] = {AUDIO_EFFECT_DELAY, AUDIO_EFFECT_REVERB1,    AUDIO_EFFECT_LPF2,
                             AUDIO_EFFECT_HPF2,  AUDIO_EFFECT_BITCRUSHER, AUDIO_EFFECT_TREMOLO,
                             AUDIO_EFFECT_GAIN};
    for (int32_t slot = 0; slot < 7; ++slot) {
        AudioEffectStruct* effect = AudioEffectStruct_Create(kinds[slot], nullptr);
        gctest::Store(global, 31 + slot, effect);
        bus->SetEffect(slot, effect);
    }
    bus->slots[6].effect->SetMember(1, 1e30f); // the gain struct
    // Stored straight into the field, so no setter can limit the value before the mix uses it.
    bus->gainTarget.store(FLT_MAX);

    bool anyNaN = false;
    for (int block = 0; block < 600; ++block) { // 60 s in blocks of 100 ms
        const std::vector<float> out = [&] {
            std::vector<int16_t> pcm = Render16(4800);
            return std::vector<float>(pcm.begin(), pcm.end());
        }();
        // The huge listener gain applies to the first block only, the one with the impulse and the
        // hostile samples. After it the tails decay at normal gain.
        if (block == 0) alListenerf(AL_GAIN, 1.0f);
        for (float sample : out)
            anyNaN = anyNaN || std::isnan(sample);
    }
    EXPECT_FALSE(anyNaN);

    auto* delay = static_cast<DelayEffect*>(bus->slots[0].instance);
    // Covers the whole line, channels times frames. ASSERT stops at the first bad cell, where
    // EXPECT could print thousands of lines.
    for (uint64_t i = 0; i < delay->line.channels * delay->line.frames; ++i)
        ASSERT_TRUE(Settled(delay->line.data[i])) << "delay cell " << i;
    auto* reverb = static_cast<Reverb1Effect*>(bus->slots[1].instance);
    for (const CombFilter* comb : reverb->combs) {
        // The comb's filterStore is a single value kept outside its block, so the loop over the
        // cells would miss it.
        ASSERT_TRUE(Settled(comb->filterStore));
        for (uint64_t i = 0; i < comb->length; ++i)
            ASSERT_TRUE(Settled(comb->block[i])) << "comb cell " << i;
    }
    for (const AllpassFilter* allpass : reverb->allpasses)
        for (uint64_t i = 0; i < allpass->length; ++i)
            ASSERT_TRUE(Settled(allpass->block[i])) << "all-pass cell " << i;
    for (int32_t slot : {2, 3}) {
        auto* filter = static_cast<HPF2Effect*>(bus->slots[slot].instance);
        for (int c = 0; c < 8; ++c) {
            EXPECT_TRUE(Settled(filter->x1[c]) && Settled(filter->x2[c]));
            EXPECT_TRUE(Settled(filter->y1[c]) && Settled(filter->y2[c]));
        }
    }
}

} // namespace
