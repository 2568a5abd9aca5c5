/*
 * Turns an uncaught script exception into text on the release console and ends the process with
 * exit code 1. Exception objects of the run-time's own class get a framed report, and any other
 * thrown value falls back to its plain text form. Both paths grow one shared text buffer through
 * the same cursor and capacity.
 */
#include "core/unhandled_exception.h"

#include "debug/console.h"
#include "runtime/memory_manager.h"
#include "runtime/qx_object.h"
#include "runtime/value_text.h"
#include "script/kvl_exception.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kRule[] =
    "############################################################################################\n";

// A run-time error's exception object prints its long message and call stack between rules.
bool AppendExceptionObject(size_t* cursor, char** text, size_t* capacity, const RValue& value) {
    // The kind is tested first because obj is meaningful only for objects. A false return happens
    // before anything is appended, so the caller can still write its own form from the start of
    // the buffer.
    if (RValue_GetKind(&value) != RVK_OBJECT || value.obj == nullptr || value.obj->className == nullptr ||
        std::strcmp(value.obj->className, "QXKVLException") != 0)
        return false;
    QXObjectBase* object = value.obj;
    TextForm_Append(cursor, text, capacity, kRule);
    if (const RValue* longMessage = object->FindVariable("longMessage"))
        TextForm_Append(cursor, text, capacity, RValue_StringOrEmpty(longMessage));
    TextForm_Append(cursor, text, capacity, kRule);
    const RValue* lines = object->FindVariable("stacktrace");
    // A missing or non-array stack trace is left out, and the report still counts as written.
    if (lines != nullptr && RValue_GetKind(lines) == RVK_ARRAY && lines->arr != nullptr) {
        for (int32_t i = 0; i < lines->arr->length; ++i) {
            TextForm_Append(cursor, text, capacity, RValue_StringOrEmpty(&lines->arr->items[i]));
            TextForm_Append(cursor, text, capacity, "\n");
        }
    }
    return true;
}

} // namespace

void VM_ReportUnhandledException(const QXKVLException& exception) {
    size_t cursor = 0, capacity = 0;
    char* text = nullptr;
    if (!AppendExceptionObject(&cursor, &text, &capacity, exception.Value())) {
        RValue_ToString(&cursor, &text, &capacity, &exception.Value());
        TextForm_Append(&cursor, &text, &capacity, "\n");
    }
    // The text goes through %s, so a percent sign in a script's message is printed as it stands.
    ReleaseConsole().Output("%s", text ? text : "");
    MemoryManager_Free(text);
    exit(1);
}
