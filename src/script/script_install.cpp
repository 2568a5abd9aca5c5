#include "script/script_install.h"

#include "runtime/script_call.h"
#include "script/script_method_call.h"

void Script_Install() {
    Script_SetRecordCall(Script_CallRecordMethod);
}
