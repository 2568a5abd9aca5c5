// Effect structs through their members: each kind's table (defaults, clamps, floors, the cutoff rule
// at two rates, bypass as a bool), parameter structs, and values that must never reach an instance.
#include "audio/effects/effect_struct.h"
#include "audio/effects/filter_effects.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/variable_access.h"
#include "support/audio_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using audiotest::AudioWorld;

// Effect structs are exercised the way a script would use them: members are found by name, written
// through the general variable setter and read back from their slots. The static helpers hide that
// path, and Number also checks the kind of what it reads. GetParameter shows the same values by
// index, where 0 is the bypass and the kind's own members follow in order. Two tests go further,
// one to an instance made from a struct, the other to a struct made from a parameter object.
class EffectStructs : public AudioWorld {
  protected:
    static int32_t Id(const char* name) { return Code_Variable_FindOrAdd(name); }
    static RValue Read(QXObjectBase* object, const char* name) { return *object->GetSlot(Id(name)); }
    static void Write(QXObjectBase* object, const char* name, RValue value) {
        // The value goes through the setter instead of straight into the slot, so the member's
        // conversion and clamping take part. ARRAY_INDEX_NONE addresses the member itself, not an
        // element of it.
        Variable_SetValue(object, Id(name), ARRAY_INDEX_NONE, &value);
    }
    static double Number(QXObjectBase* object, const char* name) {
        const RValue value = Read(object, name);
        // A value of another kind is reported with the member's name, but the test goes on.
        EXPECT_EQ(RValue_GetKind(&value), RVK_NUMBER) << name;
        return value.val;
    }
};

TEST_F(EffectStructs, EveryKindStartsWithItsDefaults) {
    struct Kind {
        int32_t type;
        const char* className;
        std::vector<std::pair<const char*, float>> members;
    };
    const Kind kinds[] = {
        {AUDIO_EFFECT_BITCRUSHER,
         "BitcrusherEffect",
         {{"gain", 1}, {"factor", 20}, {"resolution", 8}, {"mix", 0.8f}}},
        {AUDIO_EFFECT_DELAY, "DelayEffect", {{"time", 0.2f}, {"feedback", 0.5f}, {"mix", 0.35f}}},
        {AUDIO_EFFECT_GAIN, "GainEffect", {{"gain", 0.5f}}},
        {AUDIO_EFFECT_HPF2, "HPF2Effect", {{"cutoff", 1500}, {"q", 1.5f}}},
        {AUDIO_EFFECT_LPF2, "LPF2Effect", {{"cutoff", 500}, {"q", 1.5f}}},
        {AUDIO_EFFECT_REVERB1, "Reverb1Effect", {{"size", 0.7f}, {"damp", 0.1f}, {"mix", 0.35f}}},
        {AUDIO_EFFECT_TREMOLO, "TremoloEffect", {{"rate", 5}, {"intensity", 1}, {"offset", 0}, {"shape", 0}}},
    };
    for (const Kind& kind : kinds) {
        // Null parameters leave every member at its default.
        AudioEffectStruct* effect = AudioEffectStruct_Create(kind.type, nullptr);
        ASSERT_NE(effect, nullptr);
        EXPECT_STREQ(effect->className, kind.className);
        EXPECT_EQ(effect->objectKind, OBJECT_KIND_AUDIO_EFFECT);
        const RValue type = Read(effect, "type");
        EXPECT_EQ(RValue_GetKind(&type), RVK_INT32);
        // The type is an int32 and is read from v32, while numbers and bools are read from val.
        EXPECT_EQ(type.v32, kind.type);
        const RValue bypass = Read(effect, "bypass");
        EXPECT_EQ(RValue_GetKind(&bypass), RVK_BOOL);
        EXPECT_EQ(bypass.val, 0.0);
        // The defaults are floats widened to double, so 0.8f reads back as about 0.800000012.
        // Comparing with the double 0.8 would fail.
        for (const auto& [name, value] : kind.members)
            EXPECT_EQ(Number(effect, name), static_cast<double>(value)) << kind.className << "." << name;
    }
    // A number on either side of the listed kinds yields no struct at all.
    EXPECT_EQ(AudioEffectStruct_Create(7, nullptr), nullptr);
    EXPECT_EQ(AudioEffectStruct_Create(-1, nullptr), nullptr);
}

