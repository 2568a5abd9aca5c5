#include "script/calls/script_method_call.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"

void Script_CallRecordMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                             int32_t argc, RValue* args) {
    if (argc < 0) argc = 0;
    const int32_t length = Script_FunctionLength(method);
    const int32_t count = length > argc ? length : argc;
    CCode* code = method->script->code;
    if (code != nullptr && code->byteCode != nullptr && code->byteCode->size > 0) {
        // The interpreter pads up to the code's own argument count; the method's length pads first.
        MemoryManagerPtr<RValue> values(static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(count + 1), __FILE__, __LINE__, true)));
        for (int32_t i = 0; i < count; ++i) {
            if (i < argc) {
                values.get()[i] = args[i];
            } else {
                values.get()[i].kind = RVK_UNDEFINED;
            }
        }
        VM_ExecCode(code, self, other, result, nullptr, count, values.get());
        for (int32_t i = 0; i < argc; ++i)
            args[i] = values.get()[i];
        for (int32_t i = argc; i < count; ++i)
            RValue_FreeAndSetUndefined(&values.get()[i]);
        return;
    }
    const GameFunctionEntry* entry = method->script->compiledEntry;
    if (entry == nullptr || entry->script == nullptr) return;
    MemoryManagerPtr<RValue> values(static_cast<RValue*>(
        MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(count + 1), __FILE__, __LINE__, true)));
    MemoryManagerPtr<RValue*> pointers(static_cast<RValue**>(
        MemoryManager_Alloc(sizeof(RValue*) * static_cast<size_t>(count + 1), __FILE__, __LINE__, false)));
    for (int32_t i = 0; i < count; ++i) {
        if (i < argc) {
            pointers.get()[i] = &args[i];
        } else {
            values.get()[i].kind = RVK_UNDEFINED;
            pointers.get()[i] = &values.get()[i];
        }
    }
    entry->script(self, other, result, count, pointers.get());
}
