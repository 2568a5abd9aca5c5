/*
 * Implements the operations that compiled scripts reach through specially named built-ins:
 * creating objects and arrays, constructing, type tests, exceptions and access to self, other and
 * global. Arguments are read through a helper that yields an unset value for a missing one, so
 * handlers can tell a missing argument from undefined. Construction resolves a method object
 * first, making one from a function id if needed, then links the prototype and runs the body. Try
 * blocks keep a linked list of records on the current frame, pushed and popped in matching pairs.
 * Registration at the end ties each handler to its script name.
 */
#include "script/builtins/internal_functions.h"

#include <cstdio>
#include <cstring>

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/held_value.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/calls/target_resolver.h"
#include "script/extensions/function_lookup.h"
#include "script/code/code.h"
#include "script/vm/compiled_calls.h"
#include "script/vm/js_exception.h"
#include "script/code/script_table.h"
#include "script/vm/vm_frame.h"

namespace {

const RValue kUnset = {{0}, 0, RVK_UNSET};

const RValue* Arg(int32_t argc, const RValue* args, int32_t index) {
    return index < argc ? &args[index] : &kUnset;
}

// Releases the old value before storing the object. A null object still gives the object kind,
// which NullObject relies on.
void SetObject(RValue* result, QXObjectBase* object) {
    RValue_FreeAndSetUndefined(result);
    result->obj = object;
    result->kind = RVK_OBJECT;
}

// These kinds can carry a function id, and they convert to a number without running script code.
bool IsFunctionIndexKind(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL;
}

// Answers null for a value that is not a method object, so callers use one null test before
// touching CScriptRef fields.
CScriptRef* MethodOf(const RValue* value) {
    if (RValue_GetKind(value) != RVK_OBJECT || !Script_IsMethodObject(value->obj)) return nullptr;
    return static_cast<CScriptRef*>(value->obj);
}

// A script without a name is treated as having an empty one, so the prefix is never stripped from
// a null pointer.
const char* ScriptName(const CScript* script) {
    return Script_StripPrefix(script->name != nullptr ? script->name : "");
}

// Whether a function id names a registered built-in or an existing script.
bool FunctionIdExists(int32_t id) {
    if (id < 0) return false;
    // Ids below the base index the built-in table directly; the base plus 3 means script 3. The
    // table's count bounds the first range.
    if (id < FUNCTION_ID_SCRIPT_BASE) return id < g_BuiltinFunctions.count;
    return Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE) != nullptr;
}

// out := an unbound method for a function id: the built-in "method" makes it when it is
// registered; otherwise a built-in gets a method over its entry and a compiled script the method of
// its compiled function. False when neither applies.
bool MakeMethod(QXObjectBase* self, QXObjectBase* other, int32_t id, RValue* out) {
    int32_t methodId = -1;
    BuiltinFunctionPtr method = nullptr;
    // The registered built-in is looked up by name on each call, so the fallback below serves only
    // when that lookup fails.
    if (Function_Find("method", &methodId) && Function_GetById(methodId, nullptr, &method, nullptr)) {
        RValue methodArgs[2];
        // The undefined first argument leaves the method without a bound self; the second carries
        // the function id as a number.
        methodArgs[0] = {{0}, 0, RVK_UNDEFINED};
        methodArgs[1].val = id;
        methodArgs[1].flags = 0;
        methodArgs[1].kind = RVK_NUMBER;
        method(out, self, other, 2, methodArgs);
        return MethodOf(out) != nullptr;
    }
    RValue_FreeAndSetUndefined(out);
    if (id >= 0 && id < g_BuiltinFunctions.count) {
        VM_CreateScriptRef(out);
        auto* made = static_cast<CScriptRef*>(out->obj);
        // The native entry and the table index are both recorded, so the method can be called and
        // still be traced to its built-in.
        made->nativeEntry = g_BuiltinFunctions.records[id].function;
        made->builtinIndex = id;
        return true;
    }
    const CScript* script = Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE);
    // A script with no compiled function has nothing to wrap, so the caller gets false and reports
    // the id.
    if (script == nullptr || script->compiledEntry == nullptr || script->compiledEntry->script == nullptr)
        return false;
    VM_MakeMethod(out, reinterpret_cast<const void*>(script->compiledEntry->script), nullptr);
    return MethodOf(out) != nullptr;
}

