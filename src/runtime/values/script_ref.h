// CScriptRef: the method object (object kind 3): a function (script record, native entry or native
// array-form entry) with an optional bound self and bound value. Its mark also queues the bound
// values and the static struct.
#pragma once

#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

class CScript;

// A built-in's signature: (result, self, other, argument count, arguments).
using NativeEntry = void (*)(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc,
                             RValue* args);
// The array form: (self, other, result, argument count, pointers to the arguments).
using NativeArrayEntry = void (*)(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                                  RValue** args);
// (function, value) -> 0 no, 1 yes, 2 the function's prototype slot is not an object.
using InstanceTestHook = int32_t (*)(class CScriptRef* function, const RValue* value);

class CScriptRef : public QXObjectBase {
  public:
    // A registered method object with no function, bound self and bound value unset.
    CScriptRef();
    ~CScriptRef() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Contents and the bound values; with the chain, a bound string or array waits for the main thread.
    void Destroy(bool keepSlotMap) override;
    void Free(bool keepSlotMap, GCReleaseChain* chain) override;

    CScript* script = nullptr;
    NativeEntry nativeEntry = nullptr;
    NativeArrayEntry nativeArrayEntry = nullptr;
    RValue boundValue{};
    RValue boundSelf{};
    QXObjectBase* staticStruct = nullptr;
    InstanceTestHook instanceTest = nullptr;
    NativeEntry constructEntry = nullptr;
    const char* functionName = nullptr;
    // The registry index of the built-in that nativeEntry runs, for a method made over a built-in; -1
    // otherwise. Calls through the method check their argument count against the built-in's.
    int32_t builtinIndex = -1;

  private:
    void ReleaseBound(GCReleaseChain* chain);
};
