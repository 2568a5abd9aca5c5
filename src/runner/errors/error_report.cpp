#include "runner/errors/error_report.h"

#include <cstdio>
#include <string>

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/shader/shader_table.h"
#include "instance/events/event_names.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/object.h"
#include "runner/errors/error_show.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/rvalue.h"

int32_t g_CurrentActionNumber = 0;

namespace {

constexpr int32_t kRoomCreationCode = -2;
constexpr int32_t kShaderCompilation = -1;
constexpr int32_t kTimeLineMoment = 100000;
constexpr size_t kMaxText = 32767;
constexpr const char* kUndefinedName = "<undefined>";

// One line per compiled frame, innermost first: its name, with " (line %d)" when the line is known.
// Each line is a memory-manager block.
char** CallStackLines(int32_t* count) {
    *count = 0;
    for (const StackTraceFrame* frame = *g_ppStackTraceHead; frame != nullptr; frame = frame->previous)
        ++*count;
    if (*count == 0) return nullptr;
    auto** lines = static_cast<char**>(
        MemoryManager_Alloc(sizeof(char*) * static_cast<size_t>(*count), __FILE__, __LINE__, true));
    if (lines == nullptr) {
        *count = 0;
        return nullptr;
    }
    int32_t i = 0;
    for (const StackTraceFrame* frame = *g_ppStackTraceHead; frame != nullptr; frame = frame->previous) {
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
    text.ptr = nullptr;
    text.flags = 0;
    text.kind = RVK_UNDEFINED;
    RValue_SetString(&text, message);
    QXKVLException exception(text);
    RValue_Free(&text);
    throw exception;
}

} // namespace

ErrorLocation Error_CurrentLocation() {
    ErrorLocation location;
    location.eventType = g_CurrentEvent.type;
    location.eventSubtype = g_CurrentEvent.subtype;
    location.objectName = Object_GetName(g_CurrentEvent.object);
    // The room and time-line tables do not keep names yet; their missing-entry name stands in.
    location.roomName = kUndefinedName;
    location.timeLineName = kUndefinedName;
    location.pixelShader = g_ErrorShaderIsPixel;
    location.shaderName = g_ErrorShaderName != nullptr ? g_ErrorShaderName : "";
    location.actionNumber = g_CurrentActionNumber + 1;
    if (*g_ppStackTraceHead != nullptr) location.functionName = (*g_ppStackTraceHead)->name;
    return location;
}

std::string Error_FormatText(const ErrorLocation& location, const char* message) {
    const std::string m = message != nullptr ? message : "";
    std::string text;
    char head[1024];
    switch (location.eventType) {
    case kRoomCreationCode:
        text = std::string("FATAL ERROR in Room Creation Code for room ") + location.roomName + "\n\n\n" + m +
               "\n";
        break;
    case kShaderCompilation:
        text =
            std::string(location.pixelShader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                             : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ") +
            location.shaderName + "\n\n\n" + m + "\n";
        break;
    case kTimeLineMoment:
        std::snprintf(head, sizeof head, "ERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n",
                      location.actionNumber, location.eventSubtype, location.timeLineName);
        text = head + m;
        break;
    default:
        std::snprintf(head, sizeof head, "ERROR in\naction number %d\nof %s\nfor object %s:\n\n\n",
                      location.actionNumber, Event_GetName(location.eventType, location.eventSubtype),
                      location.objectName);
        text = head + m;
        break;
    }
    if (text.size() > kMaxText) text.resize(kMaxText);
    return text;
}

std::string Error_FormatLongText(const ErrorLocation& location, const std::string& text) {
    std::string longText = text + "\n";
    if (location.functionName != nullptr) longText += std::string("at ") + location.functionName + "\n";
    return longText;
}

void Error_ReportScriptError(const char* message, bool abort, bool fromCatch) {
    const ErrorLocation location = Error_CurrentLocation();
    const std::string longText = Error_FormatLongText(location, Error_FormatText(location, message));
    if (fromCatch) {
        Error_ShowText(longText.c_str(), abort);
        return;
    }
    // Before the game data is loaded there are no member names for the exception object.
    if (g_VariableNameMap == nullptr) ThrowText(message);

    const StackTraceFrame* innermost = *g_ppStackTraceHead;
    int32_t count = 0;
    char** lines = CallStackLines(&count);

    RValue object;
    object.ptr = nullptr;
    object.flags = 0;
    object.kind = RVK_UNDEFINED;
    VM_CreateExceptionObject(&object, message, longText.c_str(),
                             innermost != nullptr && innermost->name != nullptr ? innermost->name : "unknown",
                             innermost != nullptr ? innermost->line : 0, lines, count);
    MemoryManager_Free(lines);
    QXKVLException exception(object);
    throw exception;
}
