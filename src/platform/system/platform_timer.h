// The system timer's precision for the process's sleeps.
//
// Timers here are already high-resolution; what the engine can raise is how closely a sleeping
// thread is woken at its due time (the timer slack). A period in force asks for the tightest wake-up
// the kernel gives; ending it restores the slack that was in force before. The slack is per thread
// and inherited by threads started afterwards, so the main thread sets it before starting others.
#pragma once

// The range of periods, in milliseconds, that PlatformTimer_BeginPeriod accepts.
void PlatformTimer_GetCaps(int* minimumPeriod, int* maximumPeriod);
// Tightens the calling thread's wake-ups for a period of the given milliseconds; false when the
// period is outside the range or the system refuses.
bool PlatformTimer_BeginPeriod(int milliseconds);
// Undoes the matching PlatformTimer_BeginPeriod.
void PlatformTimer_EndPeriod(int milliseconds);
