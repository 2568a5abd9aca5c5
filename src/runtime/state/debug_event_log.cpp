/*
 * Collects formatted texts in memory up to a fixed count and hands them out by reference or by
 * moving the whole list out.
 */
#include "runtime/state/debug_event_log.h"

#include "runtime/state/loaded_game.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

constexpr size_t kMaxEvents = 4096;
constexpr size_t kTextBuffer = 512;

std::vector<DebugEvent> g_Events;

} // namespace

bool Debug_EventsOn() {
    return g_LoadedGame.newerLayout && !g_LoadedGame.debuggerOff;
}

void Debug_LogEvent(int32_t category, const char* format, ...) {
    if (g_Events.size() >= kMaxEvents) return;
    char text[kTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_Events.push_back({category, text});
}

const std::vector<DebugEvent>& Debug_Events() {
    return g_Events;
}

std::vector<DebugEvent> Debug_TakeEvents() {
    // The exchange leaves an empty list behind, so logging can go on at once.
    return std::exchange(g_Events, {});
}
