#include "script/calls/script_method_call.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/gc/gc.h"
#include "runtime/state/profiler_section.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"

namespace {

// The locals object of one call: made unless the code runs without one, and disposed at the end of
// the call (also when an error leaves it) unless the code keeps its locals.
class CallLocals {
  public:
    explicit CallLocals(const CCode* code)
        : m_object((code->flags & CCode::FLAG_NO_LOCALS) != 0
                       ? nullptr
                       : VM_CreateLocalsObject(static_cast<int32_t>(code->localsCount))),
          m_kept((code->flags & (CCode::FLAG_ARGUMENTS_OBJECT | CCode::FLAG_KEEP_LOCALS)) != 0) {}
    ~CallLocals() {
        if (m_object == nullptr || m_kept) return;
        GC_RemoveFromGenerations(m_object);
        VM_DisposeLocals(m_object);
    }
    CallLocals(const CallLocals&) = delete;
    CallLocals& operator=(const CallLocals&) = delete;

    QXObjectBase* Get() const { return m_object; }

  private:
    QXObjectBase* m_object;
    bool m_kept;
};

// The argument values of one call: what the callee stored into the caller's arguments goes back to
// them, and what it stored into the padding is released, also when an error leaves the call uncaught
// (the caller's arguments must then not keep a value that the callee's store released).
struct CallArguments {
    RValue* values;
    RValue* args; // null: the callee wrote the caller's arguments directly
    int32_t argc, count;
    ~CallArguments() {
        for (int32_t i = 0; args != nullptr && i < argc; ++i)
            args[i] = values[i];
        for (int32_t i = argc; i < count; ++i)
            RValue_FreeAndSetUndefined(&values[i]);
    }
};

} // namespace

void Script_CallRecordMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                             int32_t argc, RValue* args) {
    if (argc < 0) argc = 0;
    const int32_t length = Script_FunctionLength(method);
    const int32_t count = length > argc ? length : argc;
    CCode* code = method->script->code;
    const int32_t codeIndex = method->script->codeIndex & 0x7FFFFFFF;
    if (code != nullptr && code->byteCode != nullptr && code->byteCode->size > 0) {
        // The interpreter pads up to the code's own argument count; the method's length pads first.
        MemoryManagerPtr<RValue> values(static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(count + 1), __FILE__, __LINE__, true)));
        if (values.get() == nullptr) return; // the out-of-memory report has been made
        for (int32_t i = 0; i < count; ++i) {
            if (i < argc) {
                values.get()[i] = args[i];
            } else {
                values.get()[i].kind = RVK_UNDEFINED;
            }
        }
        const CallArguments arguments{values.get(), args, argc, count};
        CallLocals locals(code);
        ProfilerScope section(PROFILER_CODE, codeIndex);
        VM_ExecCode(code, self, other, result, locals.Get(), count, values.get());
        return;
    }
    const GameFunctionEntry* entry = method->script->compiledEntry;
    if (entry == nullptr || entry->script == nullptr) return;
    MemoryManagerPtr<RValue> values(static_cast<RValue*>(
        MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(count + 1), __FILE__, __LINE__, true)));
    MemoryManagerPtr<RValue*> pointers(static_cast<RValue**>(
        MemoryManager_Alloc(sizeof(RValue*) * static_cast<size_t>(count + 1), __FILE__, __LINE__, false)));
    if (values.get() == nullptr || pointers.get() == nullptr) return; // the out-of-memory report has been made
    for (int32_t i = 0; i < count; ++i) {
        if (i < argc) {
            pointers.get()[i] = &args[i];
        } else {
            values.get()[i].kind = RVK_UNDEFINED;
            pointers.get()[i] = &values.get()[i];
        }
    }
    const CallArguments arguments{values.get(), nullptr, argc, count};
    ProfilerScope section(PROFILER_CODE, codeIndex);
    entry->script(self, other, result, count, pointers.get());
}
