// The script members of effect structs: "type" (read-only), "bypass" as a bool, and one number member
// per further row of the kind's table. The accessors of row i are shared by every kind.
#include "audio/effects/effect_struct.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"

namespace {

// Row 0 is the bypass, so a kind can have up to four number members beside it. Raising this means
// adding entries to both accessor tables below.
constexpr int32_t kMaxRows = 5;

struct KindNames {
    const char* className;
    const char* prototypeName;
};

// effect->type is the index here, so the order must match the values of the effect type constants.
constexpr KindNames kNames[AUDIO_EFFECT_TYPE_COUNT] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype"},
    {"DelayEffect", "DelayEffectPrototype"},
    {"GainEffect", "GainEffectPrototype"},
    {"HPF2Effect", "HPF2EffectPrototype"},
    {"LPF2Effect", "LPF2EffectPrototype"},
    {"Reverb1Effect", "Reverb1EffectPrototype"},
    {"TremoloEffect", "TremoloEffectPrototype"},
};

// One slot per kind, passed by address, so every struct of a kind is given the same slot.
QXObjectBase* s_prototypes[AUDIO_EFFECT_TYPE_COUNT] = {};

// The kind is checked before the cast. For null or any other object the accessors do nothing, and
// a getter leaves its result untouched.
AudioEffectStruct* EffectOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_AUDIO_EFFECT
               ? static_cast<AudioEffectStruct*>(self)
               : nullptr;
}

float NumberOf(const RValue* value) {
    return Double_ToFloat(RValue_GetKind(value) == RVK_NUMBER ? value->val : RValue_ToReal(value));
}

void GetType(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue*) {
    if (AudioEffectStruct* effect = EffectOf(self)) {
        // The 64-bit value is cleared first, since the 32-bit write does not cover all of it.
        result->v64 = 0;
        result->v32 = effect->type;
        result->kind = RVK_INT32;
    }
}

void GetBypass(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue*) {
    if (AudioEffectStruct* effect = EffectOf(self)) {
        result->val = effect->GetParameter(0) != 0.0f ? 1.0 : 0.0;
        result->kind = RVK_BOOL;
    }
}

void SetBypass(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    AudioEffectStruct* effect = EffectOf(self);
    // A call without an argument changes nothing. Row 0 is stored as 1 or 0, whatever value was
    // converted.
    if (effect != nullptr && argc >= 1) effect->SetMember(0, RValue_ToBool(&args[0]) ? 1.0f : 0.0f);
}

// The row is a template argument because the accessor signature has no parameter that could carry
// it.
template <int32_t Row> void GetRow(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue*) {
    if (AudioEffectStruct* effect = EffectOf(self)) {
        result->val = effect->GetParameter(Row);
        result->kind = RVK_NUMBER;
    }
}

template <int32_t Row> void SetRow(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    AudioEffectStruct* effect = EffectOf(self);
    if (effect != nullptr && argc >= 1) effect->SetMember(Row, NumberOf(&args[0]));
}

// Entry 0 is null because row 0 has its own bool accessors, GetBypass and SetBypass.
constexpr PropertyAccessorFn kRowGetters[kMaxRows] = {nullptr, GetRow<1>, GetRow<2>, GetRow<3>, GetRow<4>};
constexpr PropertyAccessorFn kRowSetters[kMaxRows] = {nullptr, SetRow<1>, SetRow<2>, SetRow<3>, SetRow<4>};

// "type", "bypass", then the kind's further rows; answers the count.
int32_t AccessorRows(int32_t type, PrototypeAccessorRow* rows) {
    int32_t count = 0;
    const AudioEffectParamDesc* params = AudioEffect_ParamTable(type, &count);
    rows[0] = {"type", GetType, nullptr};
    rows[1] = {"bypass", GetBypass, SetBypass};
    // Parameter i lands in rows[i + 1], since "type" takes the first row. With a count of 5,
    // rows[0] to rows[5] are filled and the answer is 6.
    for (int32_t i = 1; i < count && i < kMaxRows; ++i)
        rows[i + 1] = {params[i].name, kRowGetters[i], kRowSetters[i]};
    return count + 1;
}

} // namespace

// The type must be set before this call, as it picks the parameter table, the names and the
// prototype slot.
void AudioEffectStruct_InitMembers(AudioEffectStruct* effect) {
    PrototypeAccessorRow rows[kMaxRows + 1];
    const int32_t count = AccessorRows(effect->type, rows);
    const KindNames& names = kNames[effect->type];
    effect->InitPrototypeAccessors(&s_prototypes[effect->type], names.className, names.prototypeName, rows,
                                   count);
}
