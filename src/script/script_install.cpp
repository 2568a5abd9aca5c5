#include "script/script_install.h"

#include "runtime/values/script_call.h"
#include "runtime/values/variable_access.h"
#include "script/calls/script_method_call.h"
#include "script/code/code.h"
#include "script/vm/vm_frame.h"

namespace {

// The statics object of the code that the innermost byte-code frame runs (none made yet: null).
QXObjectBase* RunningCodeStatics() {
    const VMExecContext* context = g_pCurrentExecContext;
    return context != nullptr && context->code != nullptr ? context->code->statics : nullptr;
}

} // namespace

void Script_Install() {
    Script_SetRecordCall(Script_CallRecordMethod);
    Variable_CodeStatics = RunningCodeStatics;
}
