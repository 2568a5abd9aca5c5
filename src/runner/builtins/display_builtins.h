// The display built-ins: the display's size, refresh rate and pointer, its reset, and the two settings
// of the frame pacing that scripts steer (the sleep margin and the timing method). Registered with the
// graphics family. Main thread only.
#pragma once

void Display_InitFunctions();
