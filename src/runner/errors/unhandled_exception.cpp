#include "runner/errors/unhandled_exception.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runner/errors/error_show.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/errors/unhandled_handler.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/value_text.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/held_value.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The report of an exception whose text cannot be made.
constexpr char kNoText[] = "Unhandled exception (its value could not be turned into text)\n";

constexpr char kRule[] =
    "############################################################################################\n";

// A run-time error's exception object prints its long message and call stack between rules.
bool AppendExceptionObject(size_t* cursor, char** text, size_t* capacity, const RValue& value) {
    if (RValue_GetKind(&value) != RVK_OBJECT || value.obj == nullptr || value.obj->className == nullptr ||
        std::strcmp(value.obj->className, "QXKVLException") != 0)
        return false;
    QXObjectBase* object = value.obj;
    TextForm_Append(cursor, text, capacity, kRule);
    if (const RValue* longMessage = object->FindVariable("longMessage"))
        TextForm_Append(cursor, text, capacity, RValue_StringOrEmpty(longMessage));
    TextForm_Append(cursor, text, capacity, kRule);
    const RValue* lines = object->FindVariable("stacktrace");
    if (lines != nullptr && RValue_GetKind(lines) == RVK_ARRAY && lines->arr != nullptr) {
        for (int32_t i = 0; i < lines->arr->length; ++i) {
            TextForm_Append(cursor, text, capacity, RValue_StringOrEmpty(&lines->arr->items[i]));
            TextForm_Append(cursor, text, capacity, "\n");
        }
    }
    return true;
}

// Ends the process after the report: the collector's, the audio and the job workers' threads may still
// run and hold locks, so no exit handler or static destructor runs; the output is flushed first.
[[noreturn]] void EndProcess(int32_t exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

int32_t CallHandler(const RValue& exceptionValue) {
    QXObjectBase* global = GC_GetGlobalObject();
    RValue result;
    result.ptr = nullptr;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
    RValue argument = exceptionValue;
    g_ErrorInsideHandler = true;
    int32_t exitCode = 1;
    try {
        Script_CallMethodSelfOther(global, global, &result, &g_UnhandledExceptionHandler, 1, &argument);
        RValue converted;
        converted.ptr = nullptr;
        converted.flags = 0;
        converted.kind = RVK_UNDEFINED;
        // A result whose conversion did not complete keeps the failure's code.
        if (JS_ToInt32(&converted, &result) == JS_DONE) exitCode = static_cast<int32_t>(converted.val);
    } catch (const QXKVLException&) {
        // An exception out of the handler itself ends the process as an unhandled one does.
    }
    if (RValue_NeedsRelease(result.kind)) RValue_Free(&result);
    return exitCode;
}

} // namespace

void Runner_ReportUnhandledException(const QXKVLException& exception) {
    int32_t exitCode = 1;
    if (JS_IsCallable(&g_UnhandledExceptionHandler)) {
        exitCode = CallHandler(exception.Value());
    } else {
        size_t cursor = 0, capacity = 0;
        char* text = nullptr;
        // The text form of a thrown struct runs its toString, which may raise (or find memory refused):
        // the report then stands on a fixed text, and the process still ends with its code.
        try {
            if (!AppendExceptionObject(&cursor, &text, &capacity, exception.Value())) {
                RValue_ToString(&cursor, &text, &capacity, &exception.Value());
                TextForm_Append(&cursor, &text, &capacity, "\n");
            }
        } catch (const QXKVLException&) {
            cursor = 0;
        } catch (const std::bad_alloc&) {
            cursor = 0;
        }
        Error_ShowText(cursor > 0 ? text : kNoText, true);
        MemoryManager_Free(text);
    }
    EndProcess(exitCode);
}

void Runner_ReportOutOfMemory() {
    char message[1024];
    MemoryManager_FormatOutOfMemory(message, sizeof message, MemoryManager_LastRefusedSize());
    if (g_VariableNameMap != nullptr) {
        // The heap may still be exhausted: a refusal while the error is made answers here, not by raising
        // another error from where no script runs.
        bool made = false;
        HeldValue object;
        {
            MemoryManagerUnraisedScope unraised;
            try {
                VM_CreateExceptionObject(&object.value, message, message, "unknown", 0, nullptr, 0);
                made = RValue_GetKind(&object.value) == RVK_OBJECT && object.value.obj != nullptr;
            } catch (const std::bad_alloc&) {
            } catch (const QXKVLException&) {
            }
        }
        if (made) Runner_ReportUnhandledException(QXKVLException(object.value));
    }
    char text[sizeof message + 2 * sizeof kRule];
    std::snprintf(text, sizeof text, "%s%s%s", kRule, message, kRule);
    Error_ShowText(text, true);
    EndProcess(1);
}
