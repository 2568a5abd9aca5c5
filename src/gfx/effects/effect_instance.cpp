/*
 * Moves parameter values between an effect's information, the struct it wraps and the script.
 * Defaults go from the typed blocks through ConvertValue into members of the struct; later reads
 * and writes by script use those same members, after a check that the information lists the name.
 * The instance itself holds no values, so whatever reads the struct sees the current ones. New
 * references are reported to the collector with write barriers, and once PreFree has dropped the
 * struct the methods that need it return early.
 */
#include "gfx/effects/effect_instance.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/numbers/counters.h"
#include "gfx/effects/effects_services.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/object_container.h"
#include "runtime/values/ref_array.h"
#include "runtime/semantics/script_property.h"

#include <new>

namespace {

CIdCounter s_serials(0);

// Value i of the block as the script sees it.
RValue ConvertValue(int32_t type, const EffectValues& values, size_t i) {
    RValue value{};
    // The int, bool and sampler cases keep this kind; the other two replace it. An index past the
    // end is allowed and gives the type's empty value: 0, or -1 for a sampler.
    value.kind = RVK_INT32;
    switch (type) {
    case EFFECT_PARAM_FLOAT:
        value.kind = RVK_NUMBER;
        value.val = i < values.floats.size() ? values.floats[i] : 0.0f;
        break;
    case EFFECT_PARAM_INT:
        value.v32 = i < values.ints.size() ? values.ints[i] : 0;
        break;
    case EFFECT_PARAM_BOOL:
        value.v32 = i < values.bools.size() && values.bools[i] != 0 ? 1 : 0;
        break;
    case EFFECT_PARAM_SAMPLER:
        // The sprite name is resolved now, so the member holds the index found at the time of the
        // call and does not follow later changes.
        value.v32 = i < values.texts.size() ? Effects_FindSprite(values.texts[i].c_str()) : -1;
        break;
    default:
        value.kind = RVK_UNDEFINED;
        break;
    }
    return value;
}

// Counts what the block really holds rather than what the parameter declares; an unknown type
// counts as 0.
size_t ValueCount(int32_t type, const EffectValues& values) {
    switch (type) {
    case EFFECT_PARAM_FLOAT: return values.floats.size();
    case EFFECT_PARAM_INT: return values.ints.size();
    case EFFECT_PARAM_BOOL: return values.bools.size();
    case EFFECT_PARAM_SAMPLER: return values.texts.size();
    default: return 0;
    }
}

// Stores an owned value (moved in) into the named member of the struct.
void StoreMember(QXObjectBase* object, const char* name, const RValue& value) {
    RValue* slot = object->GetOrCreateByName(name);
    if (slot == nullptr) return;
    // The old value is released before the slot is overwritten. The slot then owns the new one, so
    // the caller must not free it.
    RValue_Free(slot);
    *slot = value;
    slot->flags = 0;
}

bool IsSet(const RValue* value) {
    // Undefined counts as set; only a missing slot or the unset kind does not.
    return value != nullptr && RValue_GetKind(value) != RVK_UNSET;
}

// The object's own member of that name, or null; nothing is created.
RValue* OwnMember(QXObjectBase* object, const char* name) {
    const int32_t id = Code_Variable_FindGlobalOrMinus1(name);
    if (id < 0) return nullptr;
    // Ids inside the dense array are indexed directly and the rest are searched for. A dense slot
    // may exist without a value, so callers still test it with IsSet.
    if (object->denseValues != nullptr && id < object->denseCount) return &object->denseValues[id];
    return object->FindSlot(id);
}

// A plain pointer that does not keep the object alive: the root container does that, and
// ForgetPrototype clears the pointer when the container's listeners are called.
QXObjectBase* s_parameterPrototype = nullptr;

void ForgetPrototype() {
    s_parameterPrototype = nullptr;
}

QXObjectBase* ParameterPrototype() {
    if (s_parameterPrototype != nullptr) return s_parameterPrototype;
    QXObjectBase* prototype = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->className = "[[EffectParameterObject]]";
    JS_InstallDefaultHooks(prototype);
    prototype->AddObject("toString", Script_NewFunctionObject(JS_StructToString, 0, false),
                         PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    // Without a root container nothing would keep a cached prototype alive, so each such call
    // makes a new one.
    if (GC_GetRootContainer() == nullptr) return prototype;
    GC_AddRootContainerListener(ForgetPrototype);
    // Cached only while kept: a refusal fails this use, and the next one tries again.
    if (!GC_AddToRootContainer(prototype)) throw std::bad_alloc();
    s_parameterPrototype = prototype;
    return prototype;
}

// An array of count items, its items made first: null when they are refused with errors muted, nothing
// made. The items are left for the caller to fill.
RefDynamicArrayOfRValue* NewArrayOf(size_t count) {
    MemoryManagerPtr<RValue> items(
        static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * count, __FILE__, __LINE__, true)));
    if (items == nullptr) return nullptr;
    RefDynamicArrayOfRValue* array = RefArray_New();
    // Until this point the smart pointer owns the memory, so it is not lost if making the array
    // throws.
    array->items = items.release();
    array->length = static_cast<int32_t>(count);
    return array;
}

} // namespace

EffectInstance::EffectInstance(QXObjectBase* effectStruct, std::shared_ptr<EffectInfo> information)
    : effect(effectStruct), info(std::move(information)), serial(s_serials.Take()) {
    // Effect_FromValue tests this kind before it casts an object to EffectInstance.
    objectKind = OBJECT_KIND_EFFECT;
    className = "Fx";
    // The struct is already stored in effect when the collector first learns of this object, and
    // the barrier then reports that reference.
    GC_RegisterObject(this);
    if (effect != nullptr) GC_WriteBarrier(this, effect);
}

