/*
 * Calls method values through their native entries. Script_CallMethod checks that a value holds a
 * method object, answering 1 if not, and passes it to Script_CallFunctionObject, which settles
 * self and picks the entry's calling form.
 */
#include "runtime/script_call.h"

#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/rvalue.h"
#include "runtime/script_ref.h"

bool Script_IsMethodObject(const QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_METHOD;
}

int32_t Script_CallFunctionObject(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                                  int32_t argc, RValue* args) {
    // A bound object replaces self but not other: through Script_CallMethod, which passes self
    // twice, the function sees the bound object as self and the caller as other.
    if ((method->boundSelf.kind & RVK_MASK) == RVK_OBJECT && method->boundSelf.obj != nullptr)
        self = method->boundSelf.obj;
    if (method->nativeEntry != nullptr) {
        GC_PushOwner(self);
        method->nativeEntry(result, self, other, argc, args);
        GC_PopOwner();
    } else if (method->nativeArrayEntry != nullptr) {
        // This form takes pointers to the arguments, not the values in a row. At least one pointer
        // is allocated, so argc 0 does not ask for zero bytes.
        auto** pointers = static_cast<RValue**>(
            MemoryManager_Alloc(sizeof(RValue*) * (argc > 0 ? argc : 1), __FILE__, __LINE__, false));
        for (int32_t i = 0; i < argc; ++i)
            pointers[i] = &args[i];
        GC_PushOwner(self);
        method->nativeArrayEntry(self, other, result, argc, pointers);
        GC_PopOwner();
        MemoryManager_Free(pointers);
    }
    return 0;
}

int32_t Script_CallMethod(QXObjectBase* self, RValue* result, const RValue* value, int32_t argc,
                          RValue* args) {
    // The object kind must be tested first, since obj is meaningful only for that kind; the cast
    // to CScriptRef below relies on both tests.
    if ((value->kind & RVK_MASK) != RVK_OBJECT || !Script_IsMethodObject(value->obj)) return 1;
    return Script_CallFunctionObject(self, self, result, static_cast<CScriptRef*>(value->obj), argc, args);
}
