/*
 * Builds the basic script objects (plain structs, function objects, argument lists and errors) and
 * prints a struct as text. They draw on two shared prototypes held in file-level state, which
 * EnsurePrototypes makes on first need, links together and keeps in the collector's root
 * container; when a new container arrives, the pair is forgotten and built anew. The order inside
 * that first build matters, since the Object prototype carries a function that itself needs the
 * Function prototype. Links written directly into an object are followed by a write barrier,
 * through SetPrototype and StoreObjectAt.
 */
#include "runtime/semantics/js_object.h"

#include <new>
#include <vector>

#include "base/containers/hash.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/script_property.h"
#include "runtime/semantics/value_text.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/script_call.h"

namespace {

QXObjectBase* s_objectPrototype = nullptr;
QXObjectBase* s_functionPrototype = nullptr;
// Tracks rooting apart from existence, because the pair can be built before a root container is
// there.
bool s_rooted = false;

RValue ObjectValue(QXObjectBase* object, uint32_t flags) {
    RValue value;
    value.obj = object;
    value.flags = flags;
    value.kind = RVK_OBJECT;
    return value;
}

void SetPrototype(QXObjectBase* object, QXObjectBase* prototype) {
    object->prototype = prototype;
    // Comes after the link is stored; prototype may be null, as it is while the shared pair is
    // being built.
    GC_WriteBarrier(object, prototype);
}

// Stores an object into a slot of holder by id (flags 0), with the write barrier.
void StoreObjectAt(QXObjectBase* holder, int32_t id, QXObjectBase* object) {
    RValue* slot = holder->GetOrCreateSlotById(id);
    // An id already in use still owns its old value, which is released before the plain overwrite
    // below.
    if (RValue_NeedsRelease(slot->kind)) RValue_Free(slot);
    *slot = ObjectValue(object, 0);
    GC_WriteBarrier(holder, object);
}

QXObjectBase* NewPlainStruct(const char* className, QXObjectBase* prototype) {
    QXObjectBase* object = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    object->className = className;
    object->flags |= OBJECT_EXTENSIBLE;
    JS_InstallDefaultHooks(object);
    SetPrototype(object, prototype);
    return object;
}

void ConstructPlainStruct(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // JS_NewObject overwrites without releasing, so what result held goes first.
    if (RValue_NeedsRelease(result->kind)) RValue_Free(result);
    JS_NewObject(result);
}

QXObjectBase* BuildObjectPrototype() {
    QXObjectBase* prototype = NewPlainStruct("Object", nullptr);
    // On the first build this asks for the Function prototype while s_objectPrototype is still
    // null. Were s_functionPrototype not set by then, EnsurePrototypes would be entered again and
    // never finish.
    CScriptRef* toString = Script_NewFunctionObject(JS_StructToString, 0, false);
    prototype->AddObject("toString", toString, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    return prototype;
}

// A new root container starts a new world: the pair of the old one is collected with it.
void ForgetPrototypes() {
    s_objectPrototype = nullptr;
    s_functionPrototype = nullptr;
    s_rooted = false;
}

// Builds the shared pair on first use, and keeps it in the root container once there is one.
void EnsurePrototypes() {
    if (s_objectPrototype == nullptr) {
        GC_AddRootContainerListener(ForgetPrototypes);
        // The Function prototype comes first: the Object prototype's toString is a function.
        s_functionPrototype = NewPlainStruct("Function", nullptr);
        s_objectPrototype = BuildObjectPrototype();
        // Linked only now: the Function prototype was made with a null prototype because the
        // Object prototype did not exist yet.
        SetPrototype(s_functionPrototype, s_objectPrototype);
        s_rooted = false;
    }
    if (!s_rooted && GC_GetRootContainer() != nullptr) {
        // The pair is cached only while kept: a refusal forgets it (the collector takes it) and fails
        // this use; the next one builds it again.
        if (!GC_AddToRootContainer(s_objectPrototype) || !GC_AddToRootContainer(s_functionPrototype)) {
            // Only the Object prototype can have been added at this point, since a successful
            // second add would not come here.
            GC_RemoveFromRootContainer(s_objectPrototype);
            ForgetPrototypes();
            throw std::bad_alloc();
        }
        s_rooted = true;
    }
}

QXObjectBase* FunctionPrototype() {
    if (s_functionPrototype == nullptr) EnsurePrototypes();
    return s_functionPrototype;
}

void AppendMember(size_t* cursor, char** buffer, size_t* capacity, QXObjectBase* self, const RValue* value) {
    if (RValue_GetKind(value) == RVK_UNDEFINED) {
        TextForm_Append(cursor, buffer, capacity, "undefined");
        return;
    }
    RValue got;
    got.ptr = nullptr;
    got.flags = 0;
    got.kind = RVK_UNDEFINED;
    // Both accessor forms are asked for their current value on behalf of self, and that value is
    // printed; anything else prints as stored.
    if (JS_AccessorPairOf(value) != nullptr) {
        JS_CallGetter(self, &got, value);
    } else if (QXObjectBase* accessor = PropertyAccessor_Of(value)) {
        PropertyAccessor_Get(accessor, self, &got, 0, nullptr);
    } else {
        RValue_ToString(cursor, buffer, capacity, value);
        return;
    }
    RValue_ToString(cursor, buffer, capacity, &got);
    if (RValue_NeedsRelease(got.kind)) RValue_Free(&got);
}

} // namespace

void JS_InstallDefaultHooks(QXObjectBase* object) {
    object->getHook = JS_DefaultGet;
    object->deleteHook = JS_DefaultDelete;
    object->defineHook = JS_DefaultDefine;
}

QXObjectBase* JS_GetFunctionPrototype() {
    return FunctionPrototype();
}

void JS_NewObject(RValue* out) {
    EnsurePrototypes();
    *out = ObjectValue(NewPlainStruct("Object", s_objectPrototype), 0);
}

QXObjectBase* Script_GetObjectPrototype() {
    EnsurePrototypes();
    // Each call gives a newly built object, apart from the shared prototype that JS_NewObject
    // links to. EnsurePrototypes runs first so that the new toString function finds its own
    // prototype.
    return BuildObjectPrototype();
}

CScriptRef* Script_NewFunctionObject(NativeEntry entry, int32_t length, bool constructor) {
    auto* function = new CScriptRef();
    function->className = "Function";
    function->flags |= OBJECT_EXTENSIBLE;
    JS_InstallDefaultHooks(function);
    SetPrototype(function, FunctionPrototype());
    function->nativeEntry = entry;
    function->instanceTest = JS_DefaultInstanceTest;
    if (constructor) {
        function->constructEntry = ConstructPlainStruct;
        function->flags |= OBJECT_CONSTRUCTOR;
    }
    // Flags 0 leave length neither configurable nor writable.
    function->AddInt("length", length, 0);
    return function;
}

// Answers 1 when the function's prototype object lies on the value's chain, 0 when it does not or
// the value holds no object, and 2 when the function has no prototype object to look for. The walk
// starts at the value's prototype, so the value itself is not compared.
int32_t JS_DefaultInstanceTest(CScriptRef* function, const RValue* value) {
    if (RValue_GetKind(value) != RVK_OBJECT || value->obj == nullptr) return 0;
    const RValue* prototype = function->FindSlot(kPrototypeSlot);
    if (prototype == nullptr || RValue_GetKind(prototype) != RVK_OBJECT || prototype->obj == nullptr)
        return 2;
    for (const QXObjectBase* link = value->obj->prototype; link != nullptr; link = link->prototype)
        if (link == prototype->obj) return 1;
    return 0;
}

void JS_BuildArguments(RValue* out, CScriptRef* function, int32_t count, const RValue* values,
                       bool omitCallee) {
    if (count < 0) count = 0;
    JS_NewObject(out);
    QXObjectBase* arguments = out->obj;
    arguments->className = "Arguments";
    // Replaces just the get hook; deletion and definition keep the defaults that JS_NewObject
    // installed.
    arguments->getHook = JS_ArgumentsGet;
    GCOwnerScope owner(arguments);
    arguments->AddInt("length", count, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);

    const int32_t declared = function != nullptr ? Script_FunctionLength(function) : 0;
    // A function declaring 3 parameters and called with 1 value gets 3 elements, the last two
    // undefined, while the length property above stays 1.
    const int32_t size = declared > count ? declared : count;
    QXObjectBase* elements = GC_AllocObject(size, RVK_UNSET, OBJECT_KIND_ARRAY, true);
    // Keeps the new array as an owner while values are copied in; this push and the pop below must
    // stay paired.
    GC_PushOwner(elements);
    // Fewer than size when the elements' block could not be had.
    for (int32_t i = 0; i < elements->denseCount; ++i) {
        RValue* element = &elements->denseValues[i];
        if (i < count) {
            RValue_Copy(element, &values[i]);
            element->flags = PROPERTY_ALL;
        } else {
            element->kind = RVK_UNDEFINED;
        }
    }
    GC_PopOwner();
    StoreObjectAt(arguments, kElementsSlot, elements);

    if (!omitCallee && function != nullptr) {
        RValue callee = ObjectValue(function, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
        const ObjectDefineHook define =
            arguments->defineHook != nullptr ? arguments->defineHook : JS_DefaultDefine;
        define(arguments, "callee", &callee, false);
    }
}

void JS_StructToString(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    size_t cursor = 0;
    size_t capacity = 0;
    char* buffer = nullptr;
    TextForm_Append(&cursor, &buffer, &capacity, "{ ");
    if (self != nullptr && self->slotMap != nullptr) {
        // Getters and toString methods run while printing may add members: walk a snapshot of ids.
        std::vector<int32_t> ids;
        self->slotMap->ForEach([&ids](ObjectSlotMap::Element& entry) { ids.push_back(entry.key); });
        TextFormScope scope(self);
        if (scope.Refused()) {
            // Memory refused the recursion guard: the text is dropped and no member printed.
            TextForm_Drop(&cursor, &buffer, &capacity);
            ids.clear();
        }
        bool first = true;
        for (const int32_t id : ids) {
            // Looked up afresh for each id, since a getter run for an earlier member may have
            // removed this one.
            const RValue* slot = self->FindSlot(id);
            if (slot == nullptr || RValue_GetKind(slot) == RVK_UNSET) continue;
            if (!first) TextForm_Append(&cursor, &buffer, &capacity, ", ");
            // Cleared only for a member that is printed, so skipped slots leave no stray comma.
            first = false;
            const char* name = Code_Variable_GetName(id);
            TextForm_Append(&cursor, &buffer, &capacity, name != nullptr ? name : "");
            TextForm_Append(&cursor, &buffer, &capacity, " : ");
            // Works on a copy of the bits, because a getter may change the slot map while the
            // member prints. The copy takes no share of the payload, so it is not released.
            const RValue value = *slot;
            AppendMember(&cursor, &buffer, &capacity, self, &value);
        }
    }
    TextForm_Append(&cursor, &buffer, &capacity, " }");
    // The buffer is this function's own and is freed once the result is set. A struct without
    // members gives "{  }", the two fixed pieces joined.
    RValue_SetString(result, buffer != nullptr ? buffer : "");
    MemoryManager_Free(buffer);
}

void JS_NewError(const char* name, QXObjectBase* prototype, RValue* out, int32_t count,
                 const RValue* values) {
    RValue message;
    message.ptr = nullptr;
    message.flags = 0;
    message.kind = RVK_UNDEFINED;
    // The count is tested first, so values is not read when there are none. A conversion that does
    // not finish gives an empty message.
    if (count <= 0 || JS_ToString(&message, &values[0]) != JS_DONE) RValue_SetString(&message, "");

    JS_NewObject(out);
    QXObjectBase* error = out->obj;
    error->className = "Error";
    // Swaps the shared Object prototype from JS_NewObject for the caller's own.
    SetPrototype(error, prototype);
    error->AddRValue("message", &message, 0);
    if (RValue_NeedsRelease(message.kind)) RValue_Free(&message);
    error->AddString("name", name != nullptr ? name : "", 0);
    RValue empty;
    empty.flags = 0;
    empty.kind = RVK_UNDEFINED;
    RValue_SetConstString(&empty, Code_GetEmptyString());
    empty.kind = RVK_STRING;
    error->AddRValue("callstack", &empty, 0);
    RValue_Free(&empty);

    RValue holder;
    // A fresh struct in the error's prototype slot names the error as its constructor, so the two
    // refer to each other. This slot is separate from the prototype link set above.
    JS_NewObject(&holder);
    holder.obj->AddObject("constructor", error, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    StoreObjectAt(error, kPrototypeSlot, holder.obj);
}
