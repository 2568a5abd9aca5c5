// AudioEffectStruct: the script-visible half of an audio effect (object kind 25), one class per kind
// (BitcrusherEffectStruct ... TremoloEffectStruct). Its members are the kind's parameter table; the
// values are kept clamped, and every write reaches each instance made from the struct (one per bus
// slot that holds it) under the "Audio Mixer Mutex", in the order written. The struct owns its
// instances; its destructor first empties every bus slot that refers to it.
#pragma once

#include "audio/effects/audio_effect.h"
#include "audio/effects/effect_params.h"
#include "runtime/values/qx_object.h"

#include <vector>

class AudioEffectStruct : public QXObjectBase {
  public:
    ~AudioEffectStruct() override;

    // Row index clamped (NaN gives the minimum), floored when the row is an integer, stored, and
    // forwarded to every instance.
    virtual void SetMember(int32_t index, float value);
    virtual const AudioEffectParamDesc* GetParameterTable(int32_t* count) const = 0;

    // A new instance over the current parameters, appended to the instance list.
    AudioEffect* CreateInstance();
    // Removes the instance from the list and deletes it; one not in the list is ignored.
    void DestroyInstance(AudioEffect* instance);
    // SetParameter (index, value) on every instance, in list order, unclamped.
    void ForwardParameter(int32_t index, float value);
    float GetParameter(int32_t index) const;
    // The named property of a parameter struct (along its prototype chain) as a float, converted when
    // it is not a number; the default when the struct is null or lacks it.
    static float ReadParameterArg(QXObjectBase* parameterStruct, const char* name, float defaultValue);

    int32_t type;
    std::vector<float> parameters;       // one per table row
    std::vector<AudioEffect*> instances; // owned, in order of creation

  protected:
    explicit AudioEffectStruct(int32_t effectType);
};

// Every kind's struct: its table by its type.
template <int32_t Type> class EffectStructOf : public AudioEffectStruct {
  public:
    EffectStructOf() : AudioEffectStruct(Type) {}
    const AudioEffectParamDesc* GetParameterTable(int32_t* count) const override {
        return AudioEffect_ParamTable(Type, count);
    }
};

// The filters' structs apply the cutoff rule to row 1.
template <int32_t Type> class FilterEffectStructOf : public EffectStructOf<Type> {
  public:
    void SetMember(int32_t index, float value) override;
};

using BitcrusherEffectStruct = EffectStructOf<AUDIO_EFFECT_BITCRUSHER>;
using DelayEffectStruct = EffectStructOf<AUDIO_EFFECT_DELAY>;
using GainEffectStruct = EffectStructOf<AUDIO_EFFECT_GAIN>;
using HPF2EffectStruct = FilterEffectStructOf<AUDIO_EFFECT_HPF2>;
using LPF2EffectStruct = FilterEffectStructOf<AUDIO_EFFECT_LPF2>;
using Reverb1EffectStruct = EffectStructOf<AUDIO_EFFECT_REVERB1>;
using TremoloEffectStruct = EffectStructOf<AUDIO_EFFECT_TREMOLO>;

// A new struct of the kind with each parameter read from the parameter struct (or its default), or
// null for a number that names no kind.
AudioEffectStruct* AudioEffectStruct_Create(int32_t type, QXObjectBase* parameterStruct);

// The script members of a new struct: its class name, prototype and accessors ("type", "bypass",
// then one per further row). Called by the struct's construction.
void AudioEffectStruct_InitMembers(AudioEffectStruct* effect);
