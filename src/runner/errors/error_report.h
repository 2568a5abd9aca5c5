// The script error path: turns a run-time error message into a report that names where it happened,
// and throws it as a QXKVLException or shows it.
//
// The report's text starts by the current event: room creation code (type -2), a shader that failed
// to compile (type -1), a time-line moment (type 100000) or an object's event (any other type, with
// the action number and the event's name). The long text adds " at"/"at" the running function. Once
// the game data is loaded (the variable-name map exists) the exception carries an exception object:
// the message, the long text, the running function's name and line as script and line, and one
// call-stack line per compiled frame, innermost first ("%s (line %d)" when the line is known). Before
// that it carries the message as a string, which is also written to the release console.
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
    const char* functionName = nullptr; // the running compiled function, null when none runs
};

// The location from the current event, object, shader context and running function.
ErrorLocation Error_CurrentLocation();

// The report's text for message m at the location (at most 32,767 characters).
std::string Error_FormatText(const ErrorLocation& location, const char* message);
// The long text: the text, "\n", then "at <function>\n" when a function runs.
std::string Error_FormatLongText(const ErrorLocation& location, const std::string& text);

// Reports message m as a script run-time error: throws it (see above) unless fromCatch is set, in
// which case the long text is shown with Error_ShowText (abort passed on) and control returns.
void Error_ReportScriptError(const char* message, bool abort, bool fromCatch);
