#include "runtime/errors/kvl_exception.h"

#include "base/memory/memory_manager.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/semantics/value_text.h"
#include "runtime/gc/gc.h"
#include "runtime/values/held_value.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"

#include <cstdio>
#include <cstdlib>

namespace {

UnhandledExceptionReporter g_unhandledReporter = nullptr;

// The stack-trace texts that an exception object takes over: those it has not yet taken when it is
// left part way (memory refused) are freed all the same.
struct TakenTexts {
    char** texts;
    int32_t count;
    ~TakenTexts() {
        for (int32_t i = 0; i < count; ++i) {
            MemoryManager_Free(texts[i]);
            texts[i] = nullptr;
        }
    }
};

// Releases every line of a trace array only its maker holds, leaving it empty.
void EmptyLines(RefDynamicArrayOfRValue* array) {
    for (int32_t i = 0; i < array->length; ++i)
        RValue_FreeAndSetUndefined(&array->items[i]);
    MemoryManager_Free(array->items);
    array->items = nullptr;
    array->length = 0;
}

} // namespace

void VM_SetUnhandledExceptionReporter(UnhandledExceptionReporter reporter) {
    g_unhandledReporter = reporter;
}

void VM_ReportUnhandledException(const QXKVLException& exception) {
    if (g_unhandledReporter != nullptr) g_unhandledReporter(exception);
    size_t cursor = 0, capacity = 0;
    char* text = nullptr;
    RValue_ToString(&cursor, &text, &capacity, &exception.Value());
    std::fprintf(stderr, "Unhandled exception: %s\n", text != nullptr ? text : "");
    std::exit(1);
}

QXKVLException::QXKVLException(const RValue& value) {
    m_value.ptr = nullptr;
    m_value.flags = 0;
    m_value.kind = RVK_UNDEFINED;
    RValue_Copy(&m_value, &value);
}

QXKVLException::QXKVLException(const QXKVLException& other) : QXKVLException(other.m_value) {}

QXKVLException& QXKVLException::operator=(const QXKVLException& other) {
    RValue_Copy(&m_value, &other.m_value);
    return *this;
}

QXKVLException::~QXKVLException() {
    RValue_FreeAndSetUndefined(&m_value);
}

void VM_CreateExceptionObject(RValue* result, const char* message, const char* longMessage,
                              const char* scriptName, int32_t line, char** stackTrace, int32_t count) {
    const TakenTexts taken{stackTrace, stackTrace != nullptr ? count : 0};
    QXObjectBase* prototype = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->className = "[[QXKVLException]]";
    prototype->flags |= OBJECT_EXTENSIBLE;
    // Nothing collects while the records are filled: the new function object needs no other root.
    prototype->AddObject("toString", Script_NewFunctionObject(JS_StructToString, 0, false),
                         PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    QXObjectBase* object = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    object->className = "QXKVLException";
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);

    object->AddString("message", message, 0);
    object->AddString("longMessage", longMessage, 0);
    object->AddString("script", scriptName, 0);
    object->AddReal("line", line, 0);

    HeldValue lines;
    lines.value.arr = RefArray_New();
    lines.value.kind = RVK_ARRAY;
    {
        GCOwnerScope owner(object);
        // The last line is written first and grows the array to its length, so the writes after it
        // cannot fail; a line's copy can. Either refusal leaves the trace empty rather than short of a line.
        bool written = true;
        for (int32_t i = count - 1; i >= 0; --i) {
            if (written) {
                HeldValue text;
                RValue_SetString(&text.value, stackTrace[i]);
                // A copy refused with errors muted has no text.
                written = text.value.str != nullptr && text.value.str->text != nullptr &&
                          // hazards: no-script: the array is new: neither it nor its items hold an accessor.
                          RValue_ArraySetValue(&lines.value, &text.value, object, i);
            }
            MemoryManager_Free(stackTrace[i]);
            stackTrace[i] = nullptr;
        }
        if (!written) EmptyLines(lines.value.arr);
    }
    object->AddRValue("stacktrace", &lines.value, 0);

    RValue_FreeAndSetUndefined(result);
    result->obj = object;
    result->flags = 0;
    result->kind = RVK_OBJECT;
}
