#include "script/script_install.h"

#include "runtime/registries/variable_global.h"
#include "runtime/runtime_integrity.h"
#include "runtime/values/script_call.h"
#include "runtime/values/variable_access.h"
#include "script/calls/callable_args.h"
#include "script/calls/script_method_call.h"
#include "script/code/code.h"
#include "script/extensions/function_lookup.h"
#include "script/vm/vm_frame.h"

namespace {

// The statics object of the code that the innermost byte-code frame runs (none made yet: null).
QXObjectBase* RunningCodeStatics() {
    const VMExecContext* context = g_pCurrentExecContext;
    return context != nullptr && context->code != nullptr ? context->code->statics : nullptr;
}

// The function id of a name as scripts find it: a script or extension function before a built-in.
int32_t FunctionIdOf(const char* name) {
    int32_t id = -1;
    return Function_Find(name, &id) ? id : -1;
}

bool MakeUnboundMethod(const RValue* value, RValue* method) {
    return Script_MakeFunctionMethod(value, method, nullptr, nullptr);
}

} // namespace

void Script_Install() {
    Script_SetRecordCall(Script_CallRecordMethod);
    Script_SetCallableMethodMaker(MakeUnboundMethod);
    Variable_CodeStatics = RunningCodeStatics;
    Variable_GlobalFunctionLookup = FunctionIdOf;
    Runtime_AddIntegrityFamilies();
}
