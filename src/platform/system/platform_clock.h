// The machine's monotonic clock and timed waits, for the runtime's clock and sleeps.
#pragma once

#include <cstdint>

// Microseconds of a monotonic clock with an arbitrary origin; never goes backwards.
int64_t PlatformClock_Microseconds();

// Blocks the calling thread for at least the given microseconds (nothing for 0 or less); a signal
// does not cut the wait short.
void PlatformClock_Wait(int64_t microseconds);
