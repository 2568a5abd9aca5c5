#include "core/error_report.h"

#include "debug/console.h"
#include "runtime/rvalue.h"
#include "script/kvl_exception.h"

void Error_ReportScriptError(const char* message, bool /*abort*/, bool /*fromCatch*/) {
    ReleaseConsole().Output("ERROR!!! :: %s\n", message);
    RValue text;
    text.ptr = nullptr;
    text.flags = 0;
    text.kind = RVK_UNDEFINED;
    RValue_SetString(&text, message);
    QXKVLException exception(text);
    RValue_Free(&text);
    throw exception;
}
