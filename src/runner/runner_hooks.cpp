#include "runner/runner_hooks.h"

#include "base/timing.h"
#include "debug/debugger_instance.h"
#include "input/input_hooks.h"
#include "instance/instance.h"
#include "instance/target_iterator.h"
#include "room/script_instances.h"
#include "runner/error_report.h"
#include "runner/message_pump.h"
#include "runner/unhandled_exception.h"
#include "runtime/code_error.h"
#include "runtime/gc_roots.h"
#include "runtime/js_number.h"
#include "runtime/kvl_exception.h"
#include "runtime/script_call.h"
#include "script/internal_functions.h"
#include "script/script_method_call.h"

namespace {

void ReportScriptError(const char* message) {
    Error_ReportScriptError(message, false, false);
}

} // namespace

void Runner_InstallHooks() {
    Code_SetErrorReporter(ReportScriptError);
    VM_SetUnhandledExceptionReporter(Runner_ReportUnhandledException);
    Script_SetRecordCall(Script_CallRecordMethod);
    Script_SetTargetResolver(Instance_FirstTarget);
    JS_SetInstanceIdReader(Instance_IdOf);
    GC_AddRootSource(Room_CollectRoots);
    GC_AddRootSource(Debugger_CollectRoots);
    Timing_SetMessagePump(Runner_ProcessMessages);
    IO_SetMessagePump(Runner_ProcessMessages);
}
