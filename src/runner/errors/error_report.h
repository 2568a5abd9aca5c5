// The script error path: turns a run-time error message into a report that names where it happened,
// and throws it as a QXKVLException or shows it.
//
// The report's text starts by the current event: room creation code (type -2, with the current room's
// name), a shader that failed to compile (type -1), a time-line moment (type 100000, with the current
// time line's name) or an object's event (any other type, with the action number and the event's
// name). The running code is the interpreter's current code when byte code runs, else the newest
// compiled frame; a name of the form "kvl_Object_...<digits>" gives the action number by its digits.
// The long text adds the running code: " at <name> (line <n>) - <source line>" where the byte code's
// debug information has the line, else "at <name>". Once the game data is loaded (the variable-name
// map exists) the exception carries an exception object: the message, the long text, the running
// code's name and line as script and line, and one call-stack line per compiled frame, innermost first
// ("%s (line %d)" when the line is known). Before that, and for errors reported from a catch, the long
// text is shown (Error_ShowText) and control returns to the caller.
#pragma once

#include <cstdint>
#include <string>

// The action of the running event's code (0 for the first); reports count from 1.
extern int32_t g_CurrentActionNumber;

// Where an error happened, as the report's text names it.
struct ErrorLocation {
    int32_t eventType = 0;
    int32_t eventSubtype = 0;
    const char* objectName = "";
    const char* roomName = "";
    const char* timeLineName = "";
    bool pixelShader = false;
    const char* shaderName = "";
    int32_t actionNumber = 1;
    const char* functionName = nullptr; // the running code's name, null when none runs
    int32_t line = -1;                  // its line, -1 when unknown
    bool hasDebugInfo = false;          // the line and its text come from the code's debug information
    std::string sourceLine;             // the text of that line (a blank line is empty too)
};

// The location from the current event, room, time line, object, shader context and running code.
ErrorLocation Error_CurrentLocation();

// The report's text for message m at the location (at most 32,767 characters).
std::string Error_FormatText(const ErrorLocation& location, const char* message);
// The long text: the text, "\n", then when code runs " at <name> (line <n>) - <source line>\n" with
// debug information, else "at <name>\n".
std::string Error_FormatLongText(const ErrorLocation& location, const std::string& text);

// Reports message m as a script run-time error: throws it (see above) unless fromCatch is set or the
// game data is not loaded yet, in which case the long text is shown with Error_ShowText (abort passed
// on) and control returns.
void Error_ReportScriptError(const char* message, bool abort, bool fromCatch);
