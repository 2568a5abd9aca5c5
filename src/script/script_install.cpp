#include "script/script_install.h"

#include "runtime/values/script_call.h"
#include "script/calls/script_method_call.h"

void Script_Install() {
    Script_SetRecordCall(Script_CallRecordMethod);
}
