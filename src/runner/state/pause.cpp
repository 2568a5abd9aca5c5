/*
 * Moves a pause request through two flags, so that one registered at any moment becomes visible at
 * the next check and ends at the check after it.
 */
#include "runner/state/pause.h"

#include "base/console/console.h"

namespace {
bool s_requested = false;
bool s_paused = false;
} // namespace

void Pause_Register() {
    s_requested = true;
}

void Pause_CheckEvent() {
    // The request is tested first, so a new one during a pause extends it by a step, and several
    // before one check count as one.
    if (s_requested) {
        DebugConsole().Output("Pause event has been registered for this frame\n");
        s_paused = true;
        s_requested = false;
    } else if (s_paused) {
        DebugConsole().Output("Pause event has been unregistered\n");
        s_paused = false;
    }
}

bool Pause_IsPaused() {
    return s_paused;
}