// The function object of script n: the global object's variable of the script's name, made and
// stored there (flags 0) when that variable does not exist yet. Null after raising when the variable
// holds no method or none can be made.
CScriptRef* ScriptConstructor(QXObjectBase* self, QXObjectBase* other, int32_t n, const CScript* script) {
    QXObjectBase* global = GC_GetGlobalObject();
    // A slot that was just created reads as unset, which is how the test below tells it from a
    // variable that already has a value.
    RValue* slot = global != nullptr ? global->GetOrCreateByName(ScriptName(script)) : nullptr;
    // An existing variable of the script's name is the constructor, whatever it holds.
    if (slot != nullptr && RValue_GetKind(slot) != RVK_UNSET) {
        CScriptRef* existing = MethodOf(slot);
        if (existing == nullptr) Code_RaiseError("Trying to construct something that isn't a function");
        return existing;
    }
    RValue made = {{0}, 0, RVK_UNDEFINED};
    if (!MakeMethod(self, other, FUNCTION_ID_SCRIPT_BASE + n, &made)) {
        RValue_FreeAndSetUndefined(&made);
        Code_RaiseError("attempting to call invalid function with script index %d",
                        FUNCTION_ID_SCRIPT_BASE + n);
        return nullptr;
    }
    if (slot != nullptr) {
        // The global object owns the slot, so it is made the current owner while the copy stores
        // into it.
        GC_PushOwner(global);
        RValue_Copy(slot, &made);
        GC_PopOwner();
        slot->flags = 0;
    }
    // Taken from the local value, so the answer does not depend on there being a global object to
    // store it in.
    return MethodOf(&made);
}

