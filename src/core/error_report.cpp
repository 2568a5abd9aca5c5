/*
 * Turns an error message into a thrown QXKVLException. The linked list of stack-trace frames
 * supplies the innermost name and line as well as the call-stack lines, and both are read before
 * the throw unwinds the stack. The variable-name map decides between an exception object and a
 * plain string.
 */
#include "core/error_report.h"

#include <cstdio>
#include <string>

#include "debug/console.h"
#include "runtime/memory_manager.h"
#include "runtime/rvalue.h"
#include "script/code_variable.h"
#include "script/compiled_code.h"
#include "script/kvl_exception.h"
#include "script/stack_trace.h"

namespace {

// One line per compiled frame, innermost first: its name, with " (line %d)" when the line is known.
// Each line is a memory-manager block.
char** CallStackLines(int32_t* count) {
    *count = 0;
    // The first walk only counts, to size the array; the second must visit the same frames to fill
    // every slot.
    for (const StackTraceFrame* frame = g_pStackTraceHead; frame != nullptr; frame = frame->previous)
        ++*count;
    if (*count == 0) return nullptr;
    auto** lines = static_cast<char**>(
        MemoryManager_Alloc(sizeof(char*) * static_cast<size_t>(*count), __FILE__, __LINE__, true));
    // The count is reset too, so a null array is never paired with a positive count.
    if (lines == nullptr) {
        *count = 0;
        return nullptr;
    }
    int32_t i = 0;
    for (const StackTraceFrame* frame = g_pStackTraceHead; frame != nullptr; frame = frame->previous) {
        const char* name = frame->name != nullptr ? frame->name : "";
        if (frame->line < 0) {
            lines[i++] = VM_StrDup(name);
            continue;
        }
        char line[64];
        std::snprintf(line, sizeof line, " (line %d)", frame->line);
        lines[i++] = VM_ConcatText(name, line);
    }
    return lines;
}

[[noreturn]] void ThrowText(const char* message) {
    ReleaseConsole().Output("ERROR!!! :: %s\n", message);
    RValue text;
    // The fields are set by hand so that RValue_SetString finds a valid undefined value to replace
    // rather than indeterminate memory.
    text.ptr = nullptr;
    text.flags = 0;
    text.kind = RVK_UNDEFINED;
    RValue_SetString(&text, message);
    QXKVLException exception(text);
    RValue_Free(&text);
    throw exception;
}

} // namespace

void Error_ReportScriptError(const char* message, bool /*abort*/, bool /*fromCatch*/) {
    // Before the game data is loaded there are no member names for the exception object.
    if (g_VariableNameMap == nullptr) ThrowText(message);

    const StackTraceFrame* innermost = g_pStackTraceHead;
    std::string longMessage = std::string(message) + "\n";
    if (innermost != nullptr && innermost->name != nullptr)
        longMessage += std::string("at ") + innermost->name + "\n";
    int32_t count = 0;
    char** lines = CallStackLines(&count);

    RValue object;
    object.ptr = nullptr;
    object.flags = 0;
    object.kind = RVK_UNDEFINED;
    // With no frame or no name the script is "unknown", and with no frame the line is 0.
    VM_CreateExceptionObject(&object, message, longMessage.c_str(),
                             innermost != nullptr && innermost->name != nullptr ? innermost->name : "unknown",
                             innermost != nullptr ? innermost->line : 0, lines, count);
    MemoryManager_Free(lines);
    QXKVLException exception(object);
    throw exception;
}
