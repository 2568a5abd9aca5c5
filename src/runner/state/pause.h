// The pause event: the window procedure registers it when the window loses the focus, and the game
// sees it for exactly one step (os_is_paused). Main thread only.
#pragma once

// Requests the pause event for the next step.
void Pause_Register();
// Once per step, in the input step: a request becomes the paused state ("Pause event has been
// registered for this frame" on the debug console); a paused state without a new request ends
// ("Pause event has been unregistered").
void Pause_CheckEvent();
// Whether this step is paused.
bool Pause_IsPaused();