// Makes the object first, then finds the constructor from a method value or a script's function
// id, links the object to it and runs the body with the object as self. The result already holds
// the new object when a check fails, so an error leaves it there, possibly only partly linked.
void NewKVLObject(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    RValue_FreeAndSetUndefined(result);
    JS_NewObject(result);
    QXObjectBase* made = result->obj;
    const RValue* first = Arg(argc, args, 0);
    const uint32_t kind = RValue_GetKind(first);
    if (kind == RVK_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    CScriptRef* constructor = MethodOf(first);
    const CScript* script = nullptr;
    // Only ids from the script range are accepted here. The base plus 3 gives n = 3; an id of a
    // built-in leaves the constructor null and raises below.
    if (kind != RVK_OBJECT && IsFunctionIndexKind(kind) && JS_NumberOf(first) >= FUNCTION_ID_SCRIPT_BASE) {
        // hazards: no-script: a function index (a number kind, not an object) converts without script code.
        const int32_t n = RValue_ToInt32(first) - FUNCTION_ID_SCRIPT_BASE;
        script = Script_GetByIndex(n);
        if (script != nullptr) {
            constructor = ScriptConstructor(self, other, n, script);
            // ScriptConstructor has already raised, so a second error is not reported here.
            if (constructor == nullptr) return;
        }
    }
    if (constructor == nullptr) {
        Code_RaiseError("Trying to construct something that isn't a function");
        return;
    }
    // A constructor passed as a method value brings its own script, which may be null; the class
    // name is then left alone.
    if (script == nullptr) script = constructor->script;
    // The prototype must be in place before the body runs, so that the body can already reach the
    // static members through self.
    made->prototype = constructor->staticStruct;
    GC_WriteBarrier(made, made->prototype);
    // The method is rebound to the object under construction, replacing the self of an earlier
    // construction. The barrier tells the collector about the new reference.
    constructor->boundSelf.obj = made;
    constructor->boundSelf.flags = 0;
    constructor->boundSelf.kind = RVK_OBJECT;
    GC_WriteBarrier(constructor, made);
    if (script != nullptr) {
        made->className = ScriptName(script);
        if (made->prototype != nullptr) made->prototype->className = ScriptName(script);
    }
    // Tested after linking, so a plain function raises here without its body having run.
    if ((constructor->flags & OBJECT_CONSTRUCTOR) == 0) {
        Code_RaiseError("target function for 'new' must be a constructor");
        return;
    }
    // Whatever the body returns is dropped: the value of the expression is the object already in
    // the result.
    RValue ignored = {{0}, 0, RVK_UNDEFINED};
    // The first argument is the constructor itself, so the body gets the rest: 3 passed arguments
    // become 2.
    Script_CallFunctionObject(made, other, &ignored, constructor, argc > 1 ? argc - 1 : 0,
                              argc > 1 ? args + 1 : nullptr);
    RValue_FreeAndSetUndefined(&ignored);
}

// Copies the arguments into a new array, element 0 from the first argument. No arguments give an
// empty array with no item storage allocated here.
void NewKVLArray(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RefDynamicArrayOfRValue* array = RefArray_New();
    if (argc > 0) {
        array->items = static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(argc), __FILE__, __LINE__, true));
        // The out-of-memory report has been made; the array stays empty.
        if (array->items == nullptr) argc = 0;
        // Set after the allocation check, so the length never exceeds the storage that was
        // obtained.
        array->length = argc;
        // Arrays stored as elements keep no owner, so the first write through any self copies them.
        QXObjectBase* self = g_pCurrentSelf;
        const ArrayOwnerToken token = g_ArrayOwnerToken;
        g_pCurrentSelf = nullptr;
        g_ArrayOwnerToken.set = false;
        // The new array is the current owner while its items are filled, so references copied in
        // are attributed to it.
        GC_PushOwner(array);
        for (int32_t i = argc - 1; i >= 0; --i) {
            // The slot gets a valid kind before RValue_Copy writes over it.
            array->items[i].kind = RVK_UNDEFINED;
            RValue_Copy(&array->items[i], &args[i]);
        }
        GC_PopOwner();
        g_pCurrentSelf = self;
        g_ArrayOwnerToken = token;
    }
    // The old result is let go only after the elements have been copied.
    RValue_FreeAndSetUndefined(result);
    result->arr = array;
    result->kind = RVK_ARRAY;
}

void This(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    SetObject(result, self);
}

void Global(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetObject(result, GC_GetGlobalObject());
}

void Other(RValue* result, QXObjectBase*, QXObjectBase* other, int32_t, RValue*) {
    SetObject(result, other);
}

void Null(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_FreeAndSetUndefined(result);
    result->kind = RVK_NULL;
}

// Yields a value of object kind with a null pointer, unlike Null, which has a kind of its own.
void NullObject(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetObject(result, nullptr);
}

// Reduces an instance or object number to a single target; if the lookup finds none and gives
// null, the result is a null object.
void GetInstance(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    SetObject(result, Script_FirstTarget(self, other, RValue_ToInt32(Arg(argc, args, 0))));
}

// Pushes a handler record on the current frame's list, so the innermost try block comes first. It
// keeps what is needed to resume at the catch or finally position: self, other, stack position,
// depth and locals. Without a running frame it does nothing.
void TryHook(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    VMExecContext* context = g_pCurrentExecContext;
    if (context == nullptr || context->frame == nullptr) return;
    VM_CheckFrame(context->frame);
    auto* record =
        static_cast<VMTryRecord*>(MemoryManager_Alloc(sizeof(VMTryRecord), __FILE__, __LINE__, true));
    if (record == nullptr) return; // the out-of-memory report has been made; no handler is set
    record->next = context->frame->tryRecords;
    record->self = self;
    record->other = other;
    // Where the stack stands once this call is over: the byte-code call records it.
    record->stackPosition = context->callTop;
    // hazards: no-script: the positions are numbers that the compiled code passes.
    record->catchPosition = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
    // hazards: no-script: as above.
    record->finallyPosition = argc > 1 ? RValue_ToInt32(&args[1]) : -1;
    record->savedDepth = context->depth;
    record->savedLocals = context->locals;
    // Linked last, once every field is filled in.
    context->frame->tryRecords = record;
}

