// The kind predicates, typeof, instanceof, is_instanceof and qxAsm.
#include "builtins/types/type_builtins.h"
#include "builtins/types/type_functions.h"

#include <cmath>
#include <cstring>

#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"
#include "script/calls/callable_args.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "script/vm/vm_hooks.h"

namespace typefn {

namespace {

constexpr const char* kScriptPrefix = "kvl_Script_";
// Tested only after the low 24 bits of an id have missed the built-in table; an id that still
// carries this bit then names nothing.
constexpr int32_t kIdKindBit = 1 << 24;

// Reads the first argument without looking at argc, so a body that uses it must be registered with
// at least one argument.
uint32_t KindOf(const RValue* args) {
    return RValue_GetKind(&args[0]);
}

// Null both for a value of another kind and for an object value whose pointer is null, so callers
// need a single test before they dereference.
QXObjectBase* ObjectOf(const RValue* value) {
    return RValue_GetKind(value) == RVK_OBJECT ? value->obj : nullptr;
}

void Predicate(RValue* result, bool truth) {
    RValue_ReplaceWithBool(result, truth);
}

// The argument read as a real with errors muted; false when it could not be read.
bool ReadRealQuietly(const RValue* args, double* x) {
    // The scope has to open before the read, because Failed reports on what was raised while it
    // was open. The output is written even after a failed read, so callers test the return value
    // first.
    const CodeErrorsMutedScope muted;
    *x = Arg_GetReal(args, 0);
    return !muted.Failed();
}

// The name of an instance's object, "" without the instance layer.
const char* InstanceObjectName(const QXObjectBase* instance) {
    const VMInstanceHooks& hooks = VM_InstanceHooks();
    if (hooks.objectIndexOf == nullptr || hooks.objectName == nullptr) return "";
    return hooks.objectName(hooks.objectIndexOf(instance));
}

// Both names pass through Script_StripPrefix, so a prefixed script name still matches a bare class
// name. A null name matches nothing, not even another null.
bool SameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(Script_StripPrefix(a), Script_StripPrefix(b)) == 0;
}

// The script a method runs: its record, or the script whose compiled function it calls.
const CScript* ScriptOfMethod(const CScriptRef* method) {
    // The method's own script record wins. Only without one is the compiled entry looked up, and a
    // method with neither yields null, which leaves is_instanceof false.
    if (method->script != nullptr) return method->script;
    if (method->nativeArrayEntry != nullptr)
        return Script_FindByCode(reinterpret_cast<const void*>(method->nativeArrayEntry));
    return nullptr;
}

// The name that is_instanceof looks for, or null when the constructor names nothing.
const char* ConstructorName(const RValue* args) {
    // An object argument has to be a method value; any other object names nothing. Everything that
    // is not an object is read as a numeric function id.
    if (RValue_GetKind(&args[1]) == RVK_OBJECT) {
        const QXObjectBase* object = args[1].obj;
        if (object == nullptr || object->objectKind != OBJECT_KIND_METHOD) return nullptr;
        const CScript* script = ScriptOfMethod(static_cast<const CScriptRef*>(object));
        return script != nullptr ? script->name : nullptr;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    if (id == -1) return nullptr;
    // The mask drops the kind bit, so 0x1000005 and 5 both select built-in 5 when the table has
    // more than five records. This runs before the script lookups, so a low index that fits the
    // built-in table is never taken for a code index.
    if ((id & 0xFFFFFF) < g_BuiltinFunctions.count) return g_BuiltinFunctions.records[id & 0xFFFFFF].name;
    if (id & kIdKindBit) return nullptr;
    // Ids below the base are code indices, ids from the base up are script indices. With the base
    // of 100000 that the method header gives, 100007 selects script 7.
    const CScript* script = id < FUNCTION_ID_SCRIPT_BASE ? Script_FindByCodeIndex(id)
                                                         : Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE);
    return script != nullptr ? script->name : nullptr;
}

} // namespace

