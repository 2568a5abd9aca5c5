// The interpreter's side of the debugger link: the breakpoint table and its patches, the debug state
// that the link sets and the debugging run loop reads, and the link itself as hooks (the debug
// service installs them; tests install a double). Without hooks no debugger is connected.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;
struct VMExecContext;

constexpr int32_t VM_BREAKPOINT_COUNT = 256;
// The word patched over a breakpoint's instruction: `break` with immediate 0.
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;

struct VMBreakpoint {
    uint32_t savedWord;
    uint32_t* address; // the patched word; all ones when the entry is free
    uint32_t conditionLength;
    const uint8_t* condition; // byte code of the condition; null when unconditional
};

extern VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT];

struct VMDebugState {
    bool breakpointsLifted = false;
    bool pauseRequested = false;
    int32_t stepMode = -1; // -1 none, 0 into, 1 over, 2 out
    const char* stepFunction = nullptr;
    int32_t stepLine = 0;
    int32_t stepDepth = 0;
    int64_t lastServed = 0; // microseconds
    int32_t instructionCounter = 0;
};

extern VMDebugState g_VMDebugState;

struct VMDebuggerHooks {
    bool (*isConnected)();
    // One service pass of the link.
    void (*poll)();
    // Runs while the debugger holds the game paused; returns when it resumes or steps.
    void (*runPausedLoop)();
    // Evaluates a breakpoint condition (its byte code) into result; an error inside sets the
    // error-seen flag instead of stopping the game.
    void (*evaluate)(const uint8_t* code, uint32_t length, RValue* result);
    // Entry n of the debugger expression's own string table, or null.
    const char* (*expressionString)(uint32_t index);
};

void VM_SetDebuggerHooks(const VMDebuggerHooks& hooks);
const VMDebuggerHooks& VM_DebuggerHooks();
bool VM_DebuggerConnected();

// Marks every breakpoint entry free and resets the polling counter (start-up step "VM Init").
void VM_Init();
// Frees the entry patched at the address.
void VM_ClearBreakpoint(const uint32_t* address);
// Writes every used entry's saved word back.
void VM_RemoveBreakpointPatches();
// Writes the breakpoint word over every used entry's address, unless the breakpoints are lifted.
void VM_ApplyBreakpointPatches();

// The debugging loop's service before each instruction: polls the link every 20,000 instructions
// when half a second has passed (in debug mode), and breaks in front of the instruction when a step
// or a pause request is due. A step breaks at the first instruction off the start's code record or
// line that is: any (into); no deeper than the start (over); no deeper and of another code record
// (out).
void VM_ServeDebugger(VMExecContext* context);
// Records a step request in the given mode (0 into, 1 over, 2 out) from where the interpreter stands:
// the current context's function, line and total depth; without a current context no function, line
// -1 and depth 0. Mode -1 clears the request.
void VM_SetStepRequest(int32_t mode);
// Runs the debugger's pause for a break at the current instruction: the patches are lifted, the
// paused loop runs when breaking and connected, then the patches come back unless lifted.
void VM_PauseForBreak(bool breaking);