// Pops the innermost record and brings back the self and other that held when it was pushed. With
// no record left it does nothing.
void TryUnhook(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    VMExecContext* context = g_pCurrentExecContext;
    if (context == nullptr || context->frame == nullptr || context->frame->tryRecords == nullptr) return;
    VM_CheckFrame(context->frame);
    VMTryRecord* record = context->frame->tryRecords;
    context->frame->tryRecords = record->next;
    context->self = record->self;
    context->other = record->other;
    // The global copy of self is restored together with the context's, so the two agree after the
    // block.
    g_pCurrentSelf = record->self;
    MemoryManager_Free(record);
}

void Throw(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const RValue* value = Arg(argc, args, 0);
    // A missing argument is thrown as undefined, so the internal unset kind does not become an
    // exception value.
    if (RValue_GetKind(value) == RVK_UNSET) {
        const RValue undefined = {{0}, 0, RVK_UNDEFINED};
        JS_ThrowValue(&undefined);
        return;
    }
    JS_ThrowValue(value);
}

void FinishCatch(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    JS_EndException();
}

// Runs at the end of a finally block. With no exception in flight, execution simply goes on;
// otherwise the exception is raised again and also copied into the result.
void FinishFinally(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (!g_JSThrowing) return;
    JS_Rethrow();
    RValue_FreeAndSetUndefined(result);
    RValue_Copy(result, &g_JSCurrentException);
}

// The text is held while the console writes it: a refusal of the console's memory raises and releases it.
void Print(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    HeldValue text;
    // A failed conversion prints nothing.
    if (JS_ToString(&text.value, Arg(argc, args, 0)) != JS_DONE) return;
    DebugConsole().Output("%s", RValue_StringOrEmpty(&text.value));
}

// Always raises, unless a script exception is already unwinding: a struct that gives no text of its
// own (its toString and valueOf answer objects) shows its members instead.
void Fail(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue text = {{0}, 0, RVK_UNDEFINED};
    const int status = JS_ToString(&text, Arg(argc, args, 0));
    // The exception already under way takes precedence, so no second error is raised over it.
    if (status == JS_PENDING) return;
    if (status != JS_DONE) {
        const RValue* value = Arg(argc, args, 0);
        if (RValue_GetKind(value) == RVK_OBJECT && value->obj != nullptr)
            JS_StructToString(&text, value->obj, value->obj, 0, nullptr);
    }
    char message[1024];
    // Text longer than 1023 characters is cut to fit. The local copy lets the script value be
    // released before the raise, so nothing is left to clean up afterwards.
    std::snprintf(message, sizeof message, "%s", RValue_StringOrEmpty(&text));
    RValue_FreeAndSetUndefined(&text);
    Code_RaiseErrorText(message);
}

void TypeOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // The type name is fetched before the result is released. A missing argument is named by its
    // unset kind.
    const char* name = JS_TypeName(Arg(argc, args, 0));
    RValue_FreeAndSetUndefined(result);
    RValue_SetConstString(result, name);
}

// Constructs through the method's own construct entry, unlike NewKVLObject, which builds the
// object itself and takes script ids. Each check has its own message, from a missing argument down
// to a method without that entry.
void New(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const RValue* function = Arg(argc, args, 0);
    const uint32_t kind = RValue_GetKind(function);
    if (kind == RVK_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (kind != RVK_OBJECT) {
        Code_RaiseError("Trying to construct something which isn't an object");
        return;
    }
    CScriptRef* method = MethodOf(function);
    if (method == nullptr) {
        Code_RaiseError("Trying to construct something that isn't a function");
        return;
    }
    if (method->constructEntry == nullptr) {
        Code_RaiseError("Trying to construct something that does not have a constructor");
        return;
    }
    GCOwnerScope owner(method);
    // A missing argument has returned above, so argc is at least 1 here and the count passed on
    // cannot be negative.
    method->constructEntry(result, method, self, argc - 1, argc > 1 ? args + 1 : nullptr);
}

// Releases the argument slot in place and answers undefined.
void Delete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc > 0) RValue_FreeAndSetUndefined(&args[0]);
    RValue_FreeAndSetUndefined(result);
}