void IsBool(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, KindOf(args) == RVK_BOOL);
}
void IsReal(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Only the floating-point kind passes; an int32 or int64 value answers false here although
    // is_numeric accepts it.
    Predicate(result, KindOf(args) == RVK_NUMBER);
}
void IsString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, KindOf(args) == RVK_STRING);
}
void IsArray(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, KindOf(args) == RVK_ARRAY);
}
void IsUndefined(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, KindOf(args) == RVK_UNDEFINED);
}
void IsInt32(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, KindOf(args) == RVK_INT32);
}
void IsInt64(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, KindOf(args) == RVK_INT64);
}
void IsPtr(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, KindOf(args) == RVK_PTR);
}
void IsNumeric(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const uint32_t kind = KindOf(args);
    // Wider than is_real: booleans and references count as numeric too. The test looks at the kind
    // alone, so a string of digits answers false.
    Predicate(result, kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL ||
                          kind == RVK_REF);
}
void IsStruct(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const QXObjectBase* object = ObjectOf(&args[0]);
    // Everything held as an object except an instance counts, so methods, weak references and
    // accessor pairs answer true as well as plain structs.
    Predicate(result, object != nullptr && object->objectKind != OBJECT_KIND_INSTANCE);
}
void IsCallable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Predicate(result, RValue_IsCallable(&args[0]));
}
void IsMethod(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const QXObjectBase* object = ObjectOf(&args[0]);
    Predicate(result, object != nullptr && object->objectKind == OBJECT_KIND_METHOD);
}
void IsNan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    double x = 0;
    // The read comes first and short-circuits, so an argument that cannot be read as a real
    // answers false without raising an error.
    Predicate(result, ReadRealQuietly(args, &x) && std::isnan(x));
}
void IsInfinity(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    double x = 0;
    Predicate(result, ReadRealQuietly(args, &x) && std::isinf(x));
}

void TypeOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (KindOf(args) == RVK_UNSET) {
        Code_RaiseErrorText("typeof : argument is unset");
        return;
    }
    RValue_SetString(result, RValue_KindName(&args[0]));
}

void InstanceOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 1) {
        Code_RaiseErrorText("too many arguments to instanceof");
        return;
    }
    const QXObjectBase* object = ObjectOf(&args[0]);
    // A value that is not an object leaves result exactly as the caller passed it in; no text is
    // written.
    if (object == nullptr) return;
    const char* name = nullptr;
    switch (object->objectKind) {
    case OBJECT_KIND_INSTANCE:
        name = "instance";
        break;
    case OBJECT_KIND_ACCESSOR_PAIR:
        name = "accessor";
        break;
    case OBJECT_KIND_METHOD:
        name = "function";
        break;
    case OBJECT_KIND_WEAKREF:
        name = "weakref";
        break;
    case OBJECT_KIND_STRUCT: {
        // With a prototype present only its class name is used, even when that name is null. The
        // object's own class name counts only when there is no prototype.
        name = object->prototype != nullptr ? object->prototype->className : object->className;
        if (name == nullptr) {
            // The global object is recognised only here, so it answers "global" just when no class
            // name was found for it.
            name = object == GC_GetGlobalObject() ? "global" : "<unknown>";
            break;
        }
        // The prefix has to go before the next comparison, which looks at the start of the name:
        // "kvl_Script____struct___7" becomes "___struct___7" and is then reported as "struct".
        // Advancing the pointer is enough, since the rest of the name stays NUL-terminated.
        if (std::strncmp(name, kScriptPrefix, std::strlen(kScriptPrefix)) == 0)
            name += std::strlen(kScriptPrefix);
        if (std::strncmp(name, "___struct___", 12) == 0) name = "struct";
        break;
    }
    default:
        return;
    }
    RValue_SetString(result, name);
}

void IsInstanceOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // False is stored up front so that the early return below, for a nameless constructor or a
    // value that is not an object, already has its answer.
    RValue_ReplaceWithBool(result, false);
    const char* name = ConstructorName(args);
    const QXObjectBase* object = ObjectOf(&args[0]);
    if (name == nullptr || object == nullptr) return;
    bool match = false;
    switch (object->objectKind) {
    case OBJECT_KIND_STRUCT:
        // The walk starts at the prototype, so the object's own class name is never compared. It
        // climbs towards the root and stops at the first match, which makes a struct an instance
        // of its parent constructors as well.
        for (const QXObjectBase* p = object->prototype; p != nullptr && !match; p = p->prototype)
            match = SameName(p->className, name);
        break;
    case OBJECT_KIND_INSTANCE:
        // Without the instance hooks the object name is empty, so an ordinary constructor name
        // does not match.
        match = SameName(InstanceObjectName(object), name);
        break;
    case OBJECT_KIND_ACCESSOR_PAIR:
        // The built-in kinds compare the whole name, without stripping a prefix, against the same
        // words that instanceof returns for them.
        match = std::strcmp(name, "accessor") == 0;
        break;
    case OBJECT_KIND_METHOD:
        match = std::strcmp(name, "function") == 0;
        break;
    case OBJECT_KIND_WEAKREF:
        match = std::strcmp(name, "weakref") == 0;
        break;
    default:
        break;
    }
    RValue_ReplaceWithBool(result, match);
}

// Reads its argument as text and does nothing else.
void QxAsm(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetString(args, 0);
}

} // namespace typefn
