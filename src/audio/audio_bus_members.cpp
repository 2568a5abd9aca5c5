// The script members of AudioBus: "bypass" (bool), "gain" (the gain stage's target) and "effects"
// (the eight slots, read and written by element; read whole as a copy).
#include "audio/audio_bus.h"
#include "audio/effects/effect_struct.h"
#include "base/memory/memory_manager.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <cfloat>
#include <cmath>

namespace {

// One prototype slot for all buses: AudioBus_InitMembers passes its address for each new bus.
QXObjectBase* s_prototype = nullptr;

// The kind test is what makes the downcast valid. On null the accessors return early and leave the
// result untouched.
AudioBus* BusOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBus*>(self)
                                                                        : nullptr;
}

// Overwrites the value without releasing what it held, so it suits only results and fresh array
// elements.
void SetSlotValue(RValue* value, AudioEffectStruct* effect) {
    value->v64 = 0;
    value->flags = 0;
    if (effect != nullptr) {
        value->obj = effect;
        value->kind = RVK_OBJECT;
    } else {
        value->kind = RVK_UNDEFINED;
    }
}

// The element index of an indexed access, or false after raising the range error.
bool SlotIndex(const RValue* argument, int32_t* index) {
    *index = static_cast<int32_t>(argument->v64);
    // The index comes straight from the integer payload, with no conversion from a real. Index 7
    // passes; 8 and -1 raise the error.
    if (*index >= 0 && *index < kAudioBusSlots) return true;
    Code_RaiseError("Invalid index %d for array of size %d.", *index, kAudioBusSlots);
    return false;
}

void GetBypass(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue*) {
    if (AudioBus* bus = BusOf(self)) {
        result->val = bus->bypass.load() ? 1.0 : 0.0;
        result->kind = RVK_BOOL;
    }
}

// Takes no mutex: the flag is atomic, and AudioBus::Process loads it once per call, so a change
// never splits a block.
void SetBypass(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    AudioBus* bus = BusOf(self);
    if (bus != nullptr && argc >= 1) bus->bypass.store(RValue_ToBool(&args[0]));
}

void GetGain(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue*) {
    if (AudioBus* bus = BusOf(self)) {
        result->val = bus->gainTarget.load();
        result->kind = RVK_NUMBER;
    }
}

void SetGain(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    AudioBus* bus = BusOf(self);
    if (bus == nullptr || argc < 1) return;
    const double value = RValue_GetKind(&args[0]) == RVK_NUMBER ? args[0].val : RValue_ToReal(&args[0]);
    // Keeps the cast to float in range: NaN and -3 become 0, and 1e300 becomes FLT_MAX.
    const double clamped = std::isnan(value) ? 0.0 : std::fmin(std::fmax(value, 0.0), FLT_MAX);
    bus->gainTarget.store(static_cast<float>(clamped));
}

// An argument is an element index and gives that slot's struct. Without one the result is a new
// array, so later writes to its elements do not reach the bus.
void GetEffects(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    AudioBus* bus = BusOf(self);
    if (bus == nullptr) return;
    if (argc >= 1) {
        int32_t index = 0;
        if (SlotIndex(&args[0], &index)) SetSlotValue(result, bus->slots[index].effect);
        return;
    }
    RefDynamicArrayOfRValue* copy = RefArray_New();
    copy->items =
        static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * kAudioBusSlots, __FILE__, __LINE__, true));
    // When the allocation is refused the copy is an empty array, and the loop below writes
    // nothing.
    copy->length = copy->items != nullptr ? kAudioBusSlots : 0;
    for (int32_t i = 0; i < copy->length; ++i) {
        SetSlotValue(&copy->items[i], bus->slots[i].effect);
        // The element was written directly, so the collector has to be told here that the copy
        // refers to the struct.
        GC_WriteBarrier(copy, bus->slots[i].effect);
    }
    result->v64 = 0;
    result->arr = copy;
    result->kind = RVK_ARRAY;
}

// The value is args[0] and the index args[1], unlike GetEffects, where the index comes first.
void SetEffects(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    AudioBus* bus = BusOf(self);
    if (bus == nullptr || argc < 1) return;
    // A single argument means an assignment to the whole member, which is refused because each
    // slot pairs its struct with an instance that SetEffect must make.
    if (argc < 2) {
        Code_RaiseError("Cannot overwrite AudioBus.effects - access elements by index.");
        return;
    }
    int32_t index = 0;
    if (!SlotIndex(&args[1], &index)) return;
    const RValue& value = args[0];
    const uint32_t kind = RValue_GetKind(&value);
    if (kind == RVK_UNDEFINED) {
        bus->SetEffect(index, nullptr);
    } else if (kind == RVK_OBJECT && value.obj != nullptr &&
               value.obj->objectKind == OBJECT_KIND_AUDIO_EFFECT) {
        // Storing the struct a slot already holds still replaces its instance, so the effect
        // starts again from a new one.
        bus->SetEffect(index, static_cast<AudioEffectStruct*>(value.obj));
    } else {
        Code_RaiseError("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    }
}

constexpr PrototypeAccessorRow kMembers[] = {
    {"bypass", GetBypass, SetBypass},
    {"gain", GetGain, SetGain},
    {"effects", GetEffects, SetEffects},
};

} // namespace

void AudioBus_InitMembers(AudioBus* bus) {
    // The last argument is the row count of kMembers and must change with the table.
    bus->InitPrototypeAccessors(&s_prototype, "AudioBus", "AudioBusPrototype", kMembers, 3);
}
