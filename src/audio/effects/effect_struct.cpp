/*
 * Keeps the script-side parameters of an effect and passes each change to the processors made from
 * it. AudioEffectStruct_Create picks the class for a kind, prepares its script members, sizes the
 * parameter array and fills it through SetMember. Later writes take the same path: clamp, store,
 * then forward under the mixer lock. New instances start from the stored values, so they agree
 * with those already running. On destruction the struct leaves the bus registry before its
 * instances are deleted.
 */
#include "audio/effects/effect_struct.h"

#include "audio/audio_bus_manager.h"
#include "audio/effects/filter_effects.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/semantics/script_property.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"

#include <algorithm>

AudioEffectStruct::AudioEffectStruct(int32_t effectType) : type(effectType) {
    objectKind = OBJECT_KIND_AUDIO_EFFECT;
    GC_RegisterObject(this);
}

AudioEffectStruct::~AudioEffectStruct() {
    // Runs on the collector's thread while the main thread may delete the registry: read under the
    // mutex that the registry's deletion takes.
    {
        const AudioBusLock lock;
        AudioBusManager* registry = g_pAudioBusManager.load();
        if (!instances.empty() && registry != nullptr) registry->RemoveEffectStruct(this);
    }
    // Deleting comes after the registry has dropped its references, so that no bus slot still
    // refers to an instance being freed.
    for (AudioEffect* instance : instances)
        delete instance;
    instances.clear();
}

// The clamped value is both stored and forwarded, so GetParameter and the running instances agree.
// The parameter array must already have its full size, as the store only checks the index against
// the table.
void AudioEffectStruct::SetMember(int32_t index, float value) {
    int32_t count = 0;
    const AudioEffectParamDesc* rows = GetParameterTable(&count);
    if (index < 0 || index >= count) return;
    const float clamped = AudioEffect_ClampParam(rows[index], value);
    parameters[index] = clamped;
    ForwardParameter(index, clamped);
}

template <int32_t Type> void FilterEffectStructOf<Type>::SetMember(int32_t index, float value) {
    // Other indices, including those out of range, go to the base method, which ignores the
    // invalid ones. Row 1 exists in both filter tables, so it needs no check here.
    if (index != 1) {
        AudioEffectStruct::SetMember(index, value);
        return;
    }
    const float cutoff = FilterEffect_ClampCutoff(value);
    this->parameters[1] = cutoff;
    this->ForwardParameter(1, cutoff);
}

// The template's body is visible only in this source file, so both filter kinds are instantiated
// here for other users of the header.
template class FilterEffectStructOf<AUDIO_EFFECT_HPF2>;
template class FilterEffectStructOf<AUDIO_EFFECT_LPF2>;

AudioEffect* AudioEffectStruct::CreateInstance() {
    // Room first, so that keeping the new instance cannot fail once it is made.
    instances.reserve(instances.size() + 1);
    // The processor reads the kind's full number of rows from this array, so the parameters must
    // be filled before the first instance is made.
    AudioEffect* instance = AudioEffect_Create(type, parameters.data());
    if (instance != nullptr) instances.push_back(instance);
    return instance;
}

// The pointer is compared with the list before anything is deleted, and its entry goes first, so
// the list never holds a freed instance.
void AudioEffectStruct::DestroyInstance(AudioEffect* instance) {
    const auto found = std::find(instances.begin(), instances.end(), instance);
    if (found == instances.end()) return;
    instances.erase(found);
    delete instance;
}

void AudioEffectStruct::ForwardParameter(int32_t index, float value) {
    // One lock spans the whole loop, so the mixing thread, which runs under the same mutex, can't
    // process a block with only some instances updated.
    const AudioBusLock lock;
    for (AudioEffect* instance : instances)
        instance->SetParameter(index, value);
}

// Also gives 0 while the parameter array is still empty, as it is before AudioEffectStruct_Create
// sizes it.
float AudioEffectStruct::GetParameter(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(parameters.size()) ? parameters[index] : 0.0f;
}

float AudioEffectStruct::ReadParameterArg(QXObjectBase* parameterStruct, const char* name,
                                          float defaultValue) {
    if (parameterStruct == nullptr || !JS_HasProperty(parameterStruct, name)) return defaultValue;
    RValue value{};
    value.kind = RVK_UNDEFINED;
    Script_GetProperty(parameterStruct, &value, name);
    // Conversion has to finish before the value is released below, because it may read what the
    // value refers to.
    const double number = RValue_GetKind(&value) == RVK_NUMBER ? value.val : RValue_ToReal(&value);
    if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
    return static_cast<float>(number);
}

namespace {

AudioEffectStruct* NewStructOf(int32_t type) {
    switch (type) {
    case AUDIO_EFFECT_BITCRUSHER:
        return new BitcrusherEffectStruct();
    case AUDIO_EFFECT_DELAY:
        return new DelayEffectStruct();
    case AUDIO_EFFECT_GAIN:
        return new GainEffectStruct();
    case AUDIO_EFFECT_HPF2:
        return new HPF2EffectStruct();
    case AUDIO_EFFECT_LPF2:
        return new LPF2EffectStruct();
    case AUDIO_EFFECT_REVERB1:
        return new Reverb1EffectStruct();
    case AUDIO_EFFECT_TREMOLO:
        return new TremoloEffectStruct();
    default:
        return nullptr;
    }
}

} // namespace

AudioEffectStruct* AudioEffectStruct_Create(int32_t type, QXObjectBase* parameterStruct) {
    AudioEffectStruct* effect = NewStructOf(type);
    if (effect == nullptr) return nullptr;
    AudioEffectStruct_InitMembers(effect);
    int32_t count = 0;
    const AudioEffectParamDesc* rows = effect->GetParameterTable(&count);
    // SetMember writes by index, so the array gets its size first.
    effect->parameters.assign(static_cast<size_t>(count), 0.0f);
    // Defaults pass through SetMember as well, so the filters' cutoff rule applies to them too.
    // For a delay given only a time of 9, the stored values are bypass 0, time 5, feedback 0.5 and
    // mix 0.35. No instance exists yet, so forwarding reaches none.
    for (int32_t i = 0; i < count; ++i)
        effect->SetMember(
            i, AudioEffectStruct::ReadParameterArg(parameterStruct, rows[i].name, rows[i].defaultValue));
    return effect;
}
