// A stand-in for the runner's frame that a rollback session drives (rollback/rollback_run_link.h): the
// test gives the phases it wants to watch or run, the frame hook the session sets is kept for the test to
// call as the runner's frame would, and an input step the test leaves out counts as one that ran.
#pragma once

#include "rollback/rollback_run_link.h"

struct FakeRunFrame {
    static void Install(RollbackRunLink phases) {
        FrameHook() = nullptr;
        phases.setFrameHook = [](void (*hook)()) { FrameHook() = hook; };
        if (phases.inputStep == nullptr) phases.inputStep = [] { return true; };
        Rollback_SetRunLink(phases);
    }
    static void Remove() {
        Rollback_SetRunLink(RollbackRunLink{});
        FrameHook() = nullptr;
    }
    // The hook the session put in place of the frame's own step and drawing, or null.
    static void (*&FrameHook())() {
        static void (*hook)() = nullptr;
        return hook;
    }
};
