// SIGTERM and SIGINT ask the process to stop as a closed window does. The handler only notes the
// request; the main thread's message pump takes it, and the waits that hold the main thread (dialog
// programs, the debugger wait, the paused loop, the frame's sleep) look at it so that they end.
#pragma once

// Installs the handlers (once; later calls do nothing). Installed before SDL starts, they keep SDL from
// installing its own.
void PlatformStopSignals_Install();
// Whether a stop was asked for and not yet taken.
bool PlatformStopSignals_Pending();
// Takes the request: true once for each stop asked for since the last take.
bool PlatformStopSignals_Take();
