/*
 * Builds the report of a run-time error from global state and then throws or shows it.
 * Error_ReportScriptError takes a snapshot of the current event, room, time line, shader and
 * running code, formats it into the short text, wraps that in the long text, and either hands this
 * to Error_ShowText and returns or packs it with the compiled frames' lines into an exception
 * object and throws. Because the snapshot reads globals, it has to be taken while the failing
 * event's state still stands.
 */
#include "runner/errors/error_report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory/memory_manager.h"
#include "gfx/shader/shader_table.h"
#include "instance/events/event_names.h"
#include "instance/events/timeline.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/object.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/errors/error_show.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/held_value.h"
#include "runtime/values/rvalue.h"
#include "script/vm/vm_frame.h"
#include "script/code/vm_source_lines.h"

int32_t g_CurrentActionNumber = 0;

namespace {

constexpr int32_t kRoomCreationCode = -2;
constexpr int32_t kShaderCompilation = -1;
constexpr int32_t kTimeLineMoment = 100000;
// Counts bytes and bounds only the short text; the long text adds the running code after the cut
// and can be longer.
constexpr size_t kMaxText = 32767;

// The call-stack lines of a report, each a memory-manager block (null where its memory was refused).
// The lines that nothing took over are freed with the table, also when a raise passes.
struct StackLines {
    StackLines() = default;
    StackLines(const StackLines&) = delete;
    StackLines& operator=(const StackLines&) = delete;
    ~StackLines() {
        // Whoever takes a line over has to null its entry, or it would be freed here as well.
        for (int32_t i = 0; i < count; ++i)
            MemoryManager_Free(lines[i]);
        MemoryManager_Free(lines);
    }

    char** lines = nullptr;
    int32_t count = 0;
};

// One line per compiled frame, innermost first: its name, with " (line %d)" when the line is known.
void CallStackLines(StackLines* out) {
    // The table is sized by a first walk, so the second walk must meet the same frames, or the
    // writes would run past its end.
    int32_t count = 0;
    for (const StackTraceFrame* frame = *g_ppStackTraceHead; frame != nullptr; frame = frame->previous)
        ++count;
    if (count == 0) return;
    out->lines = static_cast<char**>(
        MemoryManager_Alloc(sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    // count stays 0 here, so the destructor walks no entries and the report simply has no call
    // stack.
    if (out->lines == nullptr) return;
    // Set before the lines are made, so that a raise part-way through still gets the finished ones
    // freed.
    out->count = count;
    int32_t i = 0;
    for (const StackTraceFrame* frame = *g_ppStackTraceHead; frame != nullptr; frame = frame->previous) {
        const char* name = frame->name != nullptr ? frame->name : "";
        if (frame->line < 0) {
            out->lines[i++] = VM_StrDup(name);
            continue;
        }
        char line[64];
        std::snprintf(line, sizeof line, " (line %d)", frame->line);
        out->lines[i++] = VM_ConcatText(name, line);
    }
}

constexpr char kObjectCodePrefix[] = "kvl_Object_";

// The action number that an object event's code name gives by its trailing digits
// ("kvl_Object_obj_a_Step_2" gives 2); fallback for other names and names without them.
int32_t ActionNumberOfName(const char* name, int32_t fallback) {
    constexpr size_t prefix = sizeof kObjectCodePrefix - 1;
    if (name == nullptr || std::strncmp(name, kObjectCodePrefix, prefix) != 0) return fallback;
    const size_t end = std::strlen(name);
    size_t start = end;
    // Walks back over the trailing digits but never into the prefix: the 23 characters of
    // kvl_Object_obj_a_Step_2 give start 22 and end 23.
    while (start > prefix && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    if (start == end) return fallback;
    // 64 bits hold one digit past the limit, where the loop stops: 2147483648 ends it and gives
    // the fallback instead of a wrapped number.
    int64_t number = 0;
    for (size_t i = start; i < end && number <= INT32_MAX; ++i)
        number = number * 10 + (name[i] - '0');
    return number <= INT32_MAX ? static_cast<int32_t>(number) : fallback;
}

// The running code: the interpreter's current code, with its line and source line where the code's
// debug information has them; else the newest compiled frame with its line.
void SetRunningCode(ErrorLocation* location) {
    if (const VMExecContext* context = g_pCurrentExecContext) {
        location->functionName = context->name;
        // Only the name is known then: line stays -1 and hasDebugInfo false, and the compiled
        // frames are not consulted.
        if (context->lineTable == nullptr || context->sourceText == nullptr) return;
        const uint32_t* entry = VMDebugInfo_FindEntry(context->lineTable, context->currentPosition);
        const int32_t line = VMDebugInfo_GetLine(entry, context->sourceText, nullptr);
        if (line < 0) return;
        location->line = line;
        location->sourceLine = VMDebugInfo_GetSourceLine(entry, context->sourceText);
        location->hasDebugInfo = true;
        return;
    }
    if (const StackTraceFrame* frame = *g_ppStackTraceHead) {
        location->functionName = frame->name;
        // hasDebugInfo stays false, so the long text leaves this line out; it still reaches the
        // exception object.
        location->line = frame->line;
    }
}

} // namespace

ErrorLocation Error_CurrentLocation() {
    ErrorLocation location;
    location.eventType = g_CurrentEvent.type;
    location.eventSubtype = g_CurrentEvent.subtype;
    location.objectName = Object_GetName(g_CurrentEvent.object);
    location.roomName = Room_GetName(Run_GetCurrentRoomIndex());
    location.timeLineName = TimeLine_GetName(g_CurrentTimeLine);
    location.pixelShader = g_ErrorShaderIsPixel;
    location.shaderName = g_ErrorShaderName != nullptr ? g_ErrorShaderName : "";
    SetRunningCode(&location);
    // Needs the name that SetRunningCode just stored. With the global at 0 and a name without the
    // prefix, the result is 1.
    location.actionNumber = ActionNumberOfName(location.functionName, g_CurrentActionNumber + 1);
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
        // A long name can cut head at 1,023 characters; the message is joined afterwards and is
        // not affected.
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
    if (location.functionName == nullptr) return longText;
    if (!location.hasDebugInfo) return longText + "at " + location.functionName + "\n";
    return longText + " at " + location.functionName + " (line " + std::to_string(location.line) + ") - " +
           location.sourceLine + "\n";
}

void Error_ReportScriptError(const char* message, bool abort, bool fromCatch) {
    const ErrorLocation location = Error_CurrentLocation();
    const std::string longText = Error_FormatLongText(location, Error_FormatText(location, message));
    // Before the game data is loaded there are no member names for an exception object: the report is
    // shown, and the answer to it decides whether the game goes on.
    if (fromCatch || g_VariableNameMap == nullptr) {
        // The only use of abort: a thrown error leaves the outcome to whoever catches it.
        Error_ShowText(longText.c_str(), abort);
        return;
    }

    StackLines lines;
    CallStackLines(&lines);
    HeldValue object;
    // The exception object gets "unknown" and 0 where the location has null and -1.
    VM_CreateExceptionObject(&object.value, message, longText.c_str(),
                             location.functionName != nullptr ? location.functionName : "unknown",
                             location.line >= 0 ? location.line : 0, lines.lines, lines.count);
    // The exception is constructed before unwinding destroys object and lines, so the value is
    // still held while it is passed on.
    throw QXKVLException(object.value);
}