// Installs a handler for uncaught exceptions and answers the previous one. A function id is first
// turned into a method; undefined is let through as it is, and other values must be callable.
void UnhandledHandler(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    const RValue* handler = Arg(argc, args, 0);
    const uint32_t kind = RValue_GetKind(handler);
    RValue made = {{0}, 0, RVK_UNDEFINED};
    if (IsFunctionIndexKind(kind)) {
        const int32_t id = RValue_ToInt32(handler);
        if (!FunctionIdExists(id) || !MakeMethod(self, other, id, &made)) {
            RValue_FreeAndSetUndefined(&made);
            Code_RaiseError("attempting to call invalid function with script index %d", id);
            return;
        }
        // From here the handler points at the local value, which must stay alive until the install
        // call has returned.
        handler = &made;
    } else if (kind != RVK_UNDEFINED && !JS_IsCallable(handler)) {
        Code_RaiseError("argument needs to be callable");
        return;
    }
    RValue previous;
    const bool installed = JS_SetUnhandledExceptionHandler(handler, &previous);
    RValue_FreeAndSetUndefined(&made);
    RValue_FreeAndSetUndefined(result);
    // Refused, the old handler stays installed and the call answers undefined.
    if (installed) *result = previous;
}

// The function comes first and the value second, the reverse of the written order. The test itself
// is left to the function's own instanceTest.
void InstanceOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const RValue* function = Arg(argc, args, 0);
    const RValue* value = Arg(argc, args, 1);
    if (RValue_GetKind(value) == RVK_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (RValue_GetKind(function) == RVK_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    RValue_FreeAndSetUndefined(result);
    // False is stored before the remaining checks, so an error below leaves false as the answer.
    result->val = 0;
    result->kind = RVK_BOOL;
    if (RValue_GetKind(function) != RVK_OBJECT) {
        Code_RaiseError("Trying to look for instances of something which isn't an object");
        return;
    }
    // A null object on the right answers false without an error.
    if (function->obj == nullptr) return;
    CScriptRef* method = MethodOf(function);
    if (method == nullptr) {
        Code_RaiseError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    if (method->instanceTest == nullptr) {
        Code_RaiseError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    const int32_t answer = method->instanceTest(method, value);
    // The test has three outcomes: 1 is an instance, 2 means the value was no object, and other
    // answers count as false.
    if (answer == 2) {
        Code_RaiseError("Left-hand side of instanceof is not an object");
        return;
    }
    result->val = answer == 1 ? 1 : 0;
}

void NewObject(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_FreeAndSetUndefined(result);
    JS_NewObject(result);
    QXObjectBase* object = result->obj;
    // Arguments come as name and value pairs. With 3 arguments the second round takes args[2] as
    // the name and the unset value as its partner.
    for (int32_t i = 0; i < argc; i += 2) {
        RValue name = {{0}, 0, RVK_UNDEFINED};
        // A name that cannot be converted ends the call, and the result keeps the members added so
        // far.
        if (JS_ToString(&name, &args[i]) != JS_DONE) return;
        object->AddRValue(RValue_StringOrEmpty(&name), Arg(argc, args, i + 1), PROPERTY_ALL);
        RValue_FreeAndSetUndefined(&name);
    }
}

// Stores the object of an accessor side into the pair's slot with kind accessor; other values
// leave the side absent.
void SetSide(QXObjectBase* pair, int32_t id, const RValue* side) {
    if (RValue_GetKind(side) != RVK_OBJECT || side->obj == nullptr) return;
    RValue* slot = pair->GetOrCreateSlotById(id);
    slot->obj = side->obj;
    slot->flags = 0;
    // The accessor kind marks the slot as holding a function to run rather than a plain object
    // value.
    slot->kind = RVK_ACCESSOR;
    GC_WriteBarrier(pair, side->obj);
}

// Builds the pair object behind an accessor property. The setter is passed first and the getter
// second; a side that is missing or no object stays absent, as in a read-only property.
void NewProperty(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    QXObjectBase* pair = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_ACCESSOR_PAIR, false);
    SetSide(pair, kGetterSlot, Arg(argc, args, 1));
    SetSide(pair, kSetterSlot, Arg(argc, args, 0));
    SetObject(result, pair);
}

// The code record of a script: its own, else the first live record with the script's code index.
CCode* ScriptCode(const CScript* script) {
    if (script->code != nullptr) return script->code;
    // The top bit is masked off before comparing, so a stored 0x80000005 matches the record with
    // index 5.
    const int32_t index = script->codeIndex & 0x7FFFFFFF;
    for (CCode* code = g_pFirstCode; code != nullptr; code = code->next)
        if (code->index == index) return code;
    return nullptr;
}

// Links the prototype of self to the static struct of the named script, so lookups go on from the
// child's statics to the parent's. It does nothing silently when the script, its code, its statics
// or self's prototype is absent.
void CopyStatic(RValue*, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    int32_t id = RValue_ToInt32(Arg(argc, args, 0));
    // Accepts a function id as well as a bare script index: the base plus 3 and 3 both name script
    // 3.
    if (id >= FUNCTION_ID_SCRIPT_BASE) id -= FUNCTION_ID_SCRIPT_BASE;
    const CScript* script = Script_GetByIndex(id);
    const CCode* code = script != nullptr ? ScriptCode(script) : nullptr;
    if (code == nullptr || code->statics == nullptr || self == nullptr || self->prototype == nullptr) return;
    self->prototype->prototype = code->statics;
    GC_WriteBarrier(self->prototype, code->statics);
}

} // namespace

// Several names can share one handler, as the four failure names do. Variadic handlers are
// registered with 0 arguments, so they must go by the argc they receive and not by the count given
// here.
void Object_RegisterInternalFunctions() {
    Function_Add("@@NewKVLObject@@", NewKVLObject, 0);
    Function_Add("@@NewKVLArray@@", NewKVLArray, 0);
    Function_Add("@@This@@", This, 0);
    Function_Add("@@Global@@", Global, 0);
    Function_Add("@@try_hook@@", TryHook, 2);
    Function_Add("@@try_unhook@@", TryUnhook, 0);
    Function_Add("@@throw@@", Throw, 1);
    Function_Add("@@finish_catch@@", FinishCatch, 0);
    Function_Add("@@finish_finally@@", FinishFinally, 0);
    Function_Add("$PRINT", Print, 1);
    Function_Add("$FAIL", Fail, 1);
    Function_Add("$ERROR", Fail, 1);
    Function_Add("ERROR", Fail, 1);
    Function_Add("testFailed", Fail, 1);
    Function_Add("@@typeof@@", TypeOf, 1);
    Function_Add("@@new@@", New, 1);
    Function_Add("@@delete@@", Delete, 1);
    Function_Add("exception_unhandled_handler", UnhandledHandler, 1);
    Function_Add("@@instanceof@@", InstanceOf, 2);
    Function_Add("@@Null@@", Null, 0);
    Function_Add("@@NullObject@@", NullObject, 0);
    Function_Add("@@Other@@", Other, 0);
    Function_Add("@@GetInstance@@", GetInstance, 1);
    Function_Add("@@GlobalScope@@", Global, 0);
    Function_Add("@@NewObject@@", NewObject, 0);
    Function_Add("@@NewProperty@@", NewProperty, 0);
    Function_Add("@@CopyStatic@@", CopyStatic, 1);
}