bool EffectInstance::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    // The struct may be reachable only through this object, so it has to be queued here or it
    // could be collected while in use.
    if (effect != nullptr) GC_QueueForMark(effect, false);
    return true;
}

void EffectInstance::PreFree() {
    // The struct is only let go, not freed, because the collector owns it as well.
    effect = nullptr;
    QXObjectBase::PreFree();
}

void EffectInstance::ApplyDefaults() {
    if (info == nullptr) return;
    // A parameter without defaults gets no member here, so GetParameters leaves it out until
    // something sets it.
    for (const EffectParam& param : info->params)
        if (!param.name.empty() && param.defaults.present)
            SetParameterRaw(param.name.c_str(), param.type, param.defaults);
}

void EffectInstance::SetParameterRaw(const char* name, int32_t type, const EffectValues& values) {
    if (effect == nullptr || name == nullptr) return;
    const size_t count = ValueCount(type, values);
    // An empty block takes this path too and stores the type's empty value. One element without an
    // array size gives a plain value; three elements, or one element with an array size of 4, give
    // an array.
    if (count < 2) {
        StoreMember(effect, name, ConvertValue(type, values, 0));
        return;
    }
    // Refused with errors muted, the parameter keeps its value.
    RefDynamicArrayOfRValue* array = NewArrayOf(count);
    if (array == nullptr) return;
    for (int32_t i = 0; i < array->length; ++i)
        array->items[i] = ConvertValue(type, values, static_cast<size_t>(i));
    RValue value{};
    value.arr = array;
    value.kind = RVK_ARRAY;
    StoreMember(effect, name, value);
    // StoreMember reports nothing to the collector, so the new reference from the struct to the
    // array is reported here.
    GC_WriteBarrier(effect, array);
}

bool EffectInstance::SetParameter(const char* name, const RValue* value) {
    if (effect == nullptr || info == nullptr || info->FindParam(name) == nullptr) return false;
    // The copy releases what the slot held.
    RValue* slot = effect->GetOrCreateByName(name);
    RValue_Copy(slot, value);
    slot->flags = 0;
    // Only objects and arrays are reported to the collector, each after a check for a null
    // pointer.
    if (RValue_GetKind(value) == RVK_OBJECT && value->obj != nullptr) GC_WriteBarrier(effect, value->obj);
    if (RValue_GetKind(value) == RVK_ARRAY && value->arr != nullptr) GC_WriteBarrier(effect, value->arr);
    return true;
}

bool EffectInstance::SetParameters(QXObjectBase* source) {
    if (source == nullptr || info == nullptr || info->params.empty()) return false;
    for (const EffectParam& param : info->params) {
        // Goes by the information's list, so other members of source are ignored. A member set to
        // undefined is still copied, and the result is true even when nothing was.
        RValue* given = param.name.empty() ? nullptr : OwnMember(source, param.name.c_str());
        if (IsSet(given)) SetParameter(param.name.c_str(), given);
    }
    return true;
}

RValue* EffectInstance::GetParameter(const char* name) {
    if (effect == nullptr || info == nullptr || info->FindParam(name) == nullptr) return nullptr;
    return effect->GetOrCreateByName(name);
}

QXObjectBase* EffectInstance::GetParameters() {
    if (effect == nullptr || info == nullptr || info->params.empty()) return nullptr;
    // Fetched before the result is made, because this call can allocate or throw.
    QXObjectBase* prototype = ParameterPrototype();
    QXObjectBase* result = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    result->className = "EffectParameterObject";
    JS_InstallDefaultHooks(result);
    result->prototype = prototype;
    GC_WriteBarrier(result, prototype);
    for (const EffectParam& param : info->params) {
        if (param.name.empty()) continue;
        // OwnMember creates nothing, so reading the parameters does not add members to the effect.
        RValue* current = OwnMember(effect, param.name.c_str());
        if (!IsSet(current)) continue;
        result->AddRValue(param.name.c_str(), current, PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    }
    return result;
}

void EffectInstance::GetParameterNames(RValue* out) {
    if (info == nullptr || info->params.empty()) return;
    const size_t count = info->params.size();
    // Refused with errors muted, out stays as it was (the failure's answer).
    RefDynamicArrayOfRValue* array = NewArrayOf(count);
    if (array == nullptr) return;
    // Unnamed parameters are included as empty strings, which keeps each index equal to the
    // position in params.
    for (int32_t i = 0; i < array->length; ++i) {
        array->items[i].kind = RVK_UNDEFINED;
        RValue_SetString(&array->items[i], info->params[static_cast<size_t>(i)].name.c_str());
    }
    // The old value is released only once the new array is complete.
    RValue_Free(out);
    out->v64 = 0;
    out->flags = 0;
    out->arr = array;
    out->kind = RVK_ARRAY;
}

RValue* EffectInstance::GetSingleLayer() {
    if (effect == nullptr) return nullptr;
    // Looked up without creating it, so asking does not make the member appear set.
    RValue* slot = OwnMember(effect, "kvAffectsSingleLayerOnly");
    return IsSet(slot) ? slot : nullptr;
}

void EffectInstance::SetSingleLayer(bool on) {
    if (effect != nullptr) effect->AddInt("kvAffectsSingleLayerOnly", on ? 1 : 0, 0);
}
