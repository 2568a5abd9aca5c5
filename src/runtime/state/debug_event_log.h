// The debugger's event log: texts (at most 511 characters each) with a category, kept in order for
// the debugger link to send. Categories: 1 messages and dialogs, 2 game flow, 4 graphics resources.
// Events are added only in newer-layout games whose general header does not switch the debugger off
// (Debug_EventsOn); past 4,095 held events a new one is dropped. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DebugEvent {
    int32_t category;
    std::string text;
};

// Whether the loaded game logs debugger events.
bool Debug_EventsOn();

// Formats the text (printf rules, cut at 511 characters) and appends it with its category.
void Debug_LogEvent(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The events held, oldest first; taking them empties the log.
const std::vector<DebugEvent>& Debug_Events();
std::vector<DebugEvent> Debug_TakeEvents();
