#include "runtime/semantics/method_prototype.h"

#include "base/memory/memory_manager.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"

#include <new>

namespace {

QXObjectBase* s_methodPrototype = nullptr;

// The root container that kept it went: it is no longer kept, so forget it.
void ForgetPrototype() {
    s_methodPrototype = nullptr;
}

// "function" and, when the method (self) has one, a space and its function name.
void MethodToString(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    const char* name = self != nullptr && self->objectKind == OBJECT_KIND_METHOD
                           ? static_cast<CScriptRef*>(self)->functionName
                           : nullptr;
    if (name == nullptr || *name == '\0') {
        RValue_SetString(result, "function");
        return;
    }
    RValue_SetStringTaking(result, VM_ConcatText("function ", name));
}

} // namespace

QXObjectBase* Method_GetPrototype() {
    if (s_methodPrototype != nullptr) return s_methodPrototype;
    GC_AddRootContainerListener(ForgetPrototype);
    QXObjectBase* prototype = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->className = "[[Method]]";
    prototype->flags |= OBJECT_EXTENSIBLE;
    prototype->getHook = JS_DefaultGet;
    prototype->AddObject("toString", Script_NewFunctionObject(MethodToString, 0, false),
                         PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    prototype->prototype = JS_GetFunctionPrototype();
    GC_WriteBarrier(prototype, prototype->prototype);
    if (GC_GetRootContainer() == nullptr) return prototype;
    // Cached only while kept: a refusal fails this use, and the next one tries again.
    if (!GC_AddToRootContainer(prototype)) throw std::bad_alloc();
    s_methodPrototype = prototype;
    return prototype;
}

void Method_InitObject(CScriptRef* method) {
    method->className = "method";
    method->prototype = Method_GetPrototype();
    GC_WriteBarrier(method, method->prototype);
}
