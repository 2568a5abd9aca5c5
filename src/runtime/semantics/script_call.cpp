#include "runtime/values/script_call.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_number.h"
#include "runtime/semantics/script_property.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"

bool g_JSUnwinding = false;

namespace {

// The method object held in a getter or setter slot (kind object or accessor), or null.
CScriptRef* MethodIn(const RValue* slot) {
    if (slot == nullptr) return nullptr;
    const uint32_t kind = RValue_GetKind(slot);
    if ((kind != RVK_OBJECT && kind != RVK_ACCESSOR) || !Script_IsMethodObject(slot->obj)) return nullptr;
    return static_cast<CScriptRef*>(slot->obj);
}

// Runs one side of an accessor pair: args (argc of them) go to a function; the built-in form gets
// value.
int32_t CallSide(QXObjectBase* self, const RValue* accessor, int32_t side, RValue* result, int32_t argc,
                 RValue* args, RValue* value) {
    QXObjectBase* pair = JS_AccessorPairOf(accessor);
    CScriptRef* method = pair == nullptr ? nullptr : MethodIn(pair->FindSlot(side));
    if (method == nullptr) return JS_DONE;
    if (method->nativeEntry != nullptr || method->nativeArrayEntry != nullptr || method->script != nullptr)
        return Script_CallFunctionObject(self, self, result, method, argc, args);
    RValue builtin;
    Script_GetProperty(method, &builtin, "[[Call_Cpp_Builtin]]");
    if (RValue_GetKind(&builtin) == RVK_PTR && builtin.ptr != nullptr)
        reinterpret_cast<CppBuiltinAccessor>(builtin.ptr)(self, 0, value);
    else
        RValue_FreeAndSetUndefined(&builtin);
    return JS_IsUnwinding() ? JS_PENDING : JS_DONE;
}

ScriptRecordCall g_recordCall = nullptr;
CallableMethodMaker g_callableMethodMaker = nullptr;

} // namespace

void Script_SetRecordCall(ScriptRecordCall call) {
    g_recordCall = call;
}

void Script_SetCallableMethodMaker(CallableMethodMaker maker) {
    g_callableMethodMaker = maker;
}

bool Script_MakeCallableMethod(const RValue* value, RValue* method) {
    RValue_SetUndefined(method);
    return g_callableMethodMaker != nullptr && g_callableMethodMaker(value, method);
}

int32_t Script_FunctionLength(QXObjectBase* function) {
    // Looked up each time: the name tables are made again for each run of a game in the process.
    const int32_t lengthId = Code_Variable_FindOrAdd("length");
    const RValue* length = nullptr;
    for (QXObjectBase* holder = function; holder != nullptr && length == nullptr; holder = holder->prototype)
        length = holder->FindSlot(lengthId);
    if (length == nullptr) return 0;
    const uint32_t kind = RValue_GetKind(length);
    double number = 0;
    if (kind == RVK_NUMBER || kind == RVK_BOOL)
        number = length->val;
    else if (kind == RVK_INT32 || kind == RVK_REF)
        number = length->v32;
    else if (kind == RVK_INT64)
        number = static_cast<double>(length->v64);
    // A script declares at most 13 bits' worth of arguments.
    return number > 0 && number <= 0x1FFF ? static_cast<int32_t>(number) : 0;
}

bool Script_IsMethodObject(const QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_METHOD;
}

int32_t Script_CallFunctionObject(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                                  int32_t argc, RValue* args) {
    if ((method->boundSelf.kind & RVK_MASK) == RVK_OBJECT && method->boundSelf.obj != nullptr)
        self = method->boundSelf.obj;
    if (method->nativeEntry != nullptr) {
        // A built-in reads the arguments it takes at fixed places: given fewer (an array walk hands a
        // callback two), it raises its wrong-number error and is not called.
        if (!Function_CheckMethodArguments(method->builtinIndex, argc)) return JS_DONE;
        GCOwnerScope owner(self);
        method->nativeEntry(result, self, other, argc, args);
    } else if (method->nativeArrayEntry != nullptr) {
        MemoryManagerPtr<RValue*> pointers(static_cast<RValue**>(
            MemoryManager_Alloc(sizeof(RValue*) * (argc > 0 ? argc : 1), __FILE__, __LINE__, false)));
        // Nothing is called: the out-of-memory report has been made, and the call answers its failure.
        if (pointers.get() == nullptr) return JS_FAILED;
        for (int32_t i = 0; i < argc; ++i)
            pointers.get()[i] = &args[i];
        GCOwnerScope owner(self);
        method->nativeArrayEntry(self, other, result, argc, pointers.get());
    } else if (method->script != nullptr && g_recordCall != nullptr) {
        g_recordCall(self, other, result, method, argc, args);
    }
    return JS_IsUnwinding() ? JS_PENDING : JS_DONE;
}

int32_t Script_CallMethodSelfOther(QXObjectBase* self, QXObjectBase* other, RValue* result,
                                   const RValue* value, int32_t argc, RValue* args) {
    if ((value->kind & RVK_MASK) != RVK_OBJECT || !Script_IsMethodObject(value->obj)) return 1;
    return Script_CallFunctionObject(self, other, result, static_cast<CScriptRef*>(value->obj), argc, args);
}

int32_t Script_CallMethod(QXObjectBase* self, RValue* result, const RValue* value, int32_t argc,
                          RValue* args) {
    return Script_CallMethodSelfOther(self, self, result, value, argc, args);
}

int32_t JS_CallGetter(QXObjectBase* self, RValue* result, const RValue* accessor) {
    result->ptr = nullptr;
    result->flags = 0;
    result->kind = RVK_UNDEFINED;
    return CallSide(self, accessor, kGetterSlot, result, 0, nullptr, result);
}

int32_t JS_CallSetter(QXObjectBase* self, const RValue* value, const RValue* accessor) {
    RValue result;
    result.ptr = nullptr;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
    // The setter gets a copy of its own: a script setter that assigns its parameter releases what the
    // parameter held, which must not be the caller's value.
    RValue argument;
    argument.ptr = nullptr;
    argument.flags = 0;
    argument.kind = RVK_UNDEFINED;
    RValue_Copy(&argument, value);
    struct Release {
        RValue* values[2];
        ~Release() {
            for (RValue* held : values)
                RValue_FreeAndSetUndefined(held);
        }
    } release{{&result, &argument}};
    return CallSide(self, accessor, kSetterSlot, &result, 1, &argument, &argument);
}
