// The engine's frame entry points a rollback session calls; the runner installs them at start-up.
// Entries left null do nothing (a check answers false, a count 0).
#pragma once

#include <cstdint>

struct RollbackRunLink {
    // Replaces the frame's own step and drawing (null: the engine's own again).
    void (*setFrameHook)(void (*hook)()) = nullptr;
    // The parts of a step: its prologue, the input step (false while paused behind other windows), the
    // Update phases, the drawing with its scroll and counters, and the collector's work.
    void (*framePrologue)() = nullptr;
    bool (*inputStep)() = nullptr;
    void (*step)() = nullptr;
    void (*drawAndScroll)() = nullptr;
    void (*garbageCollect)() = nullptr;
    // Carries out the pending room action; true when the game ends.
    bool (*handleRoomChange)() = nullptr;
    // Switches to the room now (a state loaded from another room).
    void (*switchRoom)(int32_t room) = nullptr;
    // The command-line parameters.
    int32_t (*argCount)() = nullptr;
    const char* (*argString)(int32_t index) = nullptr;
};

void Rollback_SetRunLink(const RollbackRunLink& link);
const RollbackRunLink& Rollback_GetRunLink();