TEST_F(EffectStructs, WritesAreClampedFlooredAndConverted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t type;
        const char* member;
        RValue written;
        double stored;
    };
    // NaN lands on the lower bound of its member: 2 for the resolution, 0 for the feedback, 10 for
    // the cutoff. Members counted in whole steps are floored, so a factor of 7.9 becomes 7 and a
    // shape of 4.7 becomes 4. A gain has no smaller upper limit than the largest float, to which
    // 1e300 and infinity are cut.
    const Case cases[] = {
        {AUDIO_EFFECT_BITCRUSHER, "factor", testvalues::Real(7.9), 7},
        {AUDIO_EFFECT_BITCRUSHER, "factor", testvalues::Real(0), 1},
        {AUDIO_EFFECT_BITCRUSHER, "factor", testvalues::Real(1000), 100},
        {AUDIO_EFFECT_BITCRUSHER, "resolution", testvalues::Real(nan), 2},
        {AUDIO_EFFECT_BITCRUSHER, "gain", testvalues::Real(1e300), FLT_MAX},
        {AUDIO_EFFECT_BITCRUSHER, "gain", testvalues::Real(-inf), 0},
        {AUDIO_EFFECT_DELAY, "time", testvalues::Real(1e30), 5},
        {AUDIO_EFFECT_DELAY, "time", testvalues::Real(-2), 0},
        {AUDIO_EFFECT_DELAY, "feedback", testvalues::Real(nan), 0},
        {AUDIO_EFFECT_GAIN, "gain", testvalues::Real(inf), FLT_MAX},
        {AUDIO_EFFECT_HPF2, "cutoff", testvalues::Real(30000), 20000},
        {AUDIO_EFFECT_HPF2, "cutoff", testvalues::Real(5), 10},
        {AUDIO_EFFECT_HPF2, "cutoff", testvalues::Real(nan), 10},
        {AUDIO_EFFECT_LPF2, "cutoff", testvalues::Real(0), 10},
        {AUDIO_EFFECT_LPF2, "q", testvalues::Real(500), 100},
        {AUDIO_EFFECT_REVERB1, "size", testvalues::Real(-1), 0},
        {AUDIO_EFFECT_TREMOLO, "rate", testvalues::Real(25), 20},
        {AUDIO_EFFECT_TREMOLO, "rate", testvalues::Real(0), 0},
        {AUDIO_EFFECT_TREMOLO, "shape", testvalues::Real(4.7), 4},
        {AUDIO_EFFECT_TREMOLO, "shape", testvalues::Bool(1), 1},
    };
    for (const Case& c : cases) {
        // A new struct for each case, so a value left by an earlier write cannot pass for the
        // expected one.
        AudioEffectStruct* effect = AudioEffectStruct_Create(c.type, nullptr);
        Write(effect, c.member, c.written);
        // The expected value takes the same way through float as the stored one.
        EXPECT_EQ(Number(effect, c.member), static_cast<double>(static_cast<float>(c.stored)))
            << effect->className << "." << c.member << " = " << c.written.val;
    }
    AudioEffectStruct* text = AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, nullptr);
    testvalues::Held two = testvalues::Held::Text("2");
    // Text that holds a number is converted on the write, and the member still reads back as a
    // number.
    Write(text, "time", *two);
    EXPECT_EQ(Number(text, "time"), 2.0);
}

TEST_F(EffectStructs, BypassIsABool) {
    AudioEffectStruct* effect = AudioEffectStruct_Create(AUDIO_EFFECT_REVERB1, nullptr);
    // 0.5 is not yet true, so the conversion is not simply "anything but zero".
    Write(effect, "bypass", testvalues::Real(0.5));
    EXPECT_EQ(effect->GetParameter(0), 0.0f);
    Write(effect, "bypass", testvalues::Bool(1));
    EXPECT_EQ(effect->GetParameter(0), 1.0f);
    EXPECT_EQ(Read(effect, "bypass").val, 1.0);
}

TEST_F(EffectStructs, TheCutoffFollowsTheOutputRate) {
    // The upper limit is the smaller of 20000 and half the output rate: half of 48000 is 24000, so
    // 20000 holds; half of 32000 is 16000, which takes over.
    for (const auto& [rate, stored] : {std::pair{48000, 20000.0f}, std::pair{32000, 16000.0f}}) {
        // The device has to be open before the write, since its rate sets the limit at that point.
        OpenDevice(AL_FORMAT_STEREO16, rate);
        for (int32_t type : {AUDIO_EFFECT_HPF2, AUDIO_EFFECT_LPF2}) {
            AudioEffectStruct* filter = AudioEffectStruct_Create(type, nullptr);
            Write(filter, "cutoff", testvalues::Real(30000));
            EXPECT_EQ(filter->GetParameter(1), stored) << rate;
            AudioEffect* instance = filter->CreateInstance();
            // The instance starts from the struct's value after clamping, not from the 30000 that
            // was written.
            EXPECT_EQ(static_cast<HPF2Effect*>(instance)->cutoff, stored);
            // Instances go back to the struct that made them.
            filter->DestroyInstance(instance);
        }
    }
}

TEST_F(EffectStructs, AParameterStructSetsWhatItNames) {
    RValue parameters{};
    JS_NewObject(&parameters);
    // The object is stored on the global object, which keeps it reachable while the struct is
    // created from it.
    gctest::Store(global, 20, parameters.obj);
    parameters.obj->AddString("time", "2", 7);
    parameters.obj->AddReal("mix", 7.5, 7);
    // The delay has no member of this name; the entry must be passed over without disturbing the
    // others.
    parameters.obj->AddReal("colour", 3, 7);
    AudioEffectStruct* delay = AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, parameters.obj);
    // Index 1 is the time, 2 the feedback and 3 the mix. The feedback is missing from the object,
    // and the mix of 7.5 is cut to 1.
    EXPECT_EQ(delay->GetParameter(1), 2.0f) << "converted from text";
    EXPECT_EQ(delay->GetParameter(2), 0.5f) << "missing: the default";
    EXPECT_EQ(delay->GetParameter(3), 1.0f) << "clamped";
}

} // namespace
