// The system timer resolution of the process, and the sleep margin that follows it.
//
// While a resolution of p ms is in force the precise sleep needs to spin out at most p ms, so the
// sleep margin is lowered to p when it was larger; undoing the resolution restores the margin that
// was in force before. The process raises it to the minimum period at start and undoes it at exit.
// Main thread only.
#pragma once

// Undoes the resolution in force (if any), then, for milliseconds >= 1, puts the nearest period the
// timer supports in force. A request below 1 only undoes.
void Runner_SetSchedulerResolution(int milliseconds);
// The period in force, or -1 when none is.
int Runner_GetSchedulerResolution();
