/*
 * Implements the script functions that print debug messages, run diagnostic commands and switch
 * the overlay. Both message functions end in PrintText, which splits long text for the console and
 * logs it whole as an event. Formatted messages pass through FormatValues first, while single
 * values go through Debug_PrintValue. Debug_InitMessageFunctions must run before scripts can call
 * any of them by name.
 */
#include "debug/builtins/debug_message.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "builtins/arrays/array_support.h"
#include "builtins/strings/string_builtins.h"
#include "debug/debug_event.h"
#include "debug/debug_overlay.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/value_text.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "script/builtins/vm_callstack.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kLine = 1024;
constexpr size_t kPiece = 1023;

void PrintText(const char* text) {
    const size_t length = std::strlen(text);
    if (length <= kLine) {
        ReleaseConsole().Output("%s\n", text);
    } else {
        // Subtracting 1 keeps the last piece between 1 and 1023 characters, so it is never empty.
        // Length 1025 gives one full piece and a tail of 2, and length 2046 gives one full piece
        // and a tail of 1023.
        const size_t pieces = (length - 1) / kPiece;
        // These pieces carry no newline, so the console shows them as one line that the tail then
        // ends.
        for (size_t i = 0; i < pieces; ++i)
            ReleaseConsole().Output("%.*s", static_cast<int>(kPiece), text + i * kPiece);
        ReleaseConsole().Output("%s\n", text + pieces * kPiece);
    }
    // The event gets the text in one call, not in the console's pieces.
    if (Debug_EventsOn()) Debug_LogEvent(1, "%s", text);
}

// The format with its placeholders replaced by the text forms of count values. The values are copied
// before any is printed: a struct's toString may resize the array they lie in, or replace them.
std::string FormatValues(const char* format, const RValue* values, int32_t count) {
    arrays::ValueList copies;
    for (int32_t i = 0; i < count; ++i)
        copies.Add(&values[i]);
    // All the texts are made before any pointer is taken, because the pointers refer to storage
    // inside these strings and the vector must not change afterwards.
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < copies.Count(); ++i)
        texts.push_back(RValue_ToStdString(copies.At(i)));
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    return String_FormatPlaceholders(format, pointers.data(), count);
}

void F_ShowDebugMessage(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    if (RValue_GetKind(&args[0]) == RVK_STRING && argc > 1) {
        // The formatted string is a temporary that lives until the end of this statement, so its
        // c_str() stays valid throughout PrintText.
        PrintText(FormatValues(RValue_StringOrEmpty(&args[0]), args + 1, argc - 1).c_str());
        return;
    }
    // Reached for a lone argument or a first argument that is not a string; later arguments are
    // then ignored.
    Debug_PrintValue(&args[0]);
}

// Reads two arguments without looking at the count, relying on the 2 given at registration.
void F_ShowDebugMessageExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) != RVK_STRING) {
        Code_RaiseErrorText("string_build_ext :: argument 0 is not a string");
        return;
    }
    if (RValue_GetKind(&args[1]) != RVK_ARRAY) {
        Code_RaiseErrorText("string_build_ext :: argument 1 is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].arr;
    // An array value without storage counts as empty, so the format is still printed, with no
    // values to put in.
    const int32_t count = array != nullptr ? array->length : 0;
    PrintText(FormatValues(RValue_StringOrEmpty(&args[0]), count > 0 ? array->items : nullptr, count).c_str());
}

// debug_event (command [, quiet]): runs the command and answers a new plain struct of what it reports.
void F_DebugEvent(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
    const bool quiet = argc == 2 && Arg_GetBool(args, 1);
    MemoryManager_TraceEvent("%s", text);
    // The struct must exist before the command runs, since the command adds its fields to
    // result->obj.
    JS_NewObject(result);
    Debug_RunCommand(text, quiet, result->obj);
    if (Debug_EventsOn()) Debug_LogEvent(1, "%s", text);
}

// show_debug_overlay (enable): sets or clears DEBUG_OVERLAY_ON from its argument as a boolean.
void F_ShowDebugOverlay(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (Arg_GetBool(args, 0))
        g_DebugOverlayFlags |= DEBUG_OVERLAY_ON;
    else
        g_DebugOverlayFlags &= ~uint32_t{DEBUG_OVERLAY_ON};
}

} // namespace

void Debug_PrintValue(const RValue* value) {
    if (RValue_GetKind(value) == RVK_STRING) {
        PrintText(RValue_StringOrEmpty(value));
        return;
    }
    size_t cursor = 0;
    size_t capacity = 256;
    // A starting buffer that the conversion may replace, which is why it receives the address of
    // both pointer and capacity.
    char* buffer = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
    // Frees on every way out of the function, including an exception thrown while converting. It
    // holds the address of the pointer, so it frees whichever buffer is current at that moment and
    // not the first one.
    struct Release {
        char** buffer;
        ~Release() { MemoryManager_Free(*buffer); }
    } release{&buffer};
    RValue_ToString(&cursor, &buffer, &capacity, value);
    PrintText(buffer != nullptr ? buffer : "");
}

void Debug_InitMessageFunctions() {
    Function_Add("show_debug_message", F_ShowDebugMessage, -1);
    Function_Add("show_debug_message_ext", F_ShowDebugMessageExt, 2);
    Function_Add("debug_event", F_DebugEvent, -1);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1);
    Function_Add("debug_get_callstack", F_DebugGetCallstack, 0);
}
