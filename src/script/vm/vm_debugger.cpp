/*
 * Keeps the breakpoint table and the step and pause state of the debugging run loop, and reaches
 * the debugger through the installed hooks. VM_SetStepRequest records where a step starts;
 * VM_ServeDebugger, run before each instruction, compares the current place with that start and
 * calls VM_PauseForBreak when a break is due. Breakpoints work by overwriting words of the code,
 * so the table's saved words are what restores it.
 */
#include "script/vm/vm_debugger.h"

#include "base/time/timing.h"
#include "runtime/state/runner_settings.h"
#include "script/vm/vm_frame.h"
#include "script/code/vm_source_lines.h"

VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT];
VMDebugState g_VMDebugState;

namespace {

uint32_t* const kFree = reinterpret_cast<uint32_t*>(~uintptr_t{0});
constexpr int32_t kPollEvery = 20000;
constexpr int64_t kPollInterval = 500000;

VMDebuggerHooks g_hooks{};

int32_t TotalDepth() {
    int32_t depth = 0;
    // A context counts its called frames plus its own outermost one: an outer context at depth 2
    // and an inner one at depth 0 give 3 + 1 = 4.
    for (const VMExecContext* context = g_pCurrentExecContext; context != nullptr;
         context = context->previous)
        depth += context->depth + 1;
    return depth;
}

} // namespace

void VM_SetDebuggerHooks(const VMDebuggerHooks& hooks) {
    g_hooks = hooks;
}

const VMDebuggerHooks& VM_DebuggerHooks() {
    return g_hooks;
}

bool VM_DebuggerConnected() {
    return g_hooks.isConnected != nullptr && g_hooks.isConnected();
}

void VM_Init() {
    for (VMBreakpoint& entry : g_VMBreakpoints)
        entry = {0, kFree, 0, nullptr};
    g_VMDebugState.instructionCounter = 0;
}

// Touches the table, not the code: the saved word goes with the entry, so a patch has to be taken
// out before its entry is freed.
void VM_ClearBreakpoint(const uint32_t* address) {
    for (VMBreakpoint& entry : g_VMBreakpoints)
        if (entry.address == address) entry = {0, kFree, 0, nullptr};
}

void VM_RemoveBreakpointPatches() {
    for (const VMBreakpoint& entry : g_VMBreakpoints)
        if (entry.address != kFree && entry.address != nullptr) *entry.address = entry.savedWord;
}

void VM_ApplyBreakpointPatches() {
    if (g_VMDebugState.breakpointsLifted) return;
    for (const VMBreakpoint& entry : g_VMBreakpoints)
        if (entry.address != kFree && entry.address != nullptr) *entry.address = VM_BREAKPOINT_WORD;
}

void VM_SetStepRequest(int32_t mode) {
    VMDebugState& state = g_VMDebugState;
    state.stepMode = mode;
    state.stepFunction = nullptr;
    state.stepLine = -1;
    state.stepDepth = 0;
    const VMExecContext* context = g_pCurrentExecContext;
    if (mode < 0 || context == nullptr) return;
    state.stepFunction = context->name;
    if (context->sourceText != nullptr)
        state.stepLine = VMDebugInfo_GetLine(VMDebugInfo_FindEntry(context->lineTable, context->currentPosition),
                                             context->sourceText, nullptr);
    state.stepDepth = TotalDepth();
}

void VM_PauseForBreak(bool breaking) {
    if (!breaking || !VM_DebuggerConnected() || g_hooks.runPausedLoop == nullptr) return;
    g_hooks.runPausedLoop();
}

void VM_ServeDebugger(VMExecContext* context) {
    VMDebugState& state = g_VMDebugState;
    if (g_RunnerSettings.debugMark && ++state.instructionCounter >= kPollEvery) {
        state.instructionCounter = 0;
        const int64_t now = Timing_GetMicroseconds();
        if (now - state.lastServed > kPollInterval) {
            state.lastServed = now;
            if (g_hooks.poll != nullptr) g_hooks.poll();
        }
    }
    bool due = state.pauseRequested;
    if (!due && state.stepMode != -1 && context->sourceText != nullptr) {
        const int32_t line =
            VMDebugInfo_GetLine(VMDebugInfo_FindEntry(context->lineTable, context->currentPosition),
                                context->sourceText, nullptr);
        // Function names are compared by address, not by text.
        const bool moved = context->name != state.stepFunction || line != state.stepLine;
        // Stepping over from total depth 3 passes by a callee at depth 4 and breaks on a new line
        // back at depth 3, or at 2 after a return.
        if (moved) {
            if (state.stepMode == 0)
                due = true;
            else if (state.stepMode == 1)
                due = TotalDepth() <= state.stepDepth;
            else if (state.stepMode == 2)
                due = TotalDepth() <= state.stepDepth && context->name != state.stepFunction;
        }
    }
    if (!due) return;
    // Both requests are cleared before the pause, because the paused loop may record the next step
    // and clearing afterwards would erase it.
    state.pauseRequested = false;
    state.stepMode = -1;
    VM_PauseForBreak(true);
}
