// Hooks are looked up along the prototype chain: the first object from a holder upward that has a
// hook supplies it, and it is called for the holder. Stores run with the object on the collector's
// owner stack so that every copied reference passes the write barrier.
#include "runtime/semantics/script_property.h"

#include <cmath>
#include <cstring>

#include "base/memory/memory_manager.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_number.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"

namespace {

void SetBool(RValue* out, bool truth) {
    out->val = truth ? 1.0 : 0.0;
    out->flags = 0;
    out->kind = RVK_BOOL;
}

// A value that releases what it holds when it goes out of scope.
struct Temporary {
    RValue value;
    // Starts as unset, because the get hooks and Script_GetProperty report a missing member by
    // leaving the value unset, and an unset value is also fit to be released if nothing is ever
    // stored.
    Temporary() { RValue_SetUnset(&value); }
    ~Temporary() {
        if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
    }
    // Two copies would both release the same held value, so copying is ruled out.
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    uint32_t Kind() const { return RValue_GetKind(&value); }
};

// The object itself is looked at first, and null comes back when the whole chain lacks the hook,
// so callers must be ready to do without one.
template <typename Hook> Hook FirstHook(QXObjectBase* object, Hook QXObjectBase::*member) {
    for (; object != nullptr; object = object->prototype)
        if (object->*member != nullptr) return object->*member;
    return nullptr;
}

// Compares the text, not the pointer, so it also holds for a class name kept at another address.
// An object without a class name matches nothing.
bool HasClass(const QXObjectBase* object, const char* name) {
    return object->className != nullptr && std::strcmp(object->className, name) == 0;
}

// Signs, dots and the empty name fail, so "-1" and "1.5" are ordinary member names, while "007"
// passes.
bool IsAllDigits(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// The element object (kind 5) of an "Array" or "Arguments" object, or null.
QXObjectBase* ElementsOf(QXObjectBase* object) {
    const RValue* slot = object->FindSlot(kElementsSlot);
    if (slot == nullptr || RValue_GetKind(slot) != RVK_OBJECT || slot->obj == nullptr) return nullptr;
    return slot->obj->objectKind == OBJECT_KIND_ARRAY ? slot->obj : nullptr;
}

// slot := a copy of value, flags set, with holder as the write barrier's owner.
void StoreCopy(QXObjectBase* holder, RValue* slot, const RValue* value, uint32_t flags) {
    GC_PushOwner(holder);
    RValue_Copy(slot, value);
    GC_PopOwner();
    // Set after the copy, so that the attributes asked for stand whatever the copy left in the
    // flags.
    slot->flags = flags;
}

// Objects with no define hook on their chain fall back to JS_DefaultDefine. The result codes are
// those of JS_DefaultDefine in that case.
int Define(QXObjectBase* object, const char* name, RValue* value, bool throwOnReject) {
    const ObjectDefineHook hook = FirstHook(object, &QXObjectBase::defineHook);
    return (hook != nullptr ? hook : JS_DefaultDefine)(object, name, value, throwOnReject);
}

// Grows the element object's dense storage to at least count values; new values are unset.
bool GrowElements(QXObjectBase* elements, int32_t count) {
    if (count <= elements->denseCapacity && elements->denseValues != nullptr) return true;
    // Grows by half to keep repeated appends cheap, but never to less than asked: capacity 10 and
    // count 11 give 15, while capacity 1 and count 2 give 2, since 1 * 3 / 2 is only 1.
    const int64_t wanted = static_cast<int64_t>(elements->denseCapacity) * 3 / 2;
    const int32_t capacity = static_cast<int32_t>(wanted > count ? wanted : count);
    void* grown = MemoryManager_Realloc(elements->denseValues, sizeof(RValue) * static_cast<size_t>(capacity),
                                        __FILE__, __LINE__);
    if (grown == nullptr) return false;
    // Values below denseCount are live and survive the reallocation. Those from there to the new
    // capacity must be made unset, because a later copy into a slot or a gap fill reads the kind
    // found there.
    const int32_t from = elements->denseValues == nullptr ? 0 : elements->denseCount;
    elements->denseValues = static_cast<RValue*>(grown);
    for (int32_t i = from; i < capacity; ++i)
        RValue_SetUnset(&elements->denseValues[i]);
    elements->denseCapacity = capacity;
    return true;
}

// Index names go to the element object, which grows as needed; other names, and arrays without an
// element object, go through the define hook like plain members.
void ArrayPut(QXObjectBase* object, RValue* value, const char* name, bool throwOnReject) {
    int32_t index = 0;
    QXObjectBase* elements = ElementsOf(object);
    if (elements == nullptr || !JS_ParseIndexName(name, &index)) {
        Define(object, name, value, throwOnReject);
        return;
    }
    if (index >= elements->denseCapacity || elements->denseValues == nullptr) {
        // index + 1 cannot overflow, because JS_ParseIndexName accepts at most INT32_MAX - 1.
        if (!GrowElements(elements, index + 1)) return;
    }
    // Writing past the end turns the skipped unset values into undefined: with denseCount 2,
    // storing at index 5 fills 2, 3 and 4 and makes denseCount 6.
    if (index >= elements->denseCount) {
        for (int32_t i = elements->denseCount; i < index; ++i)
            if (RValue_GetKind(&elements->denseValues[i]) == RVK_UNSET)
                RValue_SetUndefined(&elements->denseValues[i]);
        elements->denseCount = index + 1;
    }
    StoreCopy(elements, &elements->denseValues[index], value, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
}

// Unlike an array, the element object here does not grow: an index at or beyond denseCount becomes
// a named member through the define hook. An element takes its attributes from the value passed
// in.
void ArgumentsPut(QXObjectBase* object, RValue* value, const char* name, bool throwOnReject) {
    int32_t index = 0;
    QXObjectBase* elements = ElementsOf(object);
    if (elements != nullptr && JS_ParseIndexName(name, &index) && index < elements->denseCount) {
        StoreCopy(elements, &elements->denseValues[index], value, value->flags);
        return;
    }
    Define(object, name, value, throwOnReject);
}

// Stores a data value (its flags are the attributes) by the object's class.
void PutData(QXObjectBase* object, RValue* value, const char* name, bool throwOnReject) {
    if (HasClass(object, "Array"))
        ArrayPut(object, value, name, throwOnReject);
    else if (HasClass(object, "Arguments"))
        ArgumentsPut(object, value, name, throwOnReject);
    else
        Define(object, name, value, throwOnReject);
}

} // namespace

// Leading zeros are accepted, so "007" gives 7. index is written only on success.
bool JS_ParseIndexName(const char* name, int32_t* index) {
    if (!IsAllDigits(name)) return false;
    int64_t number = 0;
    for (; *name != '\0'; ++name) {
        number = number * 10 + (*name - '0');
        // Checked after each digit, so a very long name stops here before the 64-bit number could
        // overflow. The largest index let through is 2147483646.
        if (number >= INT32_MAX) return false;
    }
    *index = static_cast<int32_t>(number);
    return true;
}

// The kind of the value alone does not tell: a pair may be tagged as object or as accessor, so the
// kind of the object it refers to decides.
QXObjectBase* JS_AccessorPairOf(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if ((kind != RVK_OBJECT && kind != RVK_ACCESSOR) || value->obj == nullptr) return nullptr;
    return value->obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR ? value->obj : nullptr;
}

// Looks only at the object's own slot. Leaving out unset tells Script_GetProperty to go on to the
// next prototype.
void JS_DefaultGet(QXObjectBase* object, RValue* out, const char* name) {
    RValue_SetUnset(out);
    const RValue* slot = object->FindSlot(Code_Variable_FindOrAdd(name));
    if (slot != nullptr) RValue_Copy(out, slot);
}

void JS_ArgumentsGet(QXObjectBase* object, RValue* out, const char* name) {
    int32_t index = 0;
    QXObjectBase* elements = ElementsOf(object);
    if (elements != nullptr && JS_ParseIndexName(name, &index) && index < elements->denseCount) {
        RValue_SetUnset(out);
        RValue_Copy(out, &elements->denseValues[index]);
        return;
    }
    JS_DefaultGet(object, out, name);
}

// Digit names on arrays and arguments address elements and never reach the named slots. An index
// out of range answers false, whereas a missing named member answers true.
void JS_DefaultDelete(QXObjectBase* object, RValue* out, const char* name, bool strict) {
    if ((HasClass(object, "Array") || HasClass(object, "Arguments")) && IsAllDigits(name)) {
        int32_t index = 0;
        QXObjectBase* elements = ElementsOf(object);
        if (elements == nullptr || !JS_ParseIndexName(name, &index) || index >= elements->denseCount) {
            SetBool(out, false);
            return;
        }
        RValue* element = &elements->denseValues[index];
        // The element becomes undefined in place and keeps its attributes; denseCount and the
        // positions of later elements do not change.
        const uint32_t flags = element->flags;
        RValue_FreeAndSetUndefined(element);
        element->flags = flags;
        SetBool(out, true);
        return;
    }
    // Looks the name up without adding it: a name with no id cannot have a slot, so the delete
    // counts as done.
    const int32_t id = Code_Variable_FindGlobal(name);
    RValue* slot = id < 0 ? nullptr : object->FindSlot(id);
    if (slot == nullptr || RValue_GetKind(slot) == RVK_UNSET) {
        SetBool(out, true);
        return;
    }
    if ((slot->flags & PROPERTY_CONFIGURABLE) == 0) {
        if (strict)
            Code_RaiseErrorText("Trying to delete a non-configurable variable in a strict mode script.");
        SetBool(out, false);
        return;
    }
    RValue_FreeAndSetUndefined(slot);
    // The slot itself stays in the object. Unset is what lookups treat as absent, while undefined
    // would still count as present in JS_HasProperty.
    slot->kind = RVK_UNSET;
    SetBool(out, true);
}

// Gives 1 when the value is stored or nothing needs changing, and for a rejection 0, or 2 with
// throwOnReject. The attributes wanted travel in value->flags.
int JS_DefaultDefine(QXObjectBase* object, const char* name, RValue* value, bool throwOnReject) {
    const int rejected = throwOnReject ? 2 : 0;
    Temporary current;
    Script_CallGetHook(object, &current.value, name);
    // A member that holds undefined is treated like a missing one, so its old attributes do not
    // restrict the new definition, but the object must be extensible.
    if (current.Kind() == RVK_UNSET || current.Kind() == RVK_UNDEFINED) {
        if (!object->IsExtensible()) return rejected;
        // The slot is obtained before StoreCopy pushes the owner, so if GetOrCreateByName throws,
        // the owner stack is still balanced.
        StoreCopy(object, object->GetOrCreateByName(name), value, value->flags);
        return 1;
    }
    if (RValue_GetKind(value) == RVK_UNSET) return 1;
    const uint32_t wanted = value->flags & PROPERTY_ALL;
    const uint32_t held = current.value.flags & PROPERTY_ALL;
    if (JS_SameValue(value, &current.value) && wanted == held) return 1;

    const bool configurable = (held & PROPERTY_CONFIGURABLE) != 0;
    // A locked member can be made neither configurable nor enumerable again, even when its value
    // stays the same.
    if (!configurable) {
        if ((wanted & PROPERTY_CONFIGURABLE) != 0) return rejected;
        if ((wanted & PROPERTY_ENUMERABLE) != 0 && (held & PROPERTY_ENUMERABLE) == 0) return rejected;
    }
    uint32_t flags = value->flags;
    const bool valuePair = JS_AccessorPairOf(value) != nullptr;
    const bool currentPair = JS_AccessorPairOf(&current.value) != nullptr;
    if (valuePair != currentPair) {
        if (!configurable) return rejected;
        const uint32_t shared = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE;
        // Changing between data and accessor keeps enumerable and configurable only where both old
        // and new have them. If the old member is configurable but not enumerable and the new
        // value asks for both, only configurable remains; the other bits come from the new value.
        flags = (flags & ~shared) | (flags & held & shared);
    } else if (valuePair) {
        Code_RaiseErrorText("these are both accessors i guess??");
        return rejected;
    } else if (!configurable && (held & PROPERTY_WRITABLE) == 0) {
        // A read-only, non-configurable member accepts neither a different value nor a return to
        // writable.
        if ((wanted & PROPERTY_WRITABLE) != 0 || !JS_SameValue(value, &current.value)) return rejected;
    }
    StoreCopy(object, object->GetOrCreateByName(name), value, flags);
    return 1;
}

void Script_CallGetHook(QXObjectBase* object, RValue* out, const char* name) {
    RValue_SetUnset(out);
    const ObjectGetHook hook = FirstHook(object, &QXObjectBase::getHook);
    if (hook != nullptr) hook(object, out, name);
}

// An accessor comes back as the pair itself, without calling its getter; JS_GetMethod does that
// step. An undefined value ends the walk, so it hides a member of the same name further up.
void Script_GetProperty(QXObjectBase* object, RValue* out, const char* name) {
    RValue_SetUnset(out);
    for (QXObjectBase* holder = object; holder != nullptr; holder = holder->prototype) {
        const ObjectGetHook hook = FirstHook(holder, &QXObjectBase::getHook);
        // No hook from this holder upward means none for the remaining prototypes either, so the
        // walk can end.
        if (hook == nullptr) return;
        hook(holder, out, name);
        if (RValue_GetKind(out) != RVK_UNSET) return;
    }
}

bool JS_HasProperty(QXObjectBase* object, const char* name) {
    Temporary found;
    Script_CallGetHook(object, &found.value, name);
    if (found.Kind() != RVK_UNSET) return true;
    if (object->prototype == nullptr) return false;
    Script_GetProperty(object->prototype, &found.value, name);
    return found.Kind() != RVK_UNSET;
}

int JS_GetMethod(QXObjectBase* object, RValue* out, const char* name) {
    Script_GetProperty(object, out, name);
    if (JS_AccessorPairOf(out) == nullptr) return JS_DONE;
    // JS_CallGetter resets its result before it reads the accessor, so the pair must not be passed
    // in the same variable as out.
    const RValue pair = *out;
    RValue_SetUndefined(out);
    // The getter runs with the object the lookup began at as self, even when the pair was found on
    // a prototype.
    return JS_CallGetter(object, out, &pair);
}

bool JS_CanPut(QXObjectBase* object, const char* name) {
    Temporary own;
    Script_CallGetHook(object, &own.value, name);
    if (QXObjectBase* pair = JS_AccessorPairOf(&own.value)) {
        // For an accessor the writable bit plays no part: a pair without a setter refuses the
        // store.
        const RValue* setter = pair->FindSlot(kSetterSlot);
        const uint32_t kind = setter == nullptr ? RVK_UNSET : RValue_GetKind(setter);
        return kind != RVK_UNSET && kind != RVK_UNDEFINED;
    }
    if (own.Kind() != RVK_UNSET && own.Kind() != RVK_UNDEFINED)
        return (own.value.flags & PROPERTY_WRITABLE) != 0;
    if (object->prototype == nullptr) return object->IsExtensible();
    Temporary inherited;
    Script_GetProperty(object->prototype, &inherited.value, name);
    if (inherited.Kind() == RVK_UNSET || JS_AccessorPairOf(&inherited.value) != nullptr)
        return object->IsExtensible();
    // A read-only data value on a prototype also blocks assignment on the objects that inherit it.
    return (inherited.value.flags & PROPERTY_WRITABLE) != 0;
}

int JS_PutValue(QXObjectBase* object, const RValue* value, const char* name, bool throwOnReject) {
    if (!JS_CanPut(object, name)) {
        if (!throwOnReject) return JS_DONE;
        Code_RaiseErrorText("NoMessage");
        return JS_FAILED;
    }
    Temporary own;
    Script_CallGetHook(object, &own.value, name);
    // A plain bitwise copy that only carries changed flags. It owns nothing and must not be
    // released; StoreCopy makes the real copy.
    RValue stored = *value;
    if (own.Kind() == RVK_UNSET || JS_AccessorPairOf(&own.value) != nullptr) {
        Temporary found;
        Script_GetProperty(object, &found.value, name);
        // A setter found on the chain takes the value instead of a slot, with object as self, and
        // its status is passed on.
        if (JS_AccessorPairOf(&found.value) != nullptr) return JS_CallSetter(object, value, &found.value);
        stored.flags = PROPERTY_ALL;
    } else {
        // Assigning to an existing data member keeps its attributes; only a new member gets all of
        // them.
        stored.flags = own.value.flags;
    }
    PutData(object, &stored, name, throwOnReject);
    return JS_DONE;
}

// For an array the answer is true even when there is no such element, with out undefined. Other
// objects are searched by the key's text in their own slots only, and a false answer leaves out
// untouched.
bool JS_GetElement(const RValue* objectValue, const RValue* key, RValue* out) {
    if (RValue_GetKind(objectValue) != RVK_OBJECT || objectValue->obj == nullptr) return false;
    QXObjectBase* object = objectValue->obj;
    if (HasClass(object, "Array")) {
        RValue_SetUndefined(out);
        QXObjectBase* elements = ElementsOf(object);
        const uint32_t kind = RValue_GetKind(key);
        const bool numeric = kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 ||
                             kind == RVK_REF || kind == RVK_BOOL;
        if (elements == nullptr || !numeric) return true;
        const double index = std::trunc(JS_NumberOf(key));
        // The range test is made on the double, before the cast: NaN fails it, as do values too
        // large for an int32_t. A key of 2.9 reads element 2, and -0.5 truncates to zero and reads
        // element 0.
        if (index >= 0 && index < elements->denseCount) {
            RValue_SetUnset(out);
            RValue_Copy(out, &elements->denseValues[static_cast<int32_t>(index)]);
        }
        return true;
    }
    Temporary text;
    if (JS_ToString(&text.value, key) != JS_DONE) return false;
    const int32_t id = Code_Variable_FindGlobal(RValue_StringOrEmpty(&text.value));
    const RValue* slot = id < 0 ? nullptr : object->FindSlot(id);
    if (slot == nullptr || RValue_GetKind(slot) == RVK_UNSET) return false;
    RValue_SetUnset(out);
    RValue_Copy(out, slot);
    return true;
}
